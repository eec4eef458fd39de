// Who may see the administrators' tools: the ID token's `roles` claim, a text or a list of texts,
// names "systemadmin" or "admin" in any case. Each role is compared whole, so "nonadmin" is not one.
const ADMIN_ROLES = new Set(['systemadmin', 'admin']);

export function isAdministrator(claims: Readonly<Record<string, unknown>> | null): boolean {
  const roles = claims?.roles;
  const list: unknown[] = Array.isArray(roles) ? roles : [roles];
  return list.some((role) => typeof role === 'string' && ADMIN_ROLES.has(role.trim().toLowerCase()));
}
