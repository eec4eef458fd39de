// The user's provider keys at the portal: the list, add, change, delete and test of each key.
//
// The portal keeps every key (encrypted there) and tests it; its records never carry the key
// itself. A key leaves this window only in the body of an add or change, to the portal's own
// address over the host's HTTP command (no fallback to the web view's fetch).
import { hostHttpRequest, type HttpResult } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getPortalOrigin } from '../portalAddress';

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);

export interface RemoteProviderKey {
  provider: string;
  keyPrefix: string;
  active: boolean;
  lastTestedAt: string | null;
  lastTestStatus: string | null;
  balanceUsd: number | null;
  balanceCheckedAt: string | null;
  balanceStatus: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface ProviderKeyTest {
  ok: boolean;
  status: number;
  message: string;
  testedAt: string;
}

const pascal = (name: string) => name.charAt(0).toUpperCase() + name.slice(1);

// A member by its camelCase name, else its PascalCase form.
function field(e: Record<string, unknown>, name: string): unknown {
  return e[name] ?? e[pascal(name)];
}

const textOrNull = (v: unknown) => (typeof v === 'string' ? v : null);

export function readRemoteProviderKey(e: Record<string, unknown>): RemoteProviderKey {
  const balance = field(e, 'balanceUsd');
  return {
    provider: text(field(e, 'provider')),
    keyPrefix: text(field(e, 'keyPrefix')),
    active: field(e, 'active') === true,
    lastTestedAt: textOrNull(field(e, 'lastTestedAt')),
    lastTestStatus: textOrNull(field(e, 'lastTestStatus')),
    balanceUsd: typeof balance === 'number' && Number.isFinite(balance) ? balance : null,
    balanceCheckedAt: textOrNull(field(e, 'balanceCheckedAt')),
    balanceStatus: textOrNull(field(e, 'balanceStatus')),
    createdAt: text(field(e, 'createdAt')),
    updatedAt: text(field(e, 'updatedAt')),
  };
}

type Method = 'GET' | 'POST' | 'PUT' | 'DELETE';

// One portal call with the access token: null (nothing sent) without a token; a rejection of the
// host command is let through.
export async function portalRequest(
  path: string,
  method: Method,
  body?: unknown,
): Promise<HttpResult | null> {
  const token = await getAccessToken();
  if (!token) return null;
  const sendsBody = body !== undefined || method === 'POST' || method === 'PUT';
  const headers: Record<string, string> = {
    Authorization: `Bearer ${token}`,
    Accept: 'application/json',
  };
  if (sendsBody) headers['Content-Type'] = 'application/json';
  return hostHttpRequest({
    url: `${getPortalOrigin()}${path}`,
    method,
    headers,
    body: sendsBody ? JSON.stringify(body ?? {}) : null,
  });
}

// The answer's JSON on a 2xx status; null on a missing token, another status, a rejection or a
// body that is not JSON.
async function portalJson(path: string, method: Method, body?: unknown): Promise<unknown> {
  try {
    const result = await portalRequest(path, method, body);
    if (result === null || result.status < 200 || result.status > 299) return null;
    return JSON.parse(result.body) as unknown;
  } catch {
    return null;
  }
}

const KEYS_PATH = '/api/me/provider-keys';
const keyPath = (provider: string) => `${KEYS_PATH}/${encodeURIComponent(provider)}`;

export async function listRemoteProviderKeys(): Promise<RemoteProviderKey[] | null> {
  const reply = await portalJson(KEYS_PATH, 'GET');
  if (!isObject(reply)) return null;
  const list = reply.keys ?? reply.Keys;
  if (!Array.isArray(list)) return null;
  return list.filter(isObject).map(readRemoteProviderKey);
}

export async function addRemoteProviderKey(
  provider: string,
  key: string,
): Promise<RemoteProviderKey | null> {
  const reply = await portalJson(KEYS_PATH, 'POST', { provider, key });
  return isObject(reply) ? readRemoteProviderKey(reply) : null;
}

export async function updateRemoteProviderKey(
  provider: string,
  changes: { key?: string; active?: boolean },
): Promise<RemoteProviderKey | null> {
  const reply = await portalJson(keyPath(provider), 'PUT', changes);
  return isObject(reply) ? readRemoteProviderKey(reply) : null;
}

// True on any 2xx answer.
export async function deleteRemoteProviderKey(provider: string): Promise<boolean> {
  try {
    const result = await portalRequest(keyPath(provider), 'DELETE');
    return result !== null && result.status >= 200 && result.status <= 299;
  } catch {
    return false;
  }
}

export async function testRemoteProviderKey(provider: string): Promise<ProviderKeyTest | null> {
  let result: HttpResult | null;
  try {
    result = await portalRequest(`${keyPath(provider)}/test`, 'POST', {});
  } catch {
    return null;
  }
  if (result === null || result.status < 200 || result.status > 299) return null;
  const now = new Date().toISOString();
  let reply: unknown;
  try {
    reply = JSON.parse(result.body);
  } catch {
    const ok = result.status >= 200 && result.status <= 299;
    return { ok, status: result.status, message: ok ? 'OK' : `HTTP ${result.status}`, testedAt: now };
  }
  const r = isObject(reply) ? reply : {};
  return {
    ok: r.ok === true,
    status: typeof r.status === 'number' ? r.status : result.status,
    message: typeof r.message === 'string' ? r.message : '',
    testedAt: typeof r.testedAt === 'string' ? r.testedAt : now,
  };
}
