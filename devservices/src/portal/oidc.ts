// Sign-in at the stand-in portal: OpenID Connect authorization code flow with PKCE (S256 only)
// for the one public client "tvq-desktop" with its one exact redirect address, the token
// endpoint (authorization code and refresh token grants), and the desktop handoff exchange.
// Codes are single-use; a code presented twice also revokes what it was exchanged for, and a
// rotated-out refresh token presented again revokes its whole family (RFC 6749 §4.1.2, §10.4).
import { createHash, randomBytes, sign } from 'node:crypto';
import type { Env } from '../env';
import {
  BadRequest,
  bodyForm,
  bodyObject,
  escapeHtml,
  html,
  json,
  reply,
  Router,
  type Ctx,
  type Reply,
} from '../http';
import { newToken, type User } from '../state';

export const CLIENT_ID = 'tvq-desktop';
export const REDIRECT_URI = 'http://127.0.0.1:19847/callback';
const PENDING_SECONDS = 600;
const UNRESERVED_43_128 = /^[A-Za-z0-9\-._~]{43,128}$/;
const CHALLENGE = /^[A-Za-z0-9_-]{43}$/;

export function s256(verifier: string): string {
  return createHash('sha256').update(verifier, 'ascii').digest('base64url');
}

function oauthError(status: number, error: string, description: string): Reply {
  return json(
    status,
    { error, error_description: description },
    { 'Cache-Control': 'no-store', Pragma: 'no-cache' },
  );
}

function b64urlJson(v: unknown): string {
  return Buffer.from(JSON.stringify(v), 'utf8').toString('base64url');
}

export function signJwt(env: Env, claims: Record<string, unknown>): string {
  const head = b64urlJson({ alg: 'ES256', typ: 'JWT', kid: env.signing.kid });
  const input = `${head}.${b64urlJson(claims)}`;
  const sig = sign('sha256', Buffer.from(input, 'ascii'), {
    key: env.signing.privateKey,
    dsaEncoding: 'ieee-p1363',
  });
  return `${input}.${sig.toString('base64url')}`;
}

export interface IssueOptions {
  scope: string;
  /** The authorization code (or handoff code) the tokens come from; renewals keep the family. */
  family: string;
  /** nonce claim of the ID token; undefined leaves it out. */
  nonce?: string;
  withIdToken: boolean;
  withRefreshToken: boolean;
}

/** Access token, optional refresh and ID token for a user: the token endpoint's success answer. */
export function issueTokens(env: Env, user: User, opts: IssueOptions): Record<string, unknown> {
  const { state } = env;
  const now = Date.now();
  const life = state.settings.lifetimes;
  const access = newToken('access');
  state.accessTokens.set(access, {
    sub: user.sub,
    exp: now + life.accessTokenSeconds * 1000,
    scope: opts.scope,
    grant: opts.family,
  });
  const out: Record<string, unknown> = {
    access_token: access,
    token_type: 'Bearer',
    expires_in: life.accessTokenSeconds,
    scope: opts.scope,
  };
  if (opts.withRefreshToken) {
    const refresh = newToken('refresh');
    state.refreshTokens.set(refresh, {
      sub: user.sub,
      exp: now + life.refreshTokenSeconds * 1000,
      scope: opts.scope,
      family: opts.family,
      revoked: false,
    });
    out['refresh_token'] = refresh;
  }
  if (opts.withIdToken) {
    const iat = Math.floor(now / 1000);
    const mode = state.settings.idToken;
    out['id_token'] = signJwt(env, {
      iss: mode === 'wrong_iss' ? 'https://wrong-issuer.localhost' : env.portalOrigin,
      sub: user.sub,
      aud: mode === 'wrong_aud' ? 'another-client' : CLIENT_ID,
      iat,
      exp: mode === 'expired' ? iat - 3600 : iat + life.accessTokenSeconds,
      auth_time: iat,
      ...(opts.nonce === undefined ? {} : { nonce: opts.nonce }),
      email: user.email,
      email_verified: true,
      preferred_username: user.email,
      name: user.name,
      roles: user.roles,
    });
  }
  return out;
}

function revokeFamily(env: Env, family: string): void {
  for (const [k, t] of env.state.accessTokens)
    if (t.grant === family) env.state.accessTokens.delete(k);
  for (const t of env.state.refreshTokens.values()) if (t.family === family) t.revoked = true;
}

function familyOf(code: string): string {
  return createHash('sha256').update(code).digest('hex').slice(0, 32);
}

/** The "iss" the sign-in callback carries, as the test switch wants it. */
function callbackIssuer(env: Env): string | null {
  switch (env.state.settings.callbackIss) {
    case 'correct':
      return env.portalOrigin;
    case 'wrong':
      return 'https://wrong-issuer.localhost';
    case 'malformed':
      return 'not a url';
    case 'absent':
      return null;
  }
}

