// The id of an outbox item, taken when a write is issued: a stored row keeps the id of the portal
// write it owes. Its own small module, for the writers that take ids before the outbox has loaded.
function randomBase36(length: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(length));
  return Array.from(bytes, (byte) => (byte % 36).toString(36)).join('');
}

export function newOutboxId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(36)}-${randomBase36(8)}`;
}
