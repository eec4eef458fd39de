// For tests (this folder's and the end-to-end harness): start the stand-ins in-process on free
// ports, or reach a copy started by scripts/devservices, and drive them through the control route.
//
//   const dev = await startDevServices({ portalPort: 0, proxyPort: 0 });
//   const control = controlFor(dev);
//   await control.reset();
//   await control.addFault({ path: '/v1/chat/completions', preset: 'rate_limit', retryAfter: 12.2 });
//   ...
//   await dev.close();
//
// Node cannot resolve "*.localhost" names by itself here; `devRequest` maps them to 127.0.0.1 and
// trusts the development CA.
import type { LookupFunction } from 'node:net';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { join } from 'node:path';
import { controlTokenFileName, defaultCertDir, defaultStateDir, readBuildHosts } from './config';
import { CONTROL_HEADER } from './control';
import type { Miss } from './env';
import type { LogEntry } from './requestLog';
import type { DevServices } from './services';
import type { LatestVersion, Settings } from './state';

export { startDevServices, type DevServices, type DevServicesOptions } from './services';
export type { LogEntry } from './requestLog';
export type { Miss } from './env';
export type { LatestVersion, Settings } from './state';
export type { StreamFaults } from './faults';

/** A change of the test switches; lifetimes may be given one by one. */
export type SettingsPatch = Partial<Omit<Settings, 'lifetimes' | 'latestVersion' | 'quarn'>> & {
  lifetimes?: Partial<Settings['lifetimes']>;
  quarn?: Partial<Settings['quarn']>;
  /** The version announced; every member but `version` may be left out (digest: correct). */
  latestVersion?: (Partial<LatestVersion> & { version: string }) | null;
};

/** A fault rule as the control route lists it. */
export interface FaultUse {
  id: string;
  path: string;
  /** Calls left; null: until cleared. */
  times: number | null;
  /** Calls it has been applied to. */
  used: number;
}

export interface DevResponse {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
  text(): string;
  json<T = unknown>(): T;
}

export interface DevRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Buffer;
  /** CA certificate file to trust; default .dev/certs/ca.pem */
  caFile?: string;
}

const loopbackLookup: LookupFunction = (hostname, options, callback) => {
  const name = hostname.toLowerCase();
  if (name !== 'localhost' && !name.endsWith('.localhost')) {
    callback(new Error(`devRequest only reaches loopback names, not ${hostname}`), '', 4);
    return;
  }
  if (options.all === true) {
    (callback as unknown as (e: null, a: { address: string; family: number }[]) => void)(null, [
      { address: '127.0.0.1', family: 4 },
    ]);
  } else {
    callback(null, '127.0.0.1', 4);
  }
};

const caCache = new Map<string, Buffer>();

