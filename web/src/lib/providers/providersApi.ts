// The provider pages' portal calls: the allowed-models answer read in full (prices, limits,
// capabilities), cached for 30 seconds and grouped by provider, and (from providerKeysApi) the
// user's provider keys.
import { hostHttpRequest } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getPortalOrigin } from '../portalAddress';
import { freshAllowedModelsRich, keepAllowedModelsRich } from './richModelsCache';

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

export { invalidateAllowedModelsRich } from './richModelsCache';
export {
  addRemoteProviderKey,
  deleteRemoteProviderKey,
  listRemoteProviderKeys,
  portalRequest,
  readRemoteProviderKey,
  testRemoteProviderKey,
  updateRemoteProviderKey,
  type ProviderKeyTest,
  type RemoteProviderKey,
} from './providerKeysApi';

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
  const fresh = force ? null : freshAllowedModelsRich<RichAllowedModels>();
  if (fresh) return fresh;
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
  keepAllowedModelsRich(value);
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
