// The sign-in service against a scripted host: the real credentials service over a map, and a
// stand-in token endpoint that checks PKCE, spends codes once and rotates refresh tokens.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  deferred,
  fakeSignInHost,
  installLockManager,
  oauthError,
  ORIGIN,
  s256,
  signedInBrowser,
  unsignedJwt,
  type FakeHttpReply,
} from '../../test/fakeSignInHost';
import { appendSignInTrace, getAccessToken, getIdTokenClaims, isAuthenticated, logout, readSignInTrace } from './auth';
import { CANCELLED_TEXT, cancelLogin, HANDOFF_DECLINED_TEXT, login, signInWithHandoffCode } from './signIn';
import { createCodeChallenge, createCodeVerifier, randomHex } from './authorize';
import { scrubSecrets } from './authProtocol';
import {
  refreshTokens,
  RENEW_TICK_MS,
  SIGNED_OUT_WHILE_RENEWING_TEXT,
  startSilentRenewTimer,
  stopSilentRenewTimer,
  watchSignOutElsewhere,
} from './tokenRefresh';
import { onSessionEvent, type SessionEvent } from './sessionEvents';

vi.mock('../../shell/core', async (original) => {
  const { fakeSignInHost: hostOf } = await import('../../test/fakeSignInHost');
  return { ...(await original<typeof import('../../shell/core')>()), invoke: hostOf().invoke };
});

const host = fakeSignInHost();
// What the session told the window, in order.
const sessionEvents: SessionEvent[] = [];
onSessionEvent((event) => sessionEvents.push(event));
const stored = (key: string) => host.credentials.get(key);
const expiresAt = () => localStorage.getItem('tvq_auth_expires_at');
const oidcEntries = () =>
  ['tvq_oidc_code_verifier', 'tvq_oidc_state', 'tvq_oidc_nonce'].map((k) => sessionStorage.getItem(k));