/** One HTTPS exchange with a stand-in, body read whole. */
export function devRequest(url: string, opts: DevRequestOptions = {}): Promise<DevResponse> {
  const caFile = opts.caFile ?? join(defaultCertDir, 'ca.pem');
  let ca = caCache.get(caFile);
  if (ca === undefined) {
    ca = readFileSync(caFile);
    caCache.set(caFile, ca);
  }
  const body =
    opts.body === undefined
      ? undefined
      : Buffer.isBuffer(opts.body)
        ? opts.body
        : Buffer.from(opts.body, 'utf8');
  return new Promise((resolve, reject) => {
    const req = request(
      url,
      {
        method: opts.method ?? 'GET',
        headers: {
          ...(body === undefined ? {} : { 'Content-Length': String(body.length) }),
          ...opts.headers,
        },
        ca,
        lookup: loopbackLookup,
        agent: false,
      },
      (res) => {
        const parts: Buffer[] = [];
        res.on('data', (b: Buffer) => parts.push(b));
        res.on('error', reject);
        res.on('end', () => {
          const all = Buffer.concat(parts);
          resolve({
            status: res.statusCode ?? 0,
            headers: res.headers,
            body: all,
            text: () => all.toString('utf8'),
            json: <T>() => JSON.parse(all.toString('utf8')) as T,
          });
        });
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

/** The control route of a running copy. */
export class ControlClient {
  constructor(
    readonly portalOrigin: string,
    private readonly token: string,
    private readonly caFile?: string,
  ) {}

  async call<T = unknown>(method: string, path: string, body?: unknown): Promise<T> {
    const res = await devRequest(`${this.portalOrigin}/__control${path}`, {
      method,
      headers: {
        [CONTROL_HEADER]: this.token,
        ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
      ...(this.caFile === undefined ? {} : { caFile: this.caFile }),
    });
    if (res.status >= 300)
      throw new Error(`control ${method} ${path}: ${res.status} ${res.text()}`);
    return (res.body.length === 0 ? undefined : res.json()) as T;
  }

  /** Everything back to the state of a fresh start (users, tokens, switches, faults, log). */
  reset(): Promise<void> {
    return this.call('POST', '/reset');
  }

  settings(patch: SettingsPatch): Promise<Settings> {
    return this.call('PATCH', '/settings', patch);
  }

  /** Adds a fault rule (see README); answers its id. */
  async addFault(rule: Record<string, unknown>): Promise<string> {
    const r = await this.call<{ ids: string[] }>('POST', '/faults', rule);
    return r.ids[0] as string;
  }

  clearFaults(): Promise<void> {
    return this.call('DELETE', '/faults');
  }

  /** The fault rules in place, each with the calls it has been applied to so far. */
  async faults(): Promise<FaultUse[]> {
    const r = await this.call<{ rules: FaultUse[] }>('GET', '/faults');
    return r.rules;
  }

  async log(
    filter: { since?: number; server?: 'portal' | 'proxy' | 'provider'; path?: string; method?: string } = {},
  ): Promise<LogEntry[]> {
    const q = new URLSearchParams(
      Object.entries(filter).map(([k, v]): [string, string] => [k, String(v)]),
    );
    const r = await this.call<{ entries: LogEntry[] }>('GET', `/log${q.size > 0 ? `?${q}` : ''}`);
    return r.entries;
  }

  /** The requests answered 404 or 405 by a route since the start (resets keep them). */
  async misses(): Promise<Miss[]> {
    return (await this.call<{ misses: Miss[] }>('GET', '/misses')).misses;
  }

  /** Tokens for a user (default: the test user) without the browser sign-in. */
  tokens(
    email?: string,
  ): Promise<{
    access_token: string;
    refresh_token: string;
    id_token: string;
    expires_in: number;
  }> {
    return this.call('POST', '/tokens', email === undefined ? {} : { email });
  }

  expireTokens(
    kind: 'access' | 'refresh' | 'all' = 'access',
    email?: string,
  ): Promise<{ expired: number }> {
    return this.call('POST', '/tokens/expire', { kind, ...(email === undefined ? {} : { email }) });
  }

  /** A handoff code and the deep link carrying it. */
  handoff(email?: string): Promise<{ code: string; link: string }> {
    return this.call('POST', '/handoff', email === undefined ? {} : { email });
  }

  setCatalog(change: { version?: string; models?: unknown[] }): Promise<{ version: string }> {
    return this.call('POST', '/catalog', change);
  }

  putUser(email: string, change: Record<string, unknown>): Promise<Record<string, unknown>> {
    return this.call('PUT', `/users/${encodeURIComponent(email)}`, change);
  }

  user(email: string): Promise<Record<string, unknown>> {
    return this.call('GET', `/users/${encodeURIComponent(email)}`);
  }

  rotateTarvoKey(email: string): Promise<void> {
    return this.call('POST', `/users/${encodeURIComponent(email)}/rotate-tarvo-key`);
  }
}

export function controlFor(dev: DevServices): ControlClient {
  return new ControlClient(dev.portalOrigin, dev.controlToken, dev.caFile);
}

/** The control route of the copy scripts/devservices started (token from its file). */
export function connectToRunningDevServices(): ControlClient {
  const hosts = readBuildHosts();
  const token = readFileSync(join(defaultStateDir, controlTokenFileName), 'utf8').trim();
  return new ControlClient(`https://${hosts.siteHost}:${hosts.sitePort}`, token);
}
