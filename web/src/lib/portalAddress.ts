// Addresses of the maker's two services: the defaults compiled into the build, the rule that
// decides whether a stored address may be used, and the portal origin that every portal call
// starts from.

const build = {
  siteOrigin: __TVQ_BUILD__.siteOrigin,
  siteHost: __TVQ_BUILD__.siteHost,
  proxyOrigin: __TVQ_BUILD__.proxyOrigin,
  proxyHost: __TVQ_BUILD__.proxyHost,
};

// The maker's proxy, without a path and without a trailing slash.
export const DEFAULT_TARVO_ENDPOINT: string = build.proxyOrigin;

// The portal's sign-in base; the catalogue derives its own base from the "/api/auth" path.
export const DEFAULT_AUTH_URL: string = `${build.siteOrigin}/api/auth`;

const approvedHosts: readonly string[] = [
  build.siteHost.toLowerCase(),
  `www.${build.siteHost}`.toLowerCase(),
  build.proxyHost.toLowerCase(),
];

// True for an https address on one of the maker's hosts (any port). Tokens and keys are sent to
// these addresses, so an address read back from storage must pass this before it is used.
export function isApprovedMakerUrl(text: unknown): text is string {
  if (typeof text !== 'string' || text === '') return false;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  return url.protocol === 'https:' && approvedHosts.includes(url.hostname);
}

// Where the current `authUrl` comes from. The settings store registers its reader when it is
// created; until then the default applies.
let authUrlSource: () => string = () => DEFAULT_AUTH_URL;

export function setAuthUrlSource(source: () => string): void {
  authUrlSource = source;
}

// The `authUrl` setting as the store holds it, or its default when empty; the catalogue derives
// its base from this address's path.
export function getAuthUrl(): string {
  const authUrl = authUrlSource();
  return authUrl === '' ? DEFAULT_AUTH_URL : authUrl;
}

function originOf(text: string): string | null {
  try {
    const url = new URL(text);
    return `${url.protocol}//${url.host}`;
  } catch {
    return null;
  }
}

// Scheme, "//" and host (with port) of `authUrl`, without a trailing slash.
export function getPortalOrigin(): string {
  const authUrl = authUrlSource();
  return originOf(authUrl === '' ? DEFAULT_AUTH_URL : authUrl) ?? build.siteOrigin;
}

// The portal origin followed by "/"; the sign-in paths are appended to it without a leading slash.
export function getPortalBaseUrl(): string {
  const authUrl = authUrlSource();
  const origin = authUrl === '' ? null : originOf(authUrl);
  return `${origin ?? build.siteOrigin}/`;
}