function redirectTo(
  env: Env,
  redirectUri: string,
  params: Record<string, string | null>,
  status = 302,
): Reply {
  const url = new URL(redirectUri);
  for (const [k, v] of Object.entries(params)) if (v !== null) url.searchParams.set(k, v);
  const iss = callbackIssuer(env);
  if (iss !== null) url.searchParams.set('iss', iss);
  return reply(status, '', { Location: url.toString(), 'Cache-Control': 'no-store' });
}

function issueCode(
  env: Env,
  user: User,
  p: {
    clientId: string;
    redirectUri: string;
    challenge: string;
    nonce: string | null;
    scope: string;
  },
): string {
  const code = newToken('code');
  env.state.codes.set(code, {
    sub: user.sub,
    ...p,
    exp: Date.now() + env.state.settings.lifetimes.codeSeconds * 1000,
    used: false,
  });
  return code;
}

function errorPage(status: number, message: string): Reply {
  return html(
    status,
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Sign-in error</title></head>` +
      `<body><h1>Sign-in cannot continue</h1><p>${escapeHtml(message)}</p></body></html>`,
    { 'Cache-Control': 'no-store' },
  );
}

function pageHeaders(): Record<string, string> {
  const redirectOrigin = new URL(REDIRECT_URI).origin;
  return {
    'Content-Security-Policy': `default-src 'none'; style-src 'unsafe-inline'; form-action 'self' ${redirectOrigin}; frame-ancestors 'none'; base-uri 'none'`,
    'X-Frame-Options': 'DENY',
    'Referrer-Policy': 'no-referrer',
    'Cache-Control': 'no-store',
  };
}

function signInPage(requestId: string, email: string, name: string): string {
  const e = escapeHtml;
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sign in — development portal</title>
<style>
  body { font-family: system-ui, sans-serif; background: #0d1117; color: #e6edf3; display: grid; place-items: center; min-height: 100vh; margin: 0; }
  form { background: #161b22; border: 1px solid #30363d; border-radius: 8px; padding: 2rem; width: min(360px, 90vw); }
  h1 { font-size: 1.25rem; margin: 0 0 .25rem; }
  p { color: #7d8590; margin: 0 0 1.25rem; font-size: .9rem; }
  label { display: block; font-size: .85rem; margin: .75rem 0 .25rem; }
  input[type=email], input[type=text] { width: 100%; box-sizing: border-box; padding: .5rem; border-radius: 6px; border: 1px solid #30363d; background: #0d1117; color: inherit; }
  .buttons { display: flex; gap: .5rem; margin-top: 1.25rem; }
  button { flex: 1; padding: .6rem; border-radius: 6px; border: 0; font-weight: 600; cursor: pointer; }
  button[value=approve] { background: #00b4d8; color: #0d1117; }
  button[value=deny] { background: #30363d; color: #e6edf3; }
</style>
</head>
<body>
<form method="post" action="/connect/authorize">
  <h1>Sign in to Tarvoline</h1>
  <p>Development portal on this machine. No password: pick the test user and continue.</p>
  <input type="hidden" name="request_id" value="${e(requestId)}">
  <label for="email">E-mail</label>
  <input id="email" name="email" type="email" value="${e(email)}" required>
  <label for="name">Name</label>
  <input id="name" name="name" type="text" value="${e(name)}">
  <div class="buttons">
    <button type="submit" name="decision" value="approve">Sign in</button>
    <button type="submit" name="decision" value="deny">Deny</button>
  </div>
</form>
</body>
</html>`;
}

function authorize(env: Env, ctx: Ctx): Reply {
  const q = ctx.query;
  const one = (k: string): string | null => q.get(k);
  const clientId = one('client_id');
  const redirectUri = one('redirect_uri');
  // Nothing is sent back to an address that is not the client's registered one.
  if (clientId !== CLIENT_ID) return errorPage(400, `Unknown client "${clientId ?? ''}".`);
  if (redirectUri !== REDIRECT_URI || q.getAll('redirect_uri').length !== 1) {
    return errorPage(400, 'The redirect address is not the one registered for this client.');
  }
  const state = one('state');
  const fail = (error: string, description: string): Reply =>
    redirectTo(env, redirectUri, { error, error_description: description, state });

  for (const k of [
    'client_id',
    'response_type',
    'scope',
    'state',
    'nonce',
    'code_challenge',
    'code_challenge_method',
  ]) {
    if (q.getAll(k).length > 1)
      return fail('invalid_request', `The parameter ${k} is given more than once.`);
  }
  if (one('response_type') !== 'code')
    return fail('unsupported_response_type', 'Only the response type "code" is supported.');
  const scope = one('scope') ?? '';
  if (!scope.split(' ').includes('openid'))
    return fail('invalid_scope', 'The scope must include openid.');
  if (one('code_challenge_method') !== 'S256') {
    return fail('invalid_request', 'A code challenge with the method S256 is required.');
  }
  const challenge = one('code_challenge') ?? '';
  if (!CHALLENGE.test(challenge))
    return fail('invalid_request', 'The code challenge must be 43 base64url characters.');
  const forced = env.state.settings.authorizeError;
  if (forced !== null) return fail(forced.error, forced.error_description ?? '');

  const pending = { clientId, redirectUri, state, nonce: one('nonce'), challenge, scope };
  const s = env.state.settings;
  if (s.autoApprove) {
    const user = env.state.ensureUser(
      s.autoApproveEmail ?? [...env.state.users.values()][0]?.email ?? 'tester@tarvoline.test',
    );
    ctx.note['user'] = user.email;
    ctx.note['autoApproved'] = true;
    return redirectTo(env, redirectUri, { code: issueCode(env, user, pending), state });
  }
  const id = randomBytes(16).toString('hex');
  env.state.pending.set(id, { ...pending, exp: Date.now() + PENDING_SECONDS * 1000 });
  const first = [...env.state.users.values()][0];
  return html(200, signInPage(id, first?.email ?? '', first?.name ?? ''), pageHeaders());
}

function decide(env: Env, ctx: Ctx): Reply {
  let form: URLSearchParams;
  try {
    form = bodyForm(ctx);
  } catch (e) {
    return errorPage(400, (e as Error).message);
  }
  const id = form.get('request_id') ?? '';
  const pending = env.state.pending.get(id);
  env.state.pending.delete(id);
  if (pending === undefined || pending.exp <= Date.now()) {
    return errorPage(
      400,
      'This sign-in request is unknown or has expired. Start the sign-in again from the app.',
    );
  }
  if (form.get('decision') !== 'approve') {
    return redirectTo(
      env,
      pending.redirectUri,
      {
        error: 'access_denied',
        error_description: 'The user denied the request.',
        state: pending.state,
      },
      303,
    );
  }
  const email = (form.get('email') ?? '').trim();
  if (!/^[^\s@]+@[^\s@]+$/.test(email)) return errorPage(400, 'Enter an e-mail address.');
  const name = (form.get('name') ?? '').trim();
  const user = env.state.ensureUser(email, name === '' ? {} : { name });
  if (name !== '') user.name = name;
  ctx.note['user'] = user.email;
  return redirectTo(
    env,
    pending.redirectUri,
    { code: issueCode(env, user, pending), state: pending.state },
    303,
  );
}

function token(env: Env, ctx: Ctx): Reply {
  let form: URLSearchParams;
  try {
    form = bodyForm(ctx);
  } catch (e) {
    return oauthError(400, 'invalid_request', (e as Error).message);
  }
  const grant = form.get('grant_type');
  ctx.note['grant_type'] = grant;
  if (form.get('client_id') !== CLIENT_ID)
    return oauthError(400, 'invalid_client', 'Unknown client.');
  const { state } = env;
  const now = Date.now();

  if (grant === 'authorization_code') {
    const code = form.get('code') ?? '';
    const c = state.codes.get(code);
    if (c === undefined)
      return oauthError(400, 'invalid_grant', 'The authorization code is invalid.');
    const family = familyOf(code);
    if (c.used) {
      revokeFamily(env, family);
      ctx.note['refused'] = 'code_reused';
      return oauthError(400, 'invalid_grant', 'The authorization code has already been redeemed.');
    }
    c.used = true; // spent by this attempt, whatever its outcome
    if (c.exp <= now)
      return oauthError(400, 'invalid_grant', 'The authorization code has expired.');
    if (c.clientId !== CLIENT_ID)
      return oauthError(400, 'invalid_grant', 'The code was issued to another client.');
    if (form.get('redirect_uri') !== c.redirectUri) {
      return oauthError(
        400,
        'invalid_grant',
        'The redirect_uri does not match the authorization request.',
      );
    }
    const verifier = form.get('code_verifier') ?? '';
    if (!UNRESERVED_43_128.test(verifier) || s256(verifier) !== c.challenge) {
      return oauthError(
        400,
        'invalid_grant',
        'The code verifier does not match the code challenge.',
      );
    }
    const user = state.userBySub(c.sub);
    if (user === undefined) return oauthError(400, 'invalid_grant', 'The user no longer exists.');
    ctx.note['user'] = user.email;
    const mode = state.settings.idToken;
    const nonce =
      mode === 'no_nonce'
        ? undefined
        : mode === 'wrong_nonce'
          ? randomBytes(32).toString('hex')
          : (c.nonce ?? undefined);
    return tokenReply(
      issueTokens(env, user, {
        scope: c.scope,
        family,
        withIdToken: mode !== 'omitted' && c.scope.split(' ').includes('openid'),
        withRefreshToken: c.scope.split(' ').includes('offline_access'),
        ...(nonce === undefined ? {} : { nonce }),
      }),
    );
  }

  if (grant === 'refresh_token') {
    const presented = form.get('refresh_token') ?? '';
    const r = state.refreshTokens.get(presented);
    if (r === undefined) return oauthError(400, 'invalid_grant', 'The refresh token is invalid.');
    if (r.revoked) {
      revokeFamily(env, r.family);
      ctx.note['refused'] = 'revoked_refresh_token';
      return oauthError(400, 'invalid_grant', 'The refresh token is no longer valid.');
    }
    if (r.exp <= now) return oauthError(400, 'invalid_grant', 'The refresh token has expired.');
    const user = state.userBySub(r.sub);
    if (user === undefined) return oauthError(400, 'invalid_grant', 'The user no longer exists.');
    ctx.note['user'] = user.email;
    const rotate = state.settings.rotateRefreshTokens;
    if (rotate) r.revoked = true;
    return tokenReply(
      issueTokens(env, user, {
        scope: r.scope,
        family: r.family,
        withIdToken: state.settings.idToken !== 'omitted' && r.scope.split(' ').includes('openid'),
        withRefreshToken: rotate,
      }),
    );
  }
  return oauthError(
    400,
    'unsupported_grant_type',
    'Only authorization_code and refresh_token are supported.',
  );
}

function tokenReply(tokens: Record<string, unknown>): Reply {
  return json(200, tokens, { 'Cache-Control': 'no-store', Pragma: 'no-cache' });
}

export const HANDOFF_SCOPE = 'openid profile email roles customer_info offline_access';

/** A one-time code that a signed-in web session hands to the app through a deep link. */
export function mintHandoffCode(env: Env, user: User): string {
  const code = newToken('handoff');
  env.state.handoffCodes.set(code, {
    sub: user.sub,
    exp: Date.now() + env.state.settings.lifetimes.handoffSeconds * 1000,
    used: false,
  });
  return code;
}

function tokenExchange(env: Env, ctx: Ctx): Reply {
  let code: unknown;
  try {
    code = bodyObject(ctx)['code'];
  } catch (e) {
    return oauthError(400, 'invalid_request', (e as BadRequest).message);
  }
  if (typeof code !== 'string' || code === '')
    return oauthError(400, 'invalid_request', 'The body must hold a code.');
  const h = env.state.handoffCodes.get(code);
  if (h === undefined || h.used)
    return oauthError(400, 'invalid_grant', 'The handoff code is invalid or was already used.');
  h.used = true;
  if (h.exp <= Date.now()) return oauthError(400, 'invalid_grant', 'The handoff code has expired.');
  const user = env.state.userBySub(h.sub);
  if (user === undefined) return oauthError(400, 'invalid_grant', 'The user no longer exists.');
  ctx.note['user'] = user.email;
  return tokenReply(
    issueTokens(env, user, {
      scope: HANDOFF_SCOPE,
      family: familyOf(code),
      withIdToken: env.state.settings.idToken !== 'omitted',
      withRefreshToken: true,
    }),
  );
}

function discovery(env: Env): Reply {
  const o = env.portalOrigin;
  return json(200, {
    issuer: o,
    authorization_endpoint: `${o}/connect/authorize`,
    token_endpoint: `${o}/connect/token`,
    jwks_uri: `${o}/.well-known/jwks.json`,
    response_types_supported: ['code'],
    grant_types_supported: ['authorization_code', 'refresh_token'],
    code_challenge_methods_supported: ['S256'],
    scopes_supported: HANDOFF_SCOPE.split(' '),
    subject_types_supported: ['public'],
    id_token_signing_alg_values_supported: ['ES256'],
    token_endpoint_auth_methods_supported: ['none'],
    authorization_response_iss_parameter_supported: true,
  });
}

export function addOidcRoutes(router: Router, env: Env): void {
  router
    .add('GET', '/connect/authorize', (ctx) => authorize(env, ctx))
    .add('POST', '/connect/authorize', (ctx) => decide(env, ctx))
    .add('POST', '/connect/token', (ctx) => token(env, ctx))
    .add('POST', '/api/desktop/token-exchange', (ctx) => tokenExchange(env, ctx))
    .add('GET', '/.well-known/openid-configuration', () => discovery(env))
    .add('GET', '/.well-known/jwks.json', () => json(200, { keys: [env.signing.publicJwk] }));
}
