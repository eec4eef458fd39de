// Test-only: the host as the sign-in sees it. The credential-store commands work on a map;
// `http_request` reaches a stand-in for the portal's token endpoint and handoff exchange (PKCE
// checked with Node's own SHA-256, single-use codes, refresh tokens rotated, a rotated-out token
// presented again revokes its family); `oidc_login` answers as a browser that signed in and came
// back to the loopback listener. Tests script faults on top. The host lives on globalThis, so
// that module instances loaded after `vi.resetModules` (a second window) share it.
import { createHash, randomBytes } from 'node:crypto';

export interface FakeHttpRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export interface FakeHttpReply {
  status: number;
  body: string;
  headers?: Record<string, string>;
}

export interface TestUser {
  sub: string;
  email: string;
  name: string;
}

export const ORIGIN = __TVQ_BUILD__.siteOrigin;
export const ADA: TestUser = { sub: 'ada-0001-sub', email: 'ada@example.test', name: 'Ada Lovelace' };

const b64url = (value: unknown) => Buffer.from(JSON.stringify(value), 'utf8').toString('base64url');

export function unsignedJwt(claims: Record<string, unknown>): string {
  return `${b64url({ alg: 'none', typ: 'JWT' })}.${b64url(claims)}.c2lnbmF0dXJl`;
}

export function s256(verifier: string): string {
  return createHash('sha256').update(verifier, 'ascii').digest('base64url');
}

type Handler = (req: FakeHttpRequest) => FakeHttpReply | Promise<FakeHttpReply>;

interface RefreshEntry {
  sub: string;
  family: string;
  revoked: boolean;
}

export class FakeTokenEndpoint {
  user: TestUser = ADA;
  expiresIn = 3600;
  // Laid over the claims of every ID token issued.
  idClaims: Record<string, unknown> = {};
  withIdToken = true;
  rotate = true;
  readonly requests: FakeHttpRequest[] = [];
  // Answers that replace the next requests' answers, first in first out.
  readonly scripted: Handler[] = [];
  private readonly codes = new Map<string, { challenge: string; nonce: string; sub: string }>();
  private readonly handoffCodes = new Map<string, string>();
  private readonly refresh = new Map<string, RefreshEntry>();
  private seq = 0;

  grantCode(challenge: string, nonce: string): string {
    const code = `code_${randomBytes(24).toString('base64url')}`;
    this.codes.set(code, { challenge, nonce, sub: this.user.sub });
    return code;
  }

  mintHandoffCode(): string {
    const code = `tvqho_${randomBytes(24).toString('base64url')}`;
    this.handoffCodes.set(code, this.user.sub);
    return code;
  }

  // Tokens as the portal would issue them right now, for a session set up by a test.
  issue(options: { nonce?: string; family?: string } = {}): Record<string, unknown> {
    this.seq += 1;
    const n = this.seq;
    const family = options.family ?? `family-${n}`;
    const refresh = `rt${n}_${randomBytes(24).toString('base64url')}`;
    this.refresh.set(refresh, { sub: this.user.sub, family, revoked: false });
    const iat = Math.floor(Date.now() / 1000);
    const tokens: Record<string, unknown> = {
      access_token: `at${n}_${randomBytes(24).toString('base64url')}`,
      token_type: 'Bearer',
      expires_in: this.expiresIn,
      refresh_token: refresh,
    };
    if (this.withIdToken) {
      tokens.id_token = unsignedJwt({
        iss: ORIGIN,
        aud: 'tvq-desktop',
        sub: this.user.sub,
        iat,
        exp: iat + 3600,
        email: this.user.email,
        preferred_username: this.user.email,
        name: this.user.name,
        ...(options.nonce === undefined ? {} : { nonce: options.nonce }),
        ...this.idClaims,
      });
    }
    return tokens;
  }

  private revokeFamily(family: string): void {
    for (const entry of this.refresh.values()) if (entry.family === family) entry.revoked = true;
  }

  async handle(req: FakeHttpRequest): Promise<FakeHttpReply> {
    this.requests.push(req);
    const scripted = this.scripted.shift();
    if (scripted) return scripted(req);
    const path = new URL(req.url).pathname;
    if (path === '/connect/token') return this.token(new URLSearchParams(req.body ?? ''));
    if (path === '/api/me') {
      return ok({ email: 'ada@example.test', credits: { balance: 12.5, totalAvailableUsd: 13.5 } });
    }
    if (path === '/api/desktop/token-exchange') {
      const code = (JSON.parse(req.body ?? '{}') as { code?: string }).code ?? '';
      if (!this.handoffCodes.delete(code)) return oauthError('invalid_grant', 'The handoff code is invalid.');
      return ok(this.issue());
    }
    return { status: 404, body: 'Not found' };
  }

