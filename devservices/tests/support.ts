// Shared by the test files: one running copy of the stand-ins per file, requests to it, a full
// browser-less sign-in, and a raw reader that keeps the HTTP chunk boundaries of a response.
import { createHash, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { connect, type TLSSocket } from 'node:tls';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import {
  controlFor,
  devRequest,
  startDevServices,
  type ControlClient,
  type DevRequestOptions,
  type DevResponse,
  type DevServices,
  type DevServicesOptions,
} from '../src/harness';

export const REDIRECT_URI = 'http://127.0.0.1:19847/callback';
export const SCOPE = 'openid profile email roles customer_info offline_access';

export interface Running {
  dev: DevServices;
  control: ControlClient;
  portal(path: string, opts?: DevRequestOptions): Promise<DevResponse>;
  proxy(path: string, opts?: DevRequestOptions): Promise<DevResponse>;
}

/** Starts the stand-ins for the test file and resets their state before every test. */
export function useDevServices(options: DevServicesOptions = {}): Running {
  const running = {} as Running;
  beforeAll(async () => {
    const dev = await startDevServices({ portalPort: 0, proxyPort: 0, ...options });
    running.dev = dev;
    running.control = controlFor(dev);
    running.portal = (path, opts = {}) =>
      devRequest(`${dev.portalOrigin}${path}`, { caFile: dev.caFile, ...opts });
    running.proxy = (path, opts = {}) =>
      devRequest(`${dev.proxyOrigin}${path}`, { caFile: dev.caFile, ...opts });
  });
  beforeEach(async () => {
    await running.control.reset();
  });
  afterAll(async () => {
    await running.dev?.close();
  });
  return running;
}

export function form(values: Record<string, string>): DevRequestOptions {
  return {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' },
    body: new URLSearchParams(values).toString(),
  };
}

export function jsonBody(
  method: string,
  value: unknown,
  headers: Record<string, string> = {},
): DevRequestOptions {
  return {
    method,
    headers: { 'Content-Type': 'application/json', Accept: 'application/json', ...headers },
    body: JSON.stringify(value),
  };
}

export function bearer(token: string): Record<string, string> {
  return { Authorization: `Bearer ${token}`, Accept: 'application/json' };
}

export interface Attempt {
  verifier: string;
  challenge: string;
  state: string;
  nonce: string;
}

export function newAttempt(): Attempt {
  const verifier = randomBytes(32).toString('base64url');
  return {
    verifier,
    challenge: createHash('sha256').update(verifier).digest('base64url'),
    state: randomBytes(32).toString('hex'),
    nonce: randomBytes(32).toString('hex'),
  };
}

/** The authorization address with the client's eight parameters, some replaceable. */
export function authorizePath(a: Attempt, override: Record<string, string | null> = {}): string {
  const params: Record<string, string | null> = {
    client_id: 'tvq-desktop',
    redirect_uri: REDIRECT_URI,
    response_type: 'code',
    scope: SCOPE,
    state: a.state,
    nonce: a.nonce,
    code_challenge: a.challenge,
    code_challenge_method: 'S256',
    ...override,
  };
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== null) q.set(k, v);
  return `/connect/authorize?${q.toString()}`;
}

/** The query of a redirect to the callback address. */
export function callbackQuery(res: DevResponse): URLSearchParams {
  const location = res.headers['location'];
  if (typeof location !== 'string' || !location.startsWith(`${REDIRECT_URI}?`)) {
    throw new Error(`expected a redirect to the callback, got ${res.status} ${String(location)}`);
  }
  return new URL(location).searchParams;
}

export function tokenRequest(values: Record<string, string>): DevRequestOptions {
  return form({ client_id: 'tvq-desktop', ...values });
}

export interface Tokens {
  access_token: string;
  refresh_token?: string;
  id_token?: string;
  expires_in: number;
  token_type: string;
}

/** Auto-approved sign-in through authorize and token, as the app does it. */
export async function signIn(
  r: Running,
  email?: string,
): Promise<{ tokens: Tokens; attempt: Attempt }> {
  await r.control.settings({
    autoApprove: true,
    ...(email === undefined ? {} : { autoApproveEmail: email }),
  });
  const attempt = newAttempt();
  const code = callbackQuery(await r.portal(authorizePath(attempt))).get('code') ?? '';
  const res = await r.portal(
    '/connect/token',
    tokenRequest({
      grant_type: 'authorization_code',
      code,
      redirect_uri: REDIRECT_URI,
      code_verifier: attempt.verifier,
    }),
  );
  if (res.status !== 200) throw new Error(`token exchange failed: ${res.status} ${res.text()}`);
  return { tokens: res.json<Tokens>(), attempt };
}

