// Starting and stopping the stand-in portal and proxy: two HTTPS listeners on loopback sharing one
// state, each answering only its own host names, with the request log, the test switches and the
// control route in front of the routes.
import { createHash, generateKeyPairSync, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { createServer, type Server } from 'node:https';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { defaultCertDir, readBuildHosts, repoRoot, type BuildHosts } from './config';
import { CONTROL_HEADER, CONTROL_PREFIX, controlGate, controlRouter } from './control';
import { echoRoute } from './echo';
import type { Env, Miss } from './env';
import { Faults, ruleReply, spoil, type FaultRule } from './faults';
import {
  BadRequest,
  bearerToken,
  headerValue,
  json,
  Router,
  type AnyReply,
  type Ctx,
  type Reply,
  type ServerName,
} from './http';
import { addAccountRoutes } from './portal/account';
import { addAccountAlertRoutes } from './portal/accountAlerts';
import { addAttachmentRoutes } from './portal/attachments';
import { addCatalogRoutes } from './portal/catalog';
import { addCheckoutRoutes } from './portal/checkout';
import { addConversationRoutes } from './portal/conversations';
import { addOidcRoutes } from './portal/oidc';
import { addPageRoutes } from './portal/pages';
import { addProviderKeyRoutes } from './portal/providerKeys';
import { addResourceRoutes } from './portal/resources';
import { addUpdateRoutes } from './portal/updates';
import { providerRouter } from './provider/chat';
import { addUsageRoutes } from './portal/usage';
import { proxyRouter } from './proxy/chat';
import type { Upstream } from './proxy/upstream';
import { redactHeaders, redactParams, RequestLog, summariseBody } from './requestLog';
import { State, type Settings } from './state';

export interface DevServicesOptions {
  /** Host names (and default ports) of the build; read from context/tvq.conf.json when absent. */
  hosts?: BuildHosts;
  /** Port of the portal listener; 0 picks a free one. Default: the build's site port. */
  portalPort?: number;
  /** Port of the proxy listener; 0 picks a free one. Default: the build's proxy port. */
  proxyPort?: number;
  /**
   * Port of the stand-in model provider; 0 picks a free one. Default: the build's port, or a free
   * one when the portal or the proxy was asked to pick one (a test run on free ports).
   */
  providerPort?: number;
  /** Folder with ca.pem, server.pem and server-key.pem; made by scripts/dev-certs when missing. */
  certDir?: string;
  /** JSON-lines request log; null or absent: the in-memory ring only. */
  logFile?: string | null;
  /** Secret of the control route; random when absent. */
  controlToken?: string;
  /** OpenAI-compatible service the proxy passes chats to; null: the reply generator answers. */
  upstream?: Upstream | null;
  /** Test switches to start with. */
  settings?: Partial<Settings>;
}

export interface DevServices {
  portalOrigin: string;
  proxyOrigin: string;
  /** The stand-in model provider (OpenAI-style and Anthropic-style chat routes). */
  providerOrigin: string;
  portalPort: number;
  proxyPort: number;
  providerPort: number;
  /** The CA certificate that clients must trust. */
  caFile: string;
  controlToken: string;
  hosts: BuildHosts;
  /** Every request answered 404 or 405 by a route (not by a fault rule) since the start. */
  misses(): readonly Miss[];
  close(): Promise<void>;
}

// Room for a 10 MiB upload with its multipart framing.
const MAX_BODY = 11 * 1024 * 1024;
const APP_ORIGIN = 'tvq://localhost';
const LOOPBACK_NAMES = new Set(['localhost', '127.0.0.1', '[::1]']);
const MUTATING = new Set(['POST', 'PUT', 'PATCH', 'DELETE']);

/**
 * Runs scripts/dev-certs for the folder: it makes what is missing and makes again a certificate
 * whose names no longer match the build values (a host added since), and changes nothing else.
 */
export async function ensureDevCerts(dir: string): Promise<void> {
  await promisify(execFile)('bash', [join(repoRoot, 'scripts', 'dev-certs'), dir]);
}

function signingKey(): Env['signing'] {
  const { privateKey, publicKey } = generateKeyPairSync('ec', { namedCurve: 'P-256' });
  const jwk = publicKey.export({ format: 'jwk' }) as Record<string, unknown>;
  const thumb = JSON.stringify({ crv: jwk['crv'], kty: jwk['kty'], x: jwk['x'], y: jwk['y'] });
  const kid = createHash('sha256').update(thumb).digest('base64url');
  return { privateKey, kid, publicJwk: { ...jwk, kid, alg: 'ES256', use: 'sig' } };
}

function hostName(hostHeader: string): string {
  const h = hostHeader.trim().toLowerCase();
  if (h.startsWith('[')) return h.slice(0, h.indexOf(']') + 1);
  const colon = h.lastIndexOf(':');
  return colon === -1 ? h : h.slice(0, colon);
}

function readBody(req: IncomingMessage): Promise<Buffer | null> {
  return new Promise((resolve, reject) => {
    const parts: Buffer[] = [];
    let size = 0;
    req.on('data', (b: Buffer) => {
      size += b.length;
      if (size <= MAX_BODY) parts.push(b);
    });
    req.on('end', () => resolve(size > MAX_BODY ? null : Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function idempotencyFingerprint(ctx: Ctx): string {
  return createHash('sha256')
    .update(`${ctx.method} ${ctx.path}?${ctx.query.toString()}\n`)
    .update(ctx.body)
    .digest('hex');
}

export async function startDevServices(options: DevServicesOptions = {}): Promise<DevServices> {
  const hosts = options.hosts ?? readBuildHosts();
  const certDir = options.certDir ?? defaultCertDir;
  await ensureDevCerts(certDir);
  const tls = {
    key: readFileSync(join(certDir, 'server-key.pem')),
    cert: readFileSync(join(certDir, 'server.pem')),
    minVersion: 'TLSv1.2' as const,
  };
  const controlToken = options.controlToken ?? randomBytes(32).toString('hex');
  const state = new State();
  if (options.settings !== undefined) state.settings = { ...state.settings, ...options.settings };
  const env: Env = {
    state,
    faults: new Faults(),
    log: new RequestLog(2000, options.logFile ?? null),
    portalOrigin: '',
    proxyOrigin: '',
    providerOrigin: '',
    siteHost: hosts.siteHost,
    proxyHost: hosts.proxyHost,
    upstream: options.upstream ?? null,
    signing: signingKey(),
    misses: [],
  };

  const portal = new Router();
  addOidcRoutes(portal, env);
  addAccountRoutes(portal, env);
  addAccountAlertRoutes(portal, env);
  addCatalogRoutes(portal, env);
  addCheckoutRoutes(portal, env);
  addConversationRoutes(portal, env);
  addPageRoutes(portal);
  addResourceRoutes(portal, env);
  addUpdateRoutes(portal, env);
  addAttachmentRoutes(portal, env);
  addProviderKeyRoutes(portal, env);
  addUsageRoutes(portal, env);
  portal.add('GET', '/health', () => json(200, { status: 'ok', service: 'portal' }));
  const proxy = proxyRouter(env);
  const provider = providerRouter(env);
  const control = controlRouter(env);
  const allowedHosts: Record<ServerName, Set<string>> = {
    portal: new Set([hosts.siteHost, `www.${hosts.siteHost}`]),
    proxy: new Set([hosts.proxyHost]),
    provider: new Set([hosts.providerHost]),
  };

  const route = async (router: Router, ctx: Ctx): Promise<AnyReply> => {
    if (ctx.method === 'OPTIONS' && headerValue(ctx.headers, 'origin') === APP_ORIGIN) {
      return {
        kind: 'reply',
        status: 204,
        headers: {
          'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE',
          'Access-Control-Allow-Headers':
            headerValue(ctx.headers, 'access-control-request-headers') || 'content-type',
          'Access-Control-Max-Age': '600',
        },
        body: Buffer.alloc(0),
      };
    }
    const found = router.find(ctx.method, ctx.path);
    if (found === null) {
      if (ctx.path === '/__echo' || ctx.path.startsWith('/__echo/')) return echoRoute(ctx);
      return json(404, {
        error: 'not_found',
        error_description: `No route for ${ctx.method} ${ctx.path}`,
      });
    }
    if ('allow' in found) {
      return json(405, { error: 'method_not_allowed' }, { Allow: found.allow.join(', ') });
    }
    return found.handler(ctx, found.params);
  };

  /** Runs a portal write once per Idempotency-Key and answers repeats with the first reply. */
  const idempotent = async (ctx: Ctx, run: () => Promise<AnyReply>): Promise<AnyReply> => {
    const key = headerValue(ctx.headers, 'idempotency-key');
    if (
      ctx.server !== 'portal' ||
      key === '' ||
      !MUTATING.has(ctx.method) ||
      !ctx.path.startsWith('/api/')
    )
      return run();
    if (key.length > 255)
      return json(400, {
        error: 'invalid_request',
        error_description: 'Idempotency-Key is too long',
      });
    const user = state.userByAccessToken(bearerToken(ctx.headers));
    if (user === undefined) return run();
    ctx.note['idempotencyKey'] = key;
    const fingerprint = idempotencyFingerprint(ctx);
    const seen = user.idempotency.get(key);
    if (seen !== undefined) {
      if (seen.fingerprint !== fingerprint) {
        return json(422, {
          error: 'idempotency_key_reused',
          error_description: 'This Idempotency-Key was used for a different request.',
        });
      }
      ctx.note['replayed'] = true;
      return {
        kind: 'reply',
        status: seen.status,
        headers: { ...seen.headers, 'Idempotent-Replayed': 'true' },
        body: seen.body,
      };
    }
    const r = await run();
    // Failures worth retrying are not remembered: the retry must really run again.
    if (r.kind === 'reply' && r.status < 500 && r.status !== 401 && r.status !== 429) {
      user.idempotency.set(key, {
        fingerprint,
        status: r.status,
        headers: r.headers,
        body: r.body,
      });
    }
    return r;
  };

  const handle = async (
    server: ServerName,
    router: Router,
    req: IncomingMessage,
    res: ServerResponse,
  ): Promise<void> => {
    const started = Date.now();
    const ac = new AbortController();
    res.on('close', () => ac.abort());
    const method = (req.method ?? 'GET').toUpperCase();
    const url = new URL(req.url ?? '/', 'https://request.invalid');
    const path = url.pathname;
    const host = hostName(headerValue(req.headers, 'host'));
    const isControl = path === CONTROL_PREFIX || path.startsWith(`${CONTROL_PREFIX}/`);
    const body = await readBody(req).catch(() => null);
    const ctx: Ctx = {
      server,
      method,
      path,
      query: url.searchParams,
      headers: req.headers,
      body: body ?? Buffer.alloc(0),
      req,
      signal: ac.signal,
      note: {},
      streamFaults: {},
    };

    if (!isControl) {
      res.on('close', () => {
        env.log.add({
          time: new Date(started).toISOString(),
          server,
          method,
          host: headerValue(req.headers, 'host'),
          path,
          query: redactParams(url.searchParams),
          headers: redactHeaders(req.headers),
          ...(ctx.body.length > 0
            ? { body: summariseBody(headerValue(req.headers, 'content-type'), ctx.body) }
            : {}),
          status: res.statusCode,
          durationMs: Date.now() - started,
          note: res.writableFinished ? ctx.note : { ...ctx.note, aborted: true },
        });
      });
    }
    if (headerValue(req.headers, 'origin') === APP_ORIGIN && !isControl) {
      res.setHeader('Access-Control-Allow-Origin', APP_ORIGIN);
      res.setHeader('Access-Control-Expose-Headers', '*');
      res.setHeader('Vary', 'Origin');
    }
    let answer: AnyReply;
    let rule: FaultRule | null = null;
    try {
      const hostOk =
        allowedHosts[server].has(host) ||
        ((isControl || path === '/health') && LOOPBACK_NAMES.has(host));
      if (!hostOk) {
        answer = json(421, {
          error: 'misdirected_request',
          error_description: `This listener does not serve "${host}"`,
        });
      } else if (body === null) {
        answer = json(413, { error: 'payload_too_large' });
      } else if (isControl) {
        answer = controlGate(ctx, controlToken) ?? (await route(control, ctx));
      } else {
        if (path !== '/health') rule = env.faults.take(server, method, path);
        if (rule !== null) {
          ctx.note['fault'] = rule.id;
          ctx.streamFaults = rule.stream ?? {};
          if (rule.hang === true) {
            // Held until the client gives up or the listener closes its connections.
            await new Promise<void>((resolve) => {
              if (ac.signal.aborted) resolve();
              else ac.signal.addEventListener('abort', () => resolve(), { once: true });
            });
            return;
          }
          if (rule.delayMs !== undefined && rule.delayMs > 0) {
            try {
              await sleep(rule.delayMs, undefined, { signal: ac.signal });
            } catch {
              return; // the client gave up while we waited
            }
          }
        }
        if (rule !== null && (rule.status !== undefined || rule.body !== undefined)) {
          answer = ruleReply(rule);
        } else {
          answer = await idempotent(ctx, () => route(router, ctx));
          // Headers alone are added to the normal answer.
          if (rule?.headers !== undefined) answer = { ...answer, headers: { ...answer.headers, ...rule.headers } };
        }
        if (rule?.malformed === true && answer.kind === 'reply') answer = spoil(answer);
      }
    } catch (e) {
      if (e instanceof BadRequest) {
        answer =
          server !== 'portal'
            ? json(400, { error: { message: e.message, type: 'invalid_request_error' } })
            : json(400, { error: 'invalid_request', error_description: e.message });
      } else {
        console.error(`devservices: ${method} ${path} failed:`, e);
        answer = json(500, { error: 'internal_error', error_description: (e as Error).message });
      }
    }

    if (!isControl && rule === null && (answer.status === 404 || answer.status === 405)) {
      env.misses.push({
        time: new Date(started).toISOString(),
        server,
        method,
        path,
        status: answer.status,
        reason: missReason(answer),
      });
    }
    await send(answer, method, res, ac.signal);
  };

  const servers: Server[] = [];
  const listen = async (server: ServerName, router: Router, port: number): Promise<number> => {
    const make = (): Server => {
      const s = createServer(tls, (req, res) => {
        handle(server, router, req, res).catch((e: unknown) => {
          console.error('devservices: request failed:', e);
          res.destroy();
        });
      });
      // A client that stops halfway through the handshake must not be able to hold a socket.
      s.headersTimeout = 30_000;
      s.requestTimeout = 0;
      servers.push(s);
      return s;
    };
    const v4 = make();
    await new Promise<void>((resolve, reject) => {
      v4.once('error', reject);
      v4.listen(port, '127.0.0.1', () => resolve());
    });
    const bound = (v4.address() as { port: number }).port;
    // Also on ::1 when this machine has it: clients may try it first for "localhost" names.
    const v6 = make();
    await new Promise<void>((resolve) => {
      v6.once('error', () => {
        servers.splice(servers.indexOf(v6), 1);
        resolve();
      });
      v6.listen(bound, '::1', () => resolve());
    });
    return bound;
  };

  let portalPort: number;
  let proxyPort: number;
  let providerPort: number;
  const freePorts = options.portalPort === 0 || options.proxyPort === 0;
  try {
    portalPort = await listen('portal', portal, options.portalPort ?? hosts.sitePort);
    proxyPort = await listen('proxy', proxy, options.proxyPort ?? hosts.proxyPort);
    providerPort = await listen(
      'provider',
      provider,
      options.providerPort ?? (freePorts ? 0 : hosts.providerPort),
    );
  } catch (e) {
    await Promise.all(servers.map((s) => new Promise<void>((r) => s.close(() => r()))));
    throw e;
  }
  env.log.openFile();
  env.portalOrigin = `https://${hosts.siteHost}:${portalPort}`;
  env.proxyOrigin = `https://${hosts.proxyHost}:${proxyPort}`;
  env.providerOrigin = `https://${hosts.providerHost}:${providerPort}`;

  let closed: Promise<void> | null = null;
  return {
    portalOrigin: env.portalOrigin,
    proxyOrigin: env.proxyOrigin,
    providerOrigin: env.providerOrigin,
    portalPort,
    proxyPort,
    providerPort,
    caFile: join(certDir, 'ca.pem'),
    controlToken,
    hosts,
    misses: () => [...env.misses],
    close: () => {
      closed ??= Promise.all(
        servers.map(
          (s) =>
            new Promise<void>((resolve) => {
              s.close(() => resolve());
              s.closeAllConnections();
            }),
        ),
      ).then(() => undefined);
      return closed;
    },
  };
}

async function send(
  answer: AnyReply,
  method: string,
  res: ServerResponse,
  signal: AbortSignal,
): Promise<void> {
  if (res.destroyed) return;
  if (answer.kind === 'reply') {
    res.writeHead(answer.status, withLength(answer));
    res.end(method === 'HEAD' ? undefined : answer.body);
    return;
  }
  res.writeHead(answer.status, answer.headers);
  res.flushHeaders();
  try {
    await answer.write(res, signal);
  } catch (e) {
    console.error('devservices: stream failed:', e);
    res.destroy();
  }
  if (!res.writableEnded && !res.destroyed && !signal.aborted) res.end();
}

/** The error text of a refusal: its description, message or code, whichever it carries. */
function missReason(answer: AnyReply): string {
  if (answer.kind !== 'reply') return '';
  try {
    const v = JSON.parse(answer.body.toString('utf8')) as Record<string, unknown>;
    const inner = typeof v['error'] === 'object' && v['error'] !== null ? v['error'] : v;
    const r = inner as Record<string, unknown>;
    for (const k of ['error_description', 'message', 'error']) {
      if (typeof r[k] === 'string') return r[k];
    }
  } catch {
    // not JSON: no reason to give
  }
  return '';
}

function withLength(r: Reply): Record<string, string | string[]> {
  if (r.status === 204 || r.status === 304) return r.headers;
  return { ...r.headers, 'Content-Length': String(r.body.length) };
}

export { CONTROL_HEADER };