async function failureOf(work: Promise<unknown>): Promise<string> {
  try {
    await work;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  throw new Error('expected a failure');
}

beforeEach(() => {
  host.reset();
  localStorage.clear();
  sessionStorage.clear();
  sessionEvents.length = 0;
  for (const level of ['debug', 'info', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  stopSilentRenewTimer();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('PKCE', () => {
  test('the RFC 7636 appendix B verifier gives its challenge', async () => {
    await expect(createCodeChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk')).resolves.toBe(
      'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    );
  });

  test('verifiers are 43 base64url characters, state and nonce 64 hex digits, all fresh', () => {
    const verifiers = new Set([createCodeVerifier(), createCodeVerifier()]);
    for (const verifier of verifiers) expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(verifiers.size).toBe(2);
    expect(randomHex()).toMatch(/^[0-9a-f]{64}$/);
  });
});

describe('login', () => {
  test('sends the eight authorization parameters in order and stores the tokens', async () => {
    let seen: URL | null = null;
    let entriesDuring: (string | null)[] = [];
    host.browser = async (authorize, portal) => {
      seen = authorize;
      entriesDuring = oidcEntries();
      return signedInBrowser(authorize, portal);
    };
    await login();

    const url = seen as unknown as URL;
    expect(`${url.origin}${url.pathname}`).toBe(`${ORIGIN}/connect/authorize`);
    expect([...url.searchParams.keys()]).toEqual([
      'client_id',
      'redirect_uri',
      'response_type',
      'scope',
      'state',
      'nonce',
      'code_challenge',
      'code_challenge_method',
    ]);
    expect(url.search).toContain('scope=openid+profile+email+roles+customer_info+offline_access');
    const q = url.searchParams;
    expect([q.get('client_id'), q.get('redirect_uri'), q.get('response_type')]).toEqual([
      'tvq-desktop',
      'http://127.0.0.1:19847/callback',
      'code',
    ]);
    const [verifier, state, nonce] = entriesDuring;
    expect(q.get('code_challenge_method')).toBe('S256');
    expect(q.get('code_challenge')).toBe(s256(verifier ?? ''));
    expect(q.get('code_challenge')).toHaveLength(43);
    expect([q.get('state'), q.get('nonce')]).toEqual([state, nonce]);
    expect(host.commands('oidc_login')[0]?.timeoutSecs).toBe(300);

    expect(stored('AUTH_TOKEN')).toMatch(/^at\d+_/);
    expect(stored('REFRESH_TOKEN')).toMatch(/^rt\d+_/);
    expect(stored('ID_TOKEN')).toBeDefined();
    expect(Number(expiresAt())).toBeGreaterThan(Date.now() + 3_500_000);
    expect(oidcEntries()).toEqual([null, null, null]);
    await expect(getIdTokenClaims()).resolves.toMatchObject({ sub: 'ada-0001-sub' });
  });

  type Row = {
    name: string;
    // The callback's query, from the authorization request's.
    callback?: (q: URLSearchParams, code: string) => Record<string, string>;
    idClaims?: Record<string, unknown>;
    reply?: FakeHttpReply;
    withIdToken?: boolean;
    failure: string | null;
  };
  const back =
    (extra: Record<string, string>, drop: string[] = []) =>
    (q: URLSearchParams, code: string) => {
      const query: Record<string, string> = { code, state: q.get('state') ?? '', ...extra };
      for (const name of drop) delete query[name];
      return query;
    };
  const rows: Row[] = [
    { name: 'a callback of the portal', failure: null },
    {
      name: 'an issuer on the portal host with another path',
      callback: back({ iss: `${ORIGIN}/some/path` }),
      failure: null,
    },
    { name: 'no issuer in the callback', callback: back({}, ['iss']), failure: null },
    {
      name: 'access_denied without description',
      callback: (q) => ({ error: 'access_denied', state: q.get('state') ?? '' }),
      failure: 'OIDC authorization error: access_denied',
    },
    {
      name: 'an error with description',
      callback: () => ({ error: 'access_denied', error_description: 'The user denied it' }),
      failure: 'OIDC authorization error: access_denied — The user denied it',
    },
    {
      name: 'no code',
      callback: back({}, ['code']),
      failure: 'OIDC callback missing "code" parameter',
    },
    {
      name: 'no state',
      callback: back({}, ['state']),
      failure: 'OIDC callback missing "state" parameter',
    },
    {
      name: 'another state',
      callback: back({ state: 'f'.repeat(64) }),
      failure: 'OIDC state mismatch — possible CSRF, aborting',
    },
    {
      name: 'a malformed issuer',
      callback: back({ iss: 'not a url' }),
      failure: 'OIDC callback has malformed "iss" parameter, aborting',
    },
    {
      name: 'an issuer on another host',
      callback: back({ iss: 'https://evil.example/' }),
      failure: `OIDC issuer mismatch (got "evil.example", expected "${new URL(ORIGIN).host}"), aborting`,
    },
    {
      name: 'no ID token',
      withIdToken: false,
      failure: 'OIDC token response has no id_token, aborting',
    },
    {
      name: 'an ID token of another issuer',
      idClaims: { iss: 'https://evil.example' },
      failure: `OIDC id_token issuer mismatch (got "https://evil.example", expected "${ORIGIN}"), aborting`,
    },
    {
      name: 'an ID token of an issuer that only begins with the portal origin',
      idClaims: { iss: `${ORIGIN}.evil.example` },
      failure: `OIDC id_token issuer mismatch (got "${ORIGIN}.evil.example", expected "${ORIGIN}"), aborting`,
    },
    {
      name: 'an ID token of an issuer on another path of the portal',
      idClaims: { iss: `${ORIGIN}/other` },
      failure: `OIDC id_token issuer mismatch (got "${ORIGIN}/other", expected "${ORIGIN}"), aborting`,
    },
    { name: 'an ID token of the portal origin with a final slash', idClaims: { iss: `${ORIGIN}/` }, failure: null },
    {
      name: 'an ID token for another client',
      idClaims: { aud: 'other-app' },
      failure: 'OIDC id_token audience mismatch, aborting',
    },
    {
      name: 'an ID token for two audiences without azp',
      idClaims: { aud: ['tvq-desktop', 'other-app'] },
      failure: 'OIDC id_token audience mismatch, aborting',
    },
    {
      name: 'an ID token expired two minutes ago',
      idClaims: { exp: Math.floor(Date.now() / 1000) - 120 },
      failure: 'OIDC id_token expired, aborting',
    },
    {
      name: 'an ID token without exp',
      idClaims: { exp: undefined },
      failure: 'OIDC id_token expired, aborting',
    },
    {
      name: 'an ID token whose exp is a text',
      idClaims: { exp: String(Math.floor(Date.now() / 1000) + 3600) },
      failure: 'OIDC id_token expired, aborting',
    },
    {
      name: 'an ID token without nonce',
      idClaims: { nonce: undefined },
      failure: 'OIDC nonce mismatch — possible id_token replay, aborting',
    },
    {
      name: 'an ID token with another nonce',
      idClaims: { nonce: 'a'.repeat(64) },
      failure: 'OIDC nonce mismatch — possible id_token replay, aborting',
    },
    {
      name: 'expires_in as a text',
      reply: { status: 200, body: JSON.stringify({ access_token: 'x'.repeat(40), expires_in: '3600' }) },
      failure: 'Token response missing access_token or expires_in',
    },
    {
      name: 'a refused code',
      reply: oauthError('invalid_grant', 'The code verifier does not match the code challenge.'),
      failure:
        'Token exchange failed (authorization_code): invalid_grant — The code verifier does not match the code challenge.',
    },
    {
      name: 'an error page instead of JSON',
      reply: { status: 502, body: '<html>Bad gateway</html>' },
      failure: 'Token exchange failed (authorization_code): Token endpoint returned 502: <html>Bad gateway</html>',
    },
  ];

  test.each(rows)('$name', async ({ callback, idClaims, reply, withIdToken, failure }) => {
    if (idClaims) host.portal.idClaims = idClaims;
    if (withIdToken === false) host.portal.withIdToken = false;
    if (reply) host.portal.scripted.push(() => reply);
    if (callback) {
      host.browser = async (authorize, portal) => {
        const q = authorize.searchParams;
        const code = portal.grantCode(q.get('code_challenge') ?? '', q.get('nonce') ?? '');
        return `http://127.0.0.1:19847/callback?${new URLSearchParams(callback(q, code)).toString()}`;
      };
    }
    if (failure === null) {
      await login();
      expect(stored('AUTH_TOKEN')).toBeDefined();
    } else {
      expect(await failureOf(login())).toBe(failure);
      expect([...host.credentials.keys()].filter((k) => k.endsWith('TOKEN'))).toEqual([]);
      expect(expiresAt()).toBeNull();
    }
    expect(oidcEntries()).toEqual([null, null, null]);
  });

  test('a failed attempt leaves an earlier session untouched', async () => {
    const earlier = host.storeSession();
    host.portal.idClaims = { aud: 'other-app' };
    await failureOf(login());
    expect(stored('AUTH_TOKEN')).toBe(earlier.access_token);
    expect(stored('REFRESH_TOKEN')).toBe(earlier.refresh_token);
  });

  test('a cancelled attempt that the browser completes late stores nothing, and the retry waits for it', async () => {
    const first = deferred<string>();
    const authorizes: URL[] = [];
    const codes: string[] = [];
    host.browser = async (authorize, portal) => {
      authorizes.push(authorize);
      const url = authorizes.length === 1 ? await first.promise : await signedInBrowser(authorize, portal);
      codes.push(new URL(url).searchParams.get('code') ?? '');
      return url;
    };
    const attempt1 = login();
    await vi.waitFor(() => expect(authorizes).toHaveLength(1));
    cancelLogin();
    const attempt2 = login();
    await Promise.resolve();
    // The host has not let go of the first wait, so the second must not reach for the port yet.
    expect(host.commands('oidc_login')).toHaveLength(1);

    first.resolve(await signedInBrowser(authorizes[0] as URL, host.portal));
    expect(await failureOf(attempt1)).toBe(CANCELLED_TEXT);
    await attempt2;
    expect(host.commands('oidc_cancel_callback')).toHaveLength(1);
    const exchanged = host.portal.tokenRequests('authorization_code');
    expect(exchanged.map((req) => new URLSearchParams(req.body ?? '').get('code'))).toEqual([codes[1]]);
    expect(stored('AUTH_TOKEN')).toMatch(/^at\d+_/);
    expect(oidcEntries()).toEqual([null, null, null]);
  });

  test('the token request gives up after 30 s', async () => {
    vi.useFakeTimers();
    host.portal.scripted.push(() => new Promise<never>(() => {}));
    const attempt = failureOf(login());
    await vi.waitFor(() => expect(host.portal.requests).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await attempt).toBe('Token endpoint timed out after 30s');
  });
});

describe('what leaves the module carries no secret', () => {
  test('a refused exchange that echoes the code and a body with the tokens', async () => {
    let code = '';
    host.browser = async (authorize, portal) => {
      const url = await signedInBrowser(authorize, portal);
      code = new URL(url).searchParams.get('code') ?? '';
      return url;
    };
    const tokens = host.portal.issue();
    host.portal.scripted.push(() => oauthError('invalid_grant', `code ${code} was spent`));
    const refused = await failureOf(login());
    host.portal.scripted.push(() => ({ status: 200, body: `oops ${JSON.stringify(tokens)}` }));
    const unreadable = await failureOf(login());
    for (const message of [refused, unreadable]) {
      for (const secret of [code, tokens.access_token, tokens.refresh_token, tokens.id_token]) {
        expect(message).not.toContain(String(secret));
      }
    }
    expect(refused).toContain('invalid_grant');
  });

  test.each([
    ['a JWT', `token ${unsignedJwt({ sub: 'x' })} here`, 'eyJ'],
    ['a bearer value', 'Authorization: Bearer at1_abcdefghijkl', 'at1_abcdefghijkl'],
    ['a form field', 'refresh_token=rt1_secret&client_id=tvq-desktop', 'rt1_secret'],
    ['a JSON member', '{"access_token":"short-one"}', 'short-one'],
    ['a long opaque run', `value ${'Ab3'.repeat(12)} end`, 'Ab3Ab3Ab3'],
    ['a 40-character lower-case hex key', 'provider said key 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b is invalid', '9f86d081884c7d659a2feaa0c55ad015a3bf4f1b'],
  ])('scrubs %s', (_name, text, secret) => {
    expect(scrubSecrets(text)).not.toContain(secret);
  });

  test.each([
    ['a callback query', 'GET /callback?code=c0de1&state=st4te2&iss=portal', ['c0de1', 'st4te2']],
    ['a JSON body', '{"access_token":"a1","refresh_token":"r2","id_token":"i3"}', ['a1', 'r2', 'i3']],
    ['a form body', 'code_verifier=v3r1&code=k0d3', ['v3r1', 'k0d3']],
  ])('scrubs every named secret of %s, not only the first', (_name, text, secrets) => {
    const scrubbed = scrubSecrets(text);
    for (const secret of secrets) expect(scrubbed).not.toContain(secret);
  });

  test('plain words, paths and statuses survive', () => {
    const text = 'Refresh failed (503), session kept: POST api/desktop/token-exchange timed out';
    expect(scrubSecrets(text)).toBe(text);
  });

  test('the trace keeps the last 40 lines, scrubbed, in its line format', () => {
    for (let n = 1; n <= 41; n++) appendSignInTrace(`line ${n}`);
    appendSignInTrace(`CATCH: ${unsignedJwt({ sub: 's' })}`);
    const trace = readSignInTrace();
    expect(trace).toHaveLength(40);
    expect(trace[0]).toMatch(/^\[\d{2}:\d{2}:\d{2}\.\d{3}\] line 3$/);
    expect(trace.at(-1)).not.toContain('eyJ');
  });
});

describe('getAccessToken', () => {
  test.each([
    { name: 'expiry 30 s ahead renews first', expiresIn: 30_000, fails: false, answer: 'new' },
    { name: 'expiry 90 s ahead answers the stored token', expiresIn: 90_000, fails: false, answer: 'old' },
    { name: 'near expiry with a failing renewal answers null', expiresIn: 30_000, fails: true, answer: null },
    { name: 'no expiry renews once', expiresIn: null, fails: false, answer: 'new' },
    { name: 'no expiry and a failing renewal answers the stored token', expiresIn: null, fails: true, answer: 'old' },
    { name: 'an unreadable expiry renews once', expiresIn: 'soon', fails: false, answer: 'new' },
  ] as const)('$name', async ({ expiresIn, fails, answer }) => {
    const old = host.storeSession();
    if (expiresIn === null) localStorage.removeItem('tvq_auth_expires_at');
    else if (typeof expiresIn === 'string') localStorage.setItem('tvq_auth_expires_at', expiresIn);
    else localStorage.setItem('tvq_auth_expires_at', String(Date.now() + expiresIn));
    if (fails) host.portal.scripted.push(() => ({ status: 503, body: 'busy' }));
    const token = await getAccessToken();
    if (answer === null) expect(token).toBeNull();
    else if (answer === 'old') expect(token).toBe(old.access_token);
    else {
      expect(token).not.toBe(old.access_token);
      expect(token).toBe(stored('AUTH_TOKEN'));
    }
  });

  test('answers null without a session, and never fails', async () => {
    await expect(getAccessToken()).resolves.toBeNull();
    host.answers.set('get_credential', () => {
      throw 'Secret Service is not available';
    });
    await expect(getAccessToken()).resolves.toBeNull();
    await expect(isAuthenticated()).resolves.toBe(false);
  });

  test('callers near expiry share one renewal', async () => {
    host.storeSession(10_000);
    const [a, b] = await Promise.all([getAccessToken(), getAccessToken()]);
    expect(a).toBe(b);
    expect(host.portal.tokenRequests('refresh_token')).toHaveLength(1);
  });
});

describe('refreshTokens', () => {
  test.each([
    { answer: oauthError('invalid_grant', 'expired'), signedOut: true, text: 'Refresh rejected (400): ' },
    { answer: oauthError('invalid_client', 'who?', 401), signedOut: true, text: 'Refresh rejected (401): ' },
    { answer: { status: 503, body: 'maintenance' }, signedOut: false, text: 'Refresh failed (503), session kept: maintenance' },
    { answer: { status: 500, body: 'oops' }, signedOut: false, text: 'Refresh failed (500), session kept: oops' },
    { answer: 'error sending request: connection refused', signedOut: false, text: 'Refresh request failed: error sending request: connection refused' },
    { answer: { status: 200, body: '{"access_token":' }, signedOut: false, text: 'Token endpoint returned non-JSON body: ' },
  ])('an answer $text… signs out: $signedOut', async ({ answer, signedOut, text }) => {
    const session = host.storeSession(10_000);
    host.portal.scripted.push(() => {
      if (typeof answer === 'string') throw answer;
      return answer;
    });
    expect(await failureOf(refreshTokens())).toContain(text);
    if (signedOut) {
      expect([stored('AUTH_TOKEN'), stored('REFRESH_TOKEN'), stored('ID_TOKEN'), expiresAt()]).toEqual([
        undefined,
        undefined,
        undefined,
        null,
      ]);
      expect(sessionEvents).toContainEqual({ kind: 'signedOut' });
    } else {
      expect(stored('AUTH_TOKEN')).toBe(session.access_token);
      expect(stored('REFRESH_TOKEN')).toBe(session.refresh_token);
      expect(sessionEvents).not.toContainEqual({ kind: 'signedOut' });
    }
  });

  test('a reply without a refresh token keeps the stored one', async () => {
    const session = host.storeSession(10_000);
    host.portal.rotate = false;
    await refreshTokens();
    expect(stored('REFRESH_TOKEN')).toBe(session.refresh_token);
    expect(stored('AUTH_TOKEN')).not.toBe(session.access_token);
  });

  test('a renewal whose ID token names another user stores nothing', async () => {
    const session = host.storeSession(10_000);
    host.portal.idClaims = { sub: 'someone-else' };
    expect(await failureOf(refreshTokens())).toBe('OIDC id_token names another user on renewal, aborting');
    expect(stored('AUTH_TOKEN')).toBe(session.access_token);
  });

  test('without a refresh token', async () => {
    expect(await failureOf(refreshTokens())).toBe('No refresh token available — login required');
  });

  // Two windows share the credential store; with rotation, the second renewal with the old token
  // would be refused and the portal would revoke the family, signing both windows out.
  test.each(['web locks', 'storage lease'] as const)(
    'two windows renewing at once with %s: one request, both stay signed in',
    async (mode) => {
      const removeLocks = mode === 'web locks' ? installLockManager() : () => {};
      try {
        host.storeSession(10_000);
        vi.resetModules();
        const other = { ...(await import('./auth')), ...(await import('./tokenRefresh')) };
        await Promise.all([refreshTokens(), other.refreshTokens()]);
        expect(host.portal.tokenRequests('refresh_token')).toHaveLength(1);
        await expect(isAuthenticated()).resolves.toBe(true);
        // The stored refresh token is the live one: the next renewal succeeds.
        await refreshTokens();
        expect(host.portal.tokenRequests('refresh_token')).toHaveLength(2);
        expect(stored('AUTH_TOKEN')).toBeDefined();
      } finally {
        removeLocks();
      }
    },
  );
});

// Sign-out is final in every window: a renewal that another window started before the sign-out
// must not store its tokens when its answer comes in after it.
describe.each(['web locks', 'storage lease'] as const)('signing out while another window renews, with %s', (mode) => {
  let removeLocks: () => void;
  beforeEach(() => {
    removeLocks = mode === 'web locks' ? installLockManager() : () => {};
  });
  afterEach(() => removeLocks());

  // A session whose renewal, started by a second module instance (another window), has reached
  // the portal and waits there until `held` is resolved.
  async function renewalHeldInOtherWindow() {
    host.storeSession(10_000);
    const held = deferred<void>();
    const arrived = deferred<void>();
    host.portal.scripted.push(async (req) => {
      arrived.resolve();
      await held.promise;
      return host.portal.handle(req);
    });
    vi.resetModules();
    const other = { ...(await import('./auth')), ...(await import('./tokenRefresh')) };
    const renewal = failureOf(other.refreshTokens());
    await arrived.promise;
    return { other, renewal, held };
  }

  test('the renewal drops its tokens, and the sign-out ends after it', async () => {
    const { other, renewal, held } = await renewalHeldInOtherWindow();

    let signedOut = false;
    const signOut = logout().then(() => {
      signedOut = true;
    });
    // Signed out at once, though the other window's renewal is still waiting for its answer.
    await vi.waitFor(() => expect(stored('AUTH_TOKEN')).toBeUndefined());
    expect(signedOut).toBe(false);

    held.resolve();
    expect(await renewal).toBe(SIGNED_OUT_WHILE_RENEWING_TEXT);
    await signOut;
    expect([...host.credentials.keys()]).toEqual([]);
    expect(expiresAt()).toBeNull();
    // The portal answered the one renewal; nothing asked again.
    expect(host.portal.tokenRequests('refresh_token').length).toBeGreaterThan(0);
    const asked = host.portal.tokenRequests('refresh_token').length;
    await expect(getAccessToken()).resolves.toBeNull();
    await expect(other.getAccessToken()).resolves.toBeNull();
    expect(host.portal.tokenRequests('refresh_token')).toHaveLength(asked);
  });

  test('a sign-in right after the sign-out keeps its new session', async () => {
    const { renewal, held } = await renewalHeldInOtherWindow();
    const signOut = logout();
    await vi.waitFor(() => expect(stored('AUTH_TOKEN')).toBeUndefined());
    const signIn = signInWithHandoffCode(host.portal.mintHandoffCode(), async () => true);
    held.resolve();
    await renewal;
    await signOut;
    await signIn;
    expect(stored('AUTH_TOKEN')).toBeDefined();
    expect(stored('REFRESH_TOKEN')).toBeDefined();
    await expect(isAuthenticated()).resolves.toBe(true);
  });
});

describe('watchSignOutElsewhere', () => {
  const storageEvent = (key: string | null, newValue: string | null) =>
    window.dispatchEvent(new StorageEvent('storage', { key, newValue }));

  test.each([
    { name: 'the expiry removed with the tokens', key: 'tvq_auth_expires_at', value: null, session: false, called: true },
    { name: 'the storage cleared with the tokens', key: null, value: null, session: false, called: true },
    { name: 'the expiry removed while a token is still stored', key: 'tvq_auth_expires_at', value: null, session: true, called: false },
    { name: 'a renewal writing a new expiry', key: 'tvq_auth_expires_at', value: '123', session: false, called: false },
    { name: 'another entry removed', key: 'tvq-settings', value: null, session: false, called: false },
  ])('$name: signed out $called', async ({ key, value, session, called }) => {
    if (session) host.storeSession(60_000);
    const onSignedOut = vi.fn();
    const stop = watchSignOutElsewhere(onSignedOut);
    try {
      storageEvent(key, value);
      await new Promise((resolve) => setTimeout(resolve, 0));
      await vi.waitFor(() => expect(onSignedOut).toHaveBeenCalledTimes(called ? 1 : 0));
    } finally {
      stop();
    }
  });
});

describe('background renewal', () => {
  let removeLocks: () => void;
  beforeEach(() => {
    vi.useFakeTimers();
    removeLocks = installLockManager();
  });
  afterEach(() => removeLocks());

  const renewals = () => host.portal.tokenRequests('refresh_token').length;
  const tick = () => vi.advanceTimersByTimeAsync(RENEW_TICK_MS);

  test('renews on the first tick inside the 120 s window, not before', async () => {
    host.storeSession(RENEW_TICK_MS + 150_000);
    startSilentRenewTimer();
    startSilentRenewTimer();
    await tick();
    expect(renewals()).toBe(0);
    await tick();
    expect(renewals()).toBe(1);
    expect(Number(expiresAt())).toBeGreaterThan(Date.now() + 3_000_000);
  });

  // After n failures in a row a tick runs with probability 1/2^n.
  test.each([
    [1, 0.49, true],
    [1, 0.5, false],
    [2, 0.24, true],
    [2, 0.25, false],
    [4, 0.0624, true],
    [4, 0.0625, false],
  ])('after %i failures a draw of %f renews: %s', async (failures, draw, runs) => {
    host.storeSession(60_000);
    for (let n = 0; n < 6; n++) host.portal.scripted.push(() => ({ status: 503, body: 'busy' }));
    const random = vi.spyOn(Math, 'random').mockReturnValue(0);
    startSilentRenewTimer();
    for (let n = 0; n < failures; n++) await tick();
    expect(renewals()).toBe(failures);
    random.mockReturnValue(draw);
    await tick();
    expect(renewals()).toBe(runs ? failures + 1 : failures);
  });

  test('the fifth failure stops the timer and raises the session banner, keeping the tokens', async () => {
    const session = host.storeSession(60_000);
    for (let n = 0; n < 8; n++) host.portal.scripted.push(() => ({ status: 503, body: 'busy' }));
    vi.spyOn(Math, 'random').mockReturnValue(0);
    startSilentRenewTimer();
    for (let n = 0; n < 4; n++) await tick();
    expect(sessionEvents).not.toContainEqual({ kind: 'warning', on: true });
    await tick();
    expect(renewals()).toBe(5);
    expect(sessionEvents).toContainEqual({ kind: 'warning', on: true });
    await tick();
    await tick();
    expect(renewals()).toBe(5);
    expect(stored('AUTH_TOKEN')).toBe(session.access_token);
  });

  test('a success resets the failure count', async () => {
    host.storeSession(60_000);
    host.portal.scripted.push(() => ({ status: 503, body: 'busy' }));
    const random = vi.spyOn(Math, 'random').mockReturnValue(0);
    startSilentRenewTimer();
    await tick();
    await tick();
    expect(renewals()).toBe(2);
    localStorage.setItem('tvq_auth_expires_at', String(Date.now() + 60_000));
    random.mockReturnValue(0.99);
    await tick();
    expect(renewals()).toBe(3);
  });

  test('after a rejection the timer finds no expiry and does nothing', async () => {
    host.storeSession(60_000);
    host.portal.scripted.push(() => oauthError('invalid_grant', 'revoked'));
    vi.spyOn(Math, 'random').mockReturnValue(0);
    startSilentRenewTimer();
    await tick();
    await tick();
    await tick();
    expect(renewals()).toBe(1);
    await expect(isAuthenticated()).resolves.toBe(false);
  });
});

test('logout removes the tokens, the expiry and stale sign-in state, and stops the renewal', async () => {
  vi.useFakeTimers();
  host.storeSession(60_000);
  sessionStorage.setItem('oidc.0123', '{}');
  // A state the library wrote a moment ago is stale too once the user signs out.
  sessionStorage.setItem('oidc.fresh', JSON.stringify({ id: 'fresh', created: Math.floor(Date.now() / 1000) }));
  sessionStorage.setItem('tvq_oidc_state', 'abc');
  sessionStorage.setItem('unrelated', 'kept');
  startSilentRenewTimer();
  const done = logout();
  await vi.advanceTimersByTimeAsync(RENEW_TICK_MS * 3);
  await done;

  expect([...host.credentials.keys()]).toEqual([]);
  expect(expiresAt()).toBeNull();
  expect(Object.keys(sessionStorage)).toEqual(['unrelated']);
  expect(sessionEvents).toEqual([{ kind: 'signedOut' }]);
  expect(host.portal.tokenRequests()).toHaveLength(0);
});

describe('signInWithHandoffCode', () => {
  type Row = {
    name: string;
    signedIn?: boolean;
    answer?: boolean;
    idClaims?: Record<string, unknown>;
    spoil?: boolean;
    failure: string | null;
    asked: boolean;
    exchanged: boolean;
  };
  test.each<Row>([
    { name: 'confirmed while signed out', answer: true, failure: null, asked: true, exchanged: true },
    { name: 'declined', answer: false, failure: HANDOFF_DECLINED_TEXT, asked: true, exchanged: true },
    {
      name: 'while a session is stored',
      signedIn: true,
      failure: 'Handoff refused: a session is already stored on this machine',
      asked: false,
      exchanged: false,
    },
    {
      name: 'an ID token for another client',
      idClaims: { aud: 'other-app' },
      failure: 'OIDC id_token audience mismatch, aborting',
      asked: false,
      exchanged: true,
    },
    {
      name: 'a spent code',
      spoil: true,
      failure: 'Token exchange failed (handoff_code): invalid_grant — The handoff code is invalid.',
      asked: false,
      exchanged: true,
    },
  ])('$name', async ({ signedIn, answer, idClaims, spoil, failure, asked, exchanged }) => {
    const earlier = signedIn ? host.storeSession() : null;
    if (idClaims) host.portal.idClaims = idClaims;
    const code = spoil ? 'tvqho_spent_0123456789abcdefghij' : host.portal.mintHandoffCode();
    const accounts: unknown[] = [];
    const run = signInWithHandoffCode(code, async (account) => {
      accounts.push(account);
      return answer ?? true;
    });
    if (failure === null) {
      await run;
      expect(stored('AUTH_TOKEN')).toMatch(/^at\d+_/);
    } else {
      const message = await failureOf(run);
      expect(message).toBe(failure);
      expect(message).not.toContain(code);
      if (earlier) expect(stored('AUTH_TOKEN')).toBe(earlier.access_token);
      else expect(stored('AUTH_TOKEN')).toBeUndefined();
    }
    expect(accounts).toEqual(asked ? [{ email: 'ada@example.test', name: 'Ada Lovelace', sub: 'ada-0001-sub' }] : []);
    expect(host.portal.requests.length > 0).toBe(exchanged);
  });

  test('the exchange gives up after 30 s', async () => {
    vi.useFakeTimers();
    host.portal.scripted.push(() => new Promise<never>(() => {}));
    const run = failureOf(signInWithHandoffCode(host.portal.mintHandoffCode(), async () => true));
    await vi.waitFor(() => expect(host.portal.requests).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(await run).toBe('Handoff token-exchange timed out after 30s');
  });
});

test('claims with non-ASCII letters read back unchanged', async () => {
  host.credentials.set('ID_TOKEN', unsignedJwt({ sub: 's', name: 'Bjørn Ærlig Åsen' }));
  await expect(getIdTokenClaims()).resolves.toMatchObject({ name: 'Bjørn Ærlig Åsen' });
  host.credentials.set('ID_TOKEN', 'not.a-jwt');
  await expect(getIdTokenClaims()).resolves.toBeNull();
});
