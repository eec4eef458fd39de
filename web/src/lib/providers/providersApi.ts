// The provider pages' portal calls: the allowed-models answer read in full (prices, limits,
// capabilities), cached for 30 seconds and grouped by provider, and the user's provider keys.
import { hostHttpRequest, type HttpResult } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getPortalOrigin } from '../portalAddress';

export type ProviderType = 'llm' | 'proxy' | 'aggregator';

export interface RichModel {
  id: string;
  provider_id: string;
  provider_name: string;
  provider_type: ProviderType | null;
  display_name: string;
  description: string;
  available_for_user: boolean;
  input_price_per_1k_usd: number;
  output_price_per_1k_usd: number;
  max_context_tokens: number;
  max_output_tokens: number;
  tier: string;
  supports_streaming: boolean;
  supports_vision: boolean;
  supports_tool_use: boolean;
  sort_order: number;
}

export interface RichAllowedModels {
  models: RichModel[];
  filtered_by: string;
  customer_type: 'api' | 'credit';
  use_proxy: boolean;
  app: string;
  count: number;
  fetched_at: string;
}

export interface ProviderGroup {
  provider_id: string;
  provider_name: string;
  type: ProviderType | null;
  models: RichModel[];
}

const RICH_TTL_MS = 30_000;

let cached: { value: RichAllowedModels; at: number } | null = null;

export function invalidateAllowedModelsRich(): void {
  cached = null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const camel = (snake: string) => snake.replace(/_([a-z0-9])/g, (_, c: string) => c.toUpperCase());

// A member by its snake_case name, else its camelCase form.
function member(e: Record<string, unknown>, snake: string): unknown {
  return e[snake] ?? e[camel(snake)];
}

const text = (v: unknown, fallback = '') => (typeof v === 'string' ? v : fallback);
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const bool = (v: unknown) => v === true;

export function toRichModel(e: Record<string, unknown>): RichModel | null {
  const id = text(member(e, 'id'));
  const providerId = text(member(e, 'provider_id'));
  if (id === '' || providerId === '') return null;
  const type = member(e, 'provider_type');
  const displayName = text(member(e, 'display_name'));
  return {
    id,
    provider_id: providerId,
    provider_name: text(member(e, 'provider_name')),
    provider_type: type === 'llm' || type === 'proxy' || type === 'aggregator' ? type : null,
    display_name: displayName === '' ? id : displayName,
    description: text(member(e, 'description')),
    available_for_user: member(e, 'available_for_user') !== false,
    input_price_per_1k_usd: num(member(e, 'input_price_per_1k_usd')),
    output_price_per_1k_usd: num(member(e, 'output_price_per_1k_usd')),
    max_context_tokens: num(member(e, 'max_context_tokens')),
    max_output_tokens: num(member(e, 'max_output_tokens')),
    tier: text(member(e, 'tier')),
    supports_streaming: bool(member(e, 'supports_streaming')),
    supports_vision: bool(member(e, 'supports_vision')),
    supports_tool_use: bool(member(e, 'supports_tool_use')),
    sort_order: num(member(e, 'sort_order')),
  };
}

export function parseRichAllowedModels(reply: unknown): RichAllowedModels {
  const r = isObject(reply) ? reply : {};
  const list = Array.isArray(r.models) ? r.models : [];
  const models = list
    .filter(isObject)
    .map(toRichModel)
    .filter((m): m is RichModel => m !== null);
  const useProxy = member(r, 'use_proxy');
  return {
    models,
    filtered_by: text(member(r, 'filtered_by')),
    customer_type: r.customer_type === 'api' ? 'api' : 'credit',
    use_proxy: typeof useProxy === 'boolean' ? useProxy : true,
    app: text(r.app, 'tvq') || 'tvq',
    count: models.length,
    fetched_at: typeof r.fetched_at === 'string' ? r.fetched_at : new Date().toISOString(),
  };
}

export async function fetchAllowedModelsRich(force = false): Promise<RichAllowedModels | null> {
  if (!force && cached && Date.now() - cached.at < RICH_TTL_MS) return cached.value;
  const token = await getAccessToken();
  if (!token) return null;
  let reply: unknown;
  try {
    const result = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/me/allowed-models?app=tvq`,
      method: 'GET',
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
      body: null,
    });
    if (result.status !== 200) return null;
    reply = JSON.parse(result.body);
  } catch (error) {
    console.warn('[providersApi] fetchAllowedModelsRich failed:', error);
    return null;
  }
  const value = parseRichAllowedModels(reply);
  cached = { value, at: Date.now() };
  return value;
}

// One group per provider in order of first appearance, each sorted by `sort_order` and name; the
// groups sorted by provider name.
export function groupByProvider(models: readonly RichModel[]): ProviderGroup[] {
  const groups = new Map<string, RichModel[]>();
  for (const m of models) {
    const group = groups.get(m.provider_id);
    if (group) group.push(m);
    else groups.set(m.provider_id, [m]);
  }
  const out: ProviderGroup[] = [];
  for (const [providerId, list] of groups) {
    out.push({
      provider_id: providerId,
      provider_name: list[0]?.provider_name || providerId,
      type: list.find((m) => m.provider_type !== null)?.provider_type ?? null,
      models: [...list].sort(
        (a, b) => a.sort_order - b.sort_order || a.display_name.localeCompare(b.display_name),
      ),
    });
  }
  return out.sort((a, b) => a.provider_name.localeCompare(b.provider_name));
}

// --- the user's provider keys at the portal -----------------------------------------------------
//
// The portal keeps every key (encrypted there) and tests it; its records never carry the key
// itself. A key leaves this window only in the body of an add or change, to the portal's own
// address over the host's HTTP command (no fallback to the web view's fetch).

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
