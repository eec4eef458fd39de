// The checks of the sign-in protocol, free of effects: the client's values, the token endpoint's
// replies and the ID token, and the scrubbing of every text that leaves the sign-in (the browser
// leg, PKCE and the callback, is authorize.ts). The program is a public client and holds no secret
// of its own.
import type { HttpResult } from '../../shell/http';
import { getPortalOrigin } from '../portalAddress';

export const CLIENT_ID = 'tvq-desktop';

export const REDIRECT_URI = 'http://127.0.0.1:19847/callback';

export const SCOPE = 'openid profile email roles customer_info offline_access';

// Leeway for the clocks of this machine and the portal when the ID token's expiry is checked.
const ID_TOKEN_CLOCK_SKEW_MS = 60_000;

export interface TokenResponse {
  access_token: string;
  expires_in: number;
  refresh_token?: string;
  id_token?: string;
}

export type IdTokenClaims = Record<string, unknown>;

// --- texts that leave the module ------------------------------------------------------------

const NAMED_SECRET =
  /\b(access_token|refresh_token|id_token|code_verifier|code|state|nonce|token|tarvoKey|client_secret|password)(["']?\s*[:=]\s*["']?)([^"'&\s,;}]+)/gi;
const JWT_LIKE = /eyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]*\.[A-Za-z0-9_-]*/g;
const BEARER = /\b(Bearer)\s+[^\s"',;]+/gi;
const OPAQUE_RUN = /[A-Za-z0-9_-]{32,}/g;
const REDACTED = '[redacted]';

// `text` with every value of `known` (secrets of 8 characters or more; a shorter value would
// blank ordinary words) replaced wherever it appears.
export function withoutKnownSecrets(text: string, known: readonly string[]): string {
  let out = text;
  for (const secret of known) {
    if (secret.length >= 8) out = out.split(secret).join(REDACTED);
  }
  return out;
}

// `text` without anything that looks like a token, a code or a key: JWTs, bearer values, named
// parameters (JSON, form or query), long opaque runs, and every value of `known` (the secrets of
// the running operation) wherever it appears.
export function scrubSecrets(text: string, known: readonly string[] = []): string {
  return withoutKnownSecrets(text, known)
    .replace(JWT_LIKE, REDACTED)
    .replace(BEARER, `$1 ${REDACTED}`)
    .replace(NAMED_SECRET, (_all, name: string, sep: string) => `${name}${sep}${REDACTED}`)
    .replace(OPAQUE_RUN, (run) => (/\d/.test(run) && /[A-Za-z]/.test(run) ? REDACTED : run));
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

// What a failure says, scrubbed, for the console.
export function logText(error: unknown, known: readonly string[] = []): string {
  return scrubSecrets(errorText(error), known);
}

export function scrubbedError(error: unknown, known: readonly string[]): Error {
  return new Error(scrubSecrets(errorText(error), known));
}

// --- the token replies -----------------------------------------------------------------------

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function parseTokenResponse(reply: HttpResult, label: string): TokenResponse {
  if (reply.status !== 200) {
    let detail = `Token endpoint returned ${reply.status}`;
    try {
      const body: unknown = JSON.parse(reply.body);
      if (isPlainObject(body) && typeof body.error === 'string') {
        const description = body.error_description;
        detail =
          body.error + (typeof description === 'string' && description ? ` — ${description}` : '');
      }
    } catch {
      detail += `: ${reply.body.slice(0, 200)}`;
    }
    throw new Error(`Token exchange failed (${label}): ${detail}`);
  }
  let body: unknown;
  try {
    body = JSON.parse(reply.body);
  } catch (error) {
    throw new Error(
      `Token endpoint returned non-JSON body: ${errorText(error)}; body=${reply.body.slice(0, 200)}`,
    );
  }
  if (
    !isPlainObject(body) ||
    typeof body.access_token !== 'string' ||
    body.access_token === '' ||
    typeof body.expires_in !== 'number' ||
    !Number.isFinite(body.expires_in)
  ) {
    throw new Error('Token response missing access_token or expires_in');
  }
  const parsed: TokenResponse = { access_token: body.access_token, expires_in: body.expires_in };
  if (typeof body.refresh_token === 'string' && body.refresh_token !== '') {
    parsed.refresh_token = body.refresh_token;
  }
  if (typeof body.id_token === 'string' && body.id_token !== '') parsed.id_token = body.id_token;
  return parsed;
}

export function tokenSecrets(reply: TokenResponse): string[] {
  return [reply.access_token, reply.refresh_token ?? '', reply.id_token ?? ''];
}

// The payload of a JWT, or null when it is not three parts of base64url holding a JSON object.
export function decodeJwtPayload(token: string): IdTokenClaims | null {
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  try {
    let b64 = (parts[1] ?? '').replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4 !== 0) b64 += '=';
    const binary = atob(b64);
    const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return isPlainObject(claims) ? claims : null;
  } catch {
    return null;
  }
}

function issuerOrigins(): string[] {
  const origins = new Set([__TVQ_BUILD__.siteOrigin, getPortalOrigin()]);
  return [...origins].map((origin) => origin.replace(/\/+$/, ''));
}

// The claims of an ID token that came straight from the token endpoint over TLS, after the checks
// of issuer, audience, expiry and (for a browser sign-in) nonce, and (for a renewal) subject.
export function checkIdToken(
  idToken: string | undefined,
  expected: { nonce?: string; sub?: string },
  now = Date.now(),
): IdTokenClaims {
  if (idToken === undefined) throw new Error('OIDC token response has no id_token, aborting');
  const claims = decodeJwtPayload(idToken);
  if (claims === null) throw new Error('OIDC id_token is unreadable, aborting');
  const iss = typeof claims.iss === 'string' ? claims.iss.replace(/\/+$/, '') : '';
  const origins = issuerOrigins();
  if (!origins.includes(iss)) {
    throw new Error(
      `OIDC id_token issuer mismatch (got "${iss.slice(0, 100)}", expected "${origins[0] ?? ''}"), aborting`,
    );
  }
  const aud = claims.aud;
  const audienceOk =
    aud === CLIENT_ID ||
    (Array.isArray(aud) &&
      aud.includes(CLIENT_ID) &&
      (aud.length === 1 || claims.azp === CLIENT_ID));
  if (!audienceOk) throw new Error('OIDC id_token audience mismatch, aborting');
  if (typeof claims.exp !== 'number' || now >= claims.exp * 1000 + ID_TOKEN_CLOCK_SKEW_MS) {
    throw new Error('OIDC id_token expired, aborting');
  }
  if (expected.nonce !== undefined && claims.nonce !== expected.nonce) {
    throw new Error('OIDC nonce mismatch — possible id_token replay, aborting');
  }
  if (expected.sub !== undefined && claims.sub !== expected.sub) {
    throw new Error('OIDC id_token names another user on renewal, aborting');
  }
  return claims;
}
