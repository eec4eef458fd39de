// The browser leg of the sign-in, free of effects: PKCE, state and nonce, the authorize address
// and the checks of the callback. Only the sign-in flow needs them; the token endpoint's replies
// and the ID token's checks, which the renewal needs as well, stay in authProtocol.ts.
import { getPortalBaseUrl } from '../portalAddress';
import { CLIENT_ID, REDIRECT_URI, SCOPE } from './authProtocol';

// --- PKCE, state and nonce ------------------------------------------------------------------

function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// 32 bytes from the cryptographic random source, base64url: 43 characters.
export function createCodeVerifier(): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(32)));
}

// base64url of the SHA-256 of the verifier's UTF-8 bytes: 43 characters.
export async function createCodeChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

// `byteCount` cryptographically random bytes as lower-case hexadecimal digits.
export function randomHex(byteCount = 32): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(byteCount)), (byte) =>
    byte.toString(16).padStart(2, '0'),
  ).join('');
}

export function buildAuthorizeUrl(values: { state: string; nonce: string; challenge: string }): string {
  const query = new URLSearchParams([
    ['client_id', CLIENT_ID],
    ['redirect_uri', REDIRECT_URI],
    ['response_type', 'code'],
    ['scope', SCOPE],
    ['state', values.state],
    ['nonce', values.nonce],
    ['code_challenge', values.challenge],
    ['code_challenge_method', 'S256'],
  ]);
  return `${getPortalBaseUrl()}connect/authorize?${query.toString()}`;
}

// --- the callback ----------------------------------------------------------------------------

function expectedPortalHost(): string {
  try {
    return new URL(getPortalBaseUrl()).host;
  } catch {
    return __TVQ_BUILD__.siteHost;
  }
}

// The authorization code of a callback address, after the checks of the query.
export function checkCallback(callbackUrl: string, expectedState: string): string {
  let query: URLSearchParams;
  try {
    query = new URL(callbackUrl).searchParams;
  } catch {
    query = new URLSearchParams();
  }
  if (query.has('error')) {
    const description = query.get('error_description');
    throw new Error(
      `OIDC authorization error: ${query.get('error') ?? ''}${description ? ` — ${description}` : ''}`,
    );
  }
  const code = query.get('code');
  if (!code) throw new Error('OIDC callback missing "code" parameter');
  const state = query.get('state');
  if (!state) throw new Error('OIDC callback missing "state" parameter');
  if (state !== expectedState) throw new Error('OIDC state mismatch — possible CSRF, aborting');
  const iss = query.get('iss');
  if (iss !== null) {
    let host: string;
    try {
      host = new URL(iss).host;
    } catch {
      throw new Error('OIDC callback has malformed "iss" parameter, aborting');
    }
    const expected = expectedPortalHost();
    if (host !== expected) {
      throw new Error(
        `OIDC issuer mismatch (got "${host}", expected "${expected}"), aborting`,
      );
    }
  }
  return code;
}