/** Tokens and the proxy key of a user, ready for proxy calls. */
export async function proxyCaller(
  r: Running,
  email?: string,
): Promise<{ headers: Record<string, string>; accessToken: string; tarvoKey: string }> {
  const t = await r.control.tokens(email);
  const key = (
    await r.portal('/api/account/tarvo-key?app=tvq', { headers: bearer(t.access_token) })
  ).json<{ tarvoKey: string }>();
  return {
    accessToken: t.access_token,
    tarvoKey: key.tarvoKey,
    headers: {
      'Content-Type': 'application/json',
      'X-Tarvo-Key': key.tarvoKey,
      Authorization: `Bearer ${t.access_token}`,
      'X-Client-Id': 'tvq',
    },
  };
}

export function decodeJwtPayload(jwt: string): Record<string, unknown> {
  const part = jwt.split('.')[1] ?? '';
  return JSON.parse(Buffer.from(part, 'base64url').toString('utf8')) as Record<string, unknown>;
}

export interface RawResponse {
  status: number;
  head: string;
  /** The payloads of the HTTP chunks, in order, as they were framed on the wire. */
  chunks: Buffer[];
  /** The terminating zero-length chunk arrived. */
  complete: boolean;
  socket: TLSSocket;
  /** The connection has ended. */
  ended: boolean;
}

/**
 * Sends one request over a fresh TLS connection and decodes the chunked response by hand, so
 * that the chunk boundaries the server chose stay visible. Resolves when the response is
 * complete, the connection ends, or `until` (checked after every chunk) says so.
 */
export function rawExchange(
  origin: string,
  caFile: string,
  req: { method: string; path: string; headers: Record<string, string>; body?: string },
  until?: (chunks: Buffer[]) => boolean,
): Promise<RawResponse> {
  const url = new URL(origin);
  const body = Buffer.from(req.body ?? '', 'utf8');
  return new Promise((resolve, reject) => {
    const socket = connect({
      host: '127.0.0.1',
      port: Number(url.port),
      servername: url.hostname,
      ca: readFileSync(caFile),
    });
    const out: RawResponse = {
      status: 0,
      head: '',
      chunks: [],
      complete: false,
      socket,
      ended: false,
    };
    let buf = Buffer.alloc(0);
    let inBody = false;
    let settled = false;
    const settle = (): void => {
      if (!settled) {
        settled = true;
        resolve(out);
      }
    };
    const parse = (): void => {
      if (!inBody) {
        const end = buf.indexOf('\r\n\r\n');
        if (end === -1) return;
        out.head = buf.subarray(0, end).toString('latin1');
        out.status = Number(out.head.split(' ')[1]);
        buf = buf.subarray(end + 4);
        inBody = true;
        if (!/\r\ntransfer-encoding: chunked/i.test(out.head)) {
          out.chunks.push(buf);
          buf = Buffer.alloc(0);
          return;
        }
      }
      if (!/\r\ntransfer-encoding: chunked/i.test(out.head)) {
        if (buf.length > 0) out.chunks.push(buf);
        buf = Buffer.alloc(0);
        return;
      }
      for (;;) {
        const lineEnd = buf.indexOf('\r\n');
        if (lineEnd === -1) return;
        const size = Number.parseInt(buf.subarray(0, lineEnd).toString('latin1'), 16);
        if (buf.length < lineEnd + 2 + size + 2) return;
        if (size === 0) {
          out.complete = true;
          settle();
          return;
        }
        out.chunks.push(buf.subarray(lineEnd + 2, lineEnd + 2 + size));
        buf = buf.subarray(lineEnd + 2 + size + 2);
        if (until?.(out.chunks) === true) settle();
      }
    };
    socket.on('secureConnect', () => {
      const lines = [
        `${req.method} ${req.path} HTTP/1.1`,
        `Host: ${url.host}`,
        'Connection: close',
        `Content-Length: ${body.length}`,
      ];
      for (const [k, v] of Object.entries(req.headers)) lines.push(`${k}: ${v}`);
      socket.write(Buffer.concat([Buffer.from(`${lines.join('\r\n')}\r\n\r\n`, 'latin1'), body]));
    });
    socket.on('data', (b: Buffer) => {
      buf = Buffer.concat([buf, b]);
      parse();
    });
    socket.on('end', () => {
      out.ended = true;
      settle();
    });
    socket.on('close', () => {
      out.ended = true;
      settle();
    });
    socket.on('error', (e) => {
      out.ended = true;
      if (out.status === 0) reject(e);
      else settle();
    });
  });
}

/** The text after "data: " of every event line of an SSE body, ignoring every other line. */
export function sseData(body: string): string[] {
  return body
    .split('\n')
    .map((l) => l.replace(/\r$/, ''))
    .filter((l) => l.startsWith('data: '))
    .map((l) => l.slice(6));
}

/** The assistant text carried by the content chunks of an SSE body. */
export function sseText(body: string): string {
  return sseData(body)
    .filter((d) => d !== '[DONE]')
    .map(
      (d) =>
        (JSON.parse(d) as { choices: { delta: { content?: string } }[] }).choices[0]?.delta
          .content ?? '',
    )
    .join('');
}