  private token(form: URLSearchParams): FakeHttpReply {
    if (form.get('client_id') !== 'tvq-desktop') return oauthError('invalid_client', 'Unknown client.');
    if (form.get('grant_type') === 'authorization_code') {
      const code = form.get('code') ?? '';
      const grant = this.codes.get(code);
      this.codes.delete(code);
      if (!grant) return oauthError('invalid_grant', 'The authorization code is invalid.');
      if (form.get('redirect_uri') !== 'http://127.0.0.1:19847/callback') {
        return oauthError('invalid_grant', 'The redirect_uri does not match.');
      }
      if (s256(form.get('code_verifier') ?? '') !== grant.challenge) {
        return oauthError('invalid_grant', 'The code verifier does not match the code challenge.');
      }
      return ok(this.issue({ nonce: grant.nonce }));
    }
    if (form.get('grant_type') === 'refresh_token') {
      const presented = form.get('refresh_token') ?? '';
      const entry = this.refresh.get(presented);
      if (!entry) return oauthError('invalid_grant', 'The refresh token is invalid.');
      if (entry.revoked) {
        this.revokeFamily(entry.family);
        return oauthError('invalid_grant', 'The refresh token is no longer valid.');
      }
      if (!this.rotate) {
        const tokens = this.issue({ family: entry.family });
        this.refresh.delete(String(tokens.refresh_token));
        delete tokens.refresh_token;
        return ok(tokens);
      }
      entry.revoked = true;
      return ok(this.issue({ family: entry.family }));
    }
    return oauthError('unsupported_grant_type', 'No.');
  }

  tokenRequests(grant?: string): FakeHttpRequest[] {
    return this.requests.filter(
      (req) =>
        new URL(req.url).pathname === '/connect/token' &&
        (grant === undefined || new URLSearchParams(req.body ?? '').get('grant_type') === grant),
    );
  }
}

function ok(tokens: Record<string, unknown>): FakeHttpReply {
  return { status: 200, body: JSON.stringify(tokens), headers: { 'content-type': 'application/json' } };
}

export function oauthError(error: string, description: string, status = 400): FakeHttpReply {
  return { status, body: JSON.stringify({ error, error_description: description }) };
}

// What the browser brings back to the listener for an authorization address: by default a signed-in
// user's code with the request's state and the portal's issuer.
export type Browser = (authorize: URL, portal: FakeTokenEndpoint) => Promise<string>;

export const signedInBrowser: Browser = async (authorize, portal) => {
  const q = authorize.searchParams;
  const code = portal.grantCode(q.get('code_challenge') ?? '', q.get('nonce') ?? '');
  const back = new URLSearchParams({ code, state: q.get('state') ?? '', iss: ORIGIN });
  return `http://127.0.0.1:19847/callback?${back.toString()}`;
};

export class FakeSignInHost {
  readonly credentials = new Map<string, string>();
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  portal = new FakeTokenEndpoint();
  browser: Browser = signedInBrowser;
  launchDeepLink: string | null = null;
  // Commands a test answers itself.
  readonly answers = new Map<string, (args: Record<string, unknown>) => unknown>();

  reset(): void {
    this.credentials.clear();
    this.calls.length = 0;
    this.portal = new FakeTokenEndpoint();
    this.browser = signedInBrowser;
    this.launchDeepLink = null;
    this.answers.clear();
  }

  // Stores a session as a finished sign-in would have, expiring `expiresInMs` from now.
  storeSession(expiresInMs = 3_600_000): Record<string, unknown> {
    const tokens = this.portal.issue();
    this.credentials.set('AUTH_TOKEN', String(tokens.access_token));
    this.credentials.set('REFRESH_TOKEN', String(tokens.refresh_token));
    if (tokens.id_token) this.credentials.set('ID_TOKEN', String(tokens.id_token));
    localStorage.setItem('tvq_auth_expires_at', String(Date.now() + expiresInMs));
    return tokens;
  }

  commands(name: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.command === name).map((call) => call.args);
  }

  invoke = async (command: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    this.calls.push({ command, args });
    const answer = this.answers.get(command);
    if (answer) return answer(args);
    const key = String(args.key);
    switch (command) {
      case 'store_credential':
        this.credentials.set(key, String(args.value));
        return null;
      case 'get_credential':
        return this.credentials.get(key) ?? null;
      case 'delete_credential':
        this.credentials.delete(key);
        return null;
      case 'http_request': {
        const reply = await this.portal.handle(args.req as FakeHttpRequest);
        return { headers: {}, ...reply };
      }
      case 'oidc_login':
        return { url: await this.browser(new URL(String(args.url)), this.portal) };
      case 'oidc_cancel_callback':
        return null;
      case 'take_launch_deeplink': {
        const link = this.launchDeepLink;
        this.launchDeepLink = null;
        return link;
      }
      case 'plugin:event|listen':
        return this.calls.length;
      case 'plugin:event|unlisten':
      case 'plugin:window|unminimize':
      case 'plugin:window|set_focus':
        return null;
      default:
        throw `Command ${command} not found`;
    }
  };
}

const holder = globalThis as { __tvqFakeSignInHost__?: FakeSignInHost };

export function fakeSignInHost(): FakeSignInHost {
  holder.__tvqFakeSignInHost__ ??= new FakeSignInHost();
  return holder.__tvqFakeSignInHost__;
}

// A promise with its resolve and reject in hand.
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// A Web Locks manager for the test process: one holder per name at a time, the others queued.
export function installLockManager(): () => void {
  const tails = new Map<string, Promise<unknown>>();
  const manager = {
    request(name: string, _options: unknown, callback: (lock: unknown) => unknown) {
      const before = tails.get(name) ?? Promise.resolve();
      const run = before.then(() => callback({ name, mode: 'exclusive' }));
      tails.set(
        name,
        run.catch(() => undefined),
      );
      return run;
    },
  };
  Object.defineProperty(navigator, 'locks', { value: manager, configurable: true });
  return () => {
    delete (navigator as { locks?: unknown }).locks;
  };
}
