import { createPublicKey, verify, type JsonWebKey } from 'node:crypto';
import { describe, expect, test } from 'vitest';
import { s256 } from '../src/portal/oidc';
import {
  authorizePath,
  bearer,
  callbackQuery,
  decodeJwtPayload,
  form,
  jsonBody,
  newAttempt,
  REDIRECT_URI,
  signIn,
  tokenRequest,
  useDevServices,
  type Tokens,
} from './support';

const r = useDevServices();

describe('PKCE', () => {
  test('S256 of the RFC 7636 appendix B verifier is its challenge', () => {
    const octets = [
      116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22, 212, 37, 77,
      105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121,
    ];
    const verifier = Buffer.from(octets).toString('base64url');
    expect(verifier).toBe('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk');
    expect(s256(verifier)).toBe('E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  test('the token endpoint accepts the appendix B pair and refuses a neighbouring verifier', async () => {
    await r.control.settings({ autoApprove: true });
    const attempt = {
      ...newAttempt(),
      verifier: 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk',
      challenge: 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
    };
    const exchange = async (verifier: string): Promise<number> => {
      const code = callbackQuery(await r.portal(authorizePath(attempt))).get('code') ?? '';
      const res = await r.portal(
        '/connect/token',
        tokenRequest({
          grant_type: 'authorization_code',
          code,
          redirect_uri: REDIRECT_URI,
          code_verifier: verifier,
        }),
      );
      return res.status;
    };
    expect(await exchange(attempt.verifier)).toBe(200);
    expect(await exchange(`${attempt.verifier.slice(0, -1)}l`)).toBe(400);
  });
});

describe('authorization request', () => {
  test.each([
    ['unknown client', { client_id: 'other-app' }],
    ['another redirect address', { redirect_uri: 'http://127.0.0.1:19848/callback' }],
    [
      'a redirect address with a different path',
      { redirect_uri: 'http://127.0.0.1:19847/callback/' },
    ],
    ['no redirect address', { redirect_uri: null }],
  ])('%s: an error page, never a redirect', async (_name, override) => {
    const res = await r.portal(authorizePath(newAttempt(), override));
    expect(res.status).toBe(400);
    expect(res.headers['location']).toBeUndefined();
  });

  test.each([
    ['no code challenge', { code_challenge: null }, 'invalid_request'],
    ['the plain method', { code_challenge_method: 'plain' }, 'invalid_request'],
    ['no method', { code_challenge_method: null }, 'invalid_request'],
    ['a challenge of the wrong length', { code_challenge: 'abc' }, 'invalid_request'],
    ['the implicit response type', { response_type: 'token' }, 'unsupported_response_type'],
    ['a scope without openid', { scope: 'profile email' }, 'invalid_scope'],
  ])('%s: redirected with %s and the state', async (_name, override, error) => {
    const attempt = newAttempt();
    const q = callbackQuery(await r.portal(authorizePath(attempt, override)));
    expect(q.get('error')).toBe(error);
    expect(q.get('state')).toBe(attempt.state);
    expect(q.get('code')).toBeNull();
  });

  test('the sign-in page approves with the chosen user and redirects with code, state and issuer', async () => {
    const attempt = newAttempt();
    const page = await r.portal(authorizePath(attempt));
    expect(page.status).toBe(200);
    expect(page.headers['content-security-policy']).toContain(
      "form-action 'self' http://127.0.0.1:19847",
    );
    const id = /name="request_id" value="([0-9a-f]+)"/.exec(page.text())?.[1] ?? '';
    expect(page.text()).toContain('value="tester@tarvoline.test"');

    const res = await r.portal(
      '/connect/authorize',
      form({ request_id: id, email: 'Ada@Example.test', name: 'Åse Ødegård', decision: 'approve' }),
    );
    expect(res.status).toBe(303);
    const q = callbackQuery(res);
    expect(q.get('state')).toBe(attempt.state);
    expect(q.get('iss')).toBe(r.dev.portalOrigin);
    const tokens = (
      await r.portal(
        '/connect/token',
        tokenRequest({
          grant_type: 'authorization_code',
          code: q.get('code') ?? '',
          redirect_uri: REDIRECT_URI,
          code_verifier: attempt.verifier,
        }),
      )
    ).json<Tokens>();
    const claims = decodeJwtPayload(tokens.id_token ?? '');
    expect(claims).toMatchObject({
      email: 'ada@example.test',
      name: 'Åse Ødegård',
      nonce: attempt.nonce,
    });

    // The page's request is spent.
    const again = await r.portal(
      '/connect/authorize',
      form({ request_id: id, email: 'ada@example.test', decision: 'approve' }),
    );
    expect(again.status).toBe(400);
  });

  test('denying on the page redirects with access_denied', async () => {
    const attempt = newAttempt();
    const id =
      /name="request_id" value="([0-9a-f]+)"/.exec(
        (await r.portal(authorizePath(attempt))).text(),
      )?.[1] ?? '';
    const q = callbackQuery(
      await r.portal('/connect/authorize', form({ request_id: id, decision: 'deny' })),
    );
    expect(q.get('error')).toBe('access_denied');
    expect(q.get('state')).toBe(attempt.state);
  });

  test('a page value cannot break out of its attribute', async () => {
    await r.control.putUser('tester@tarvoline.test', { name: '"><script>alert(1)</script>' });
    const page = (await r.portal(authorizePath(newAttempt()))).text();
    expect(page).not.toContain('<script>');
    expect(page).toContain('&#34;&#62;&#60;script&#62;');
  });
});

describe('token endpoint', () => {
  const codeFor = async (
    attempt = newAttempt(),
  ): Promise<{ code: string; attempt: ReturnType<typeof newAttempt> }> => {
    await r.control.settings({ autoApprove: true });
    return {
      code: callbackQuery(await r.portal(authorizePath(attempt))).get('code') ?? '',
      attempt,
    };
  };

  test('an ID token carries the claims the app reads and verifies with the published key', async () => {
    const { tokens, attempt } = await signIn(r);
    expect(tokens).toMatchObject({ token_type: 'Bearer', expires_in: 3600 });
    expect(typeof tokens.refresh_token).toBe('string');
    const [head, payload, sig] = (tokens.id_token ?? '').split('.') as [string, string, string];
    const claims = decodeJwtPayload(tokens.id_token ?? '');
    expect(claims).toMatchObject({
      iss: r.dev.portalOrigin,
      aud: 'tvq-desktop',
      email: 'tester@tarvoline.test',
      preferred_username: 'tester@tarvoline.test',
      name: 'Test User',
      nonce: attempt.nonce,
      roles: ['user'],
    });
    expect(claims['sub']).toMatch(/^[0-9a-f-]{36}$/);
    expect(Number(claims['exp'])).toBeGreaterThan(Date.now() / 1000);

    const jwks = (await r.portal('/.well-known/jwks.json')).json<{ keys: JsonWebKey[] }>();
    const key = createPublicKey({ key: jwks.keys[0] as JsonWebKey, format: 'jwk' });
    const ok = verify(
      'sha256',
      Buffer.from(`${head}.${payload}`),
      { key, dsaEncoding: 'ieee-p1363' },
      Buffer.from(sig, 'base64url'),
    );
    expect(ok).toBe(true);
    const discovery = (await r.portal('/.well-known/openid-configuration')).json<
      Record<string, unknown>
    >();
    expect(discovery['code_challenge_methods_supported']).toEqual(['S256']);
  });

  test('a code works once; presenting it again fails and revokes what it gave', async () => {
    const { code, attempt } = await codeFor();
    const exchange = (): ReturnType<typeof r.portal> =>
      r.portal(
        '/connect/token',
        tokenRequest({
          grant_type: 'authorization_code',
          code,
          redirect_uri: REDIRECT_URI,
          code_verifier: attempt.verifier,
        }),
      );
    const first = await exchange();
    expect(first.status).toBe(200);
    const tokens = first.json<Tokens>();
    expect((await r.portal('/api/me', { headers: bearer(tokens.access_token) })).status).toBe(200);

    const second = await exchange();
    expect(second.status).toBe(400);
    expect(second.json()).toMatchObject({ error: 'invalid_grant' });
    expect((await r.portal('/api/me', { headers: bearer(tokens.access_token) })).status).toBe(401);
    const logged = await r.control.log({ path: '/connect/token' });
    expect(logged.map((e) => e.note['refused'] ?? null)).toEqual([null, 'code_reused']);
    const renew = await r.portal(
      '/connect/token',
      tokenRequest({ grant_type: 'refresh_token', refresh_token: tokens.refresh_token ?? '' }),
    );
    expect(renew.status).toBe(400);
  });

  test.each([
    [
      'a wrong verifier',
      (a: { verifier: string }) => ({ code_verifier: `${a.verifier.slice(0, -2)}xx` }),
      'invalid_grant',
    ],
    ['a short verifier', () => ({ code_verifier: 'short' }), 'invalid_grant'],
    [
      'another redirect address',
      () => ({ redirect_uri: 'http://127.0.0.1:19847/other' }),
      'invalid_grant',
    ],
    ['another client', () => ({ client_id: 'someone-else' }), 'invalid_client'],
    ['an unknown code', () => ({ code: 'tvqac_unknown' }), 'invalid_grant'],
    ['an unknown grant type', () => ({ grant_type: 'password' }), 'unsupported_grant_type'],
  ])('%s is refused with %s', async (_name, change, error) => {
    const { code, attempt } = await codeFor();
    const res = await r.portal(
      '/connect/token',
      tokenRequest({
        grant_type: 'authorization_code',
        code,
        redirect_uri: REDIRECT_URI,
        code_verifier: attempt.verifier,
        ...change(attempt),
      }),
    );
    expect(res.status).toBe(400);
    expect(res.json()).toMatchObject({ error });
    expect(res.headers['cache-control']).toBe('no-store');
  });

  test('a JSON body is refused: the endpoint takes a form', async () => {
    const res = await r.portal(
      '/connect/token',
      jsonBody('POST', { grant_type: 'refresh_token', client_id: 'tvq-desktop' }),
    );
    expect(res.status).toBe(400);
    expect(res.json()).toMatchObject({ error: 'invalid_request' });
  });

  test('an expired code is refused', async () => {
    await r.control.settings({ lifetimes: { codeSeconds: 0 } });
    const { code, attempt } = await codeFor();
    const res = await r.portal(
      '/connect/token',
      tokenRequest({
        grant_type: 'authorization_code',
        code,
        redirect_uri: REDIRECT_URI,
        code_verifier: attempt.verifier,
      }),
    );
    expect(res.json()).toMatchObject({
      error: 'invalid_grant',
      error_description: 'The authorization code has expired.',
    });
  });
});

describe('refresh', () => {
  const renew = (refresh: string): ReturnType<typeof r.portal> =>
    r.portal(
      '/connect/token',
      tokenRequest({ grant_type: 'refresh_token', refresh_token: refresh }),
    );

  test('with rotation every renewal replaces the refresh token; replaying an old one ends the family', async () => {
    const { tokens } = await signIn(r);
    const first = await renew(tokens.refresh_token ?? '');
    expect(first.status).toBe(200);
    const next = first.json<Tokens>();
    expect(next.refresh_token).toBeDefined();
    expect(next.refresh_token).not.toBe(tokens.refresh_token);
    expect(decodeJwtPayload(next.id_token ?? '')['nonce']).toBeUndefined();

    expect((await renew(tokens.refresh_token ?? '')).json()).toMatchObject({
      error: 'invalid_grant',
    });
    // The replay is taken as theft: the newer token and its access token stop working too.
    expect((await renew(next.refresh_token ?? '')).status).toBe(400);
    expect((await r.portal('/api/me', { headers: bearer(next.access_token) })).status).toBe(401);
    // The log names the refusals that come from a revoked token, for tests that look for them.
    const logged = (await r.control.log({ path: '/connect/token' })).map((e) => [
      e.status,
      e.note['refused'] ?? null,
    ]);
    expect(logged).toEqual([
      [200, null],
      [200, null],
      [400, 'revoked_refresh_token'],
      [400, 'revoked_refresh_token'],
    ]);
  });

  test('without rotation the answer has no refresh token and the old one keeps working', async () => {
    await r.control.settings({ rotateRefreshTokens: false });
    const { tokens } = await signIn(r);
    const a = (await renew(tokens.refresh_token ?? '')).json<Tokens>();
    expect(a.refresh_token).toBeUndefined();
    expect((await renew(tokens.refresh_token ?? '')).status).toBe(200);
  });

  test('an expired refresh token is refused', async () => {
    const { tokens } = await signIn(r);
    await r.control.expireTokens('refresh');
    expect((await renew(tokens.refresh_token ?? '')).json()).toMatchObject({
      error: 'invalid_grant',
    });
  });

  test('an access token lifetime of 0 gives tokens the API refuses at once', async () => {
    await r.control.settings({ lifetimes: { accessTokenSeconds: 0 } });
    const { tokens } = await signIn(r);
    expect(tokens.expires_in).toBe(0);
    const me = await r.portal('/api/me', { headers: bearer(tokens.access_token) });
    expect(me.status).toBe(401);
    expect(me.headers['www-authenticate']).toBe('Bearer error="invalid_token"');
  });
});

describe('sign-in switches', () => {
  test.each([
    ['wrong', 'https://wrong-issuer.localhost'],
    ['malformed', 'not a url'],
    ['absent', null],
  ] as const)('callbackIss %s', async (mode, iss) => {
    await r.control.settings({ autoApprove: true, callbackIss: mode });
    const q = callbackQuery(await r.portal(authorizePath(newAttempt())));
    expect(q.get('iss')).toBe(iss);
    expect(q.get('code')).not.toBeNull();
  });

  test.each([
    [
      'wrong_nonce',
      (claims: Record<string, unknown> | null, nonce: string) =>
        expect(claims?.['nonce']).not.toBe(nonce),
    ],
    [
      'no_nonce',
      (claims: Record<string, unknown> | null) => expect(claims).not.toHaveProperty('nonce'),
    ],
    ['omitted', (claims: Record<string, unknown> | null) => expect(claims).toBeNull()],
    [
      'wrong_iss',
      (claims: Record<string, unknown> | null) =>
        expect(claims?.['iss']).toBe('https://wrong-issuer.localhost'),
    ],
    [
      'wrong_aud',
      (claims: Record<string, unknown> | null) => expect(claims?.['aud']).toBe('another-client'),
    ],
    [
      'expired',
      (claims: Record<string, unknown> | null) =>
        expect(Number(claims?.['exp']) * 1000).toBeLessThan(Date.now()),
    ],
  ] as const)('idToken %s', async (mode, check) => {
    await r.control.settings({ idToken: mode });
    const { tokens, attempt } = await signIn(r);
    check(tokens.id_token === undefined ? null : decodeJwtPayload(tokens.id_token), attempt.nonce);
  });

  test('authorizeError answers the request with the chosen error', async () => {
    await r.control.settings({ authorizeError: { error: 'access_denied' } });
    const q = callbackQuery(await r.portal(authorizePath(newAttempt())));
    expect([q.get('error'), q.get('error_description'), q.get('code')]).toEqual([
      'access_denied',
      '',
      null,
    ]);
  });

  test('auto-approval signs in the chosen user', async () => {
    const { tokens } = await signIn(r, 'second@example.test');
    expect(
      (await r.portal('/api/me', { headers: bearer(tokens.access_token) })).json(),
    ).toMatchObject({ email: 'second@example.test' });
  });
});

describe('handoff exchange', () => {
  test('a handoff code gives tokens once', async () => {
    const { code, link } = await r.control.handoff('handoff@example.test');
    expect(new URL(link).searchParams.get('code')).toBe(code);
    expect(link.startsWith('ombrix-tvq://')).toBe(true);
    const first = await r.portal('/api/desktop/token-exchange', jsonBody('POST', { code }));
    expect(first.status).toBe(200);
    const tokens = first.json<Tokens>();
    expect(decodeJwtPayload(tokens.id_token ?? '')).toMatchObject({
      email: 'handoff@example.test',
    });
    expect(typeof tokens.refresh_token).toBe('string');
    const second = await r.portal('/api/desktop/token-exchange', jsonBody('POST', { code }));
    expect(second.status).toBe(400);
    expect(second.json()).toMatchObject({ error: 'invalid_grant' });
  });

  test.each([
    ['an unknown code', { code: 'tvqho_nothing' }, 'invalid_grant'],
    ['no code', {}, 'invalid_request'],
  ])('%s is refused', async (_name, body, error) => {
    const res = await r.portal('/api/desktop/token-exchange', jsonBody('POST', body));
    expect(res.status).toBe(400);
    expect(res.json()).toMatchObject({ error });
  });
});
