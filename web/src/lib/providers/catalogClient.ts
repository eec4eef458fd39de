// The model catalogue the portal publishes without sign-in: providers, models, default models and
// categories. Each window keeps the last good answer in memory for 15 minutes and revalidates it
// by entity tag. Nothing here throws: every failure keeps the previous catalogue, and readers get
// empty lists or null while none was ever loaded.
import { httpRequest } from '../transport';
import { getAuthUrl } from '../portalAddress';

export interface CatalogProvider {
  id: string;
  display_name: string;
  // Base address without the "/v1" path.
  api_base_url: string;
  api_key_regex?: string | null;
  api_key_prefix?: string | null;
}

export interface CatalogModel {
  id: string;
  display_name: string;
  provider_id: string;
  input_price_per_1k_usd: number;
  output_price_per_1k_usd: number;
  is_deprecated: boolean;
  categories: string[];
  tier: string;
  max_context_tokens: number;
  max_output_tokens: number;
}

export interface CatalogCategory {
  code: string;
  display_name_en: string;
  display_name_nb: string;
}

export interface CatalogBootstrap {
  providers: CatalogProvider[];
  models: CatalogModel[];
  // Provider id to model id.
  defaults: Record<string, string>;
  categories?: CatalogCategory[];
}

export interface CatalogCache {
  data: CatalogBootstrap;
  etag: string | null;
  // Epoch milliseconds of the last successful check.
  fetchedAtMs: number;
}

export const CATALOG_TTL_MS = 900_000;
const APP_ID = 'tvq';

let cache: CatalogCache | null = null;

// Forgets the catalogue, as a page reload does.
export function resetCatalogCache(): void {
  cache = null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// `authUrl` with its final "/auth" (with or without a trailing "/") replaced by "/catalog/v1".
export function catalogBaseUrl(): string {
  return getAuthUrl().replace(/\/auth\/?$/, '/catalog/v1');
}

// The catalogue as sent, or the reason it cannot be used. List entries that are not objects are
// left out, so that no reader trips over them.
function readBootstrap(body: string): CatalogBootstrap {
  const value: unknown = JSON.parse(body);
  if (
    !isObject(value) ||
    !Array.isArray(value.providers) ||
    !Array.isArray(value.models) ||
    value.defaults === undefined ||
    value.defaults === null
  ) {
    throw new Error('bootstrap response missing required fields');
  }
  const objects = <T>(list: unknown): T[] =>
    Array.isArray(list) ? (list.filter(isObject) as unknown as T[]) : [];
  return {
    ...value,
    providers: objects<CatalogProvider>(value.providers),
    models: objects<CatalogModel>(value.models),
    defaults: (isObject(value.defaults) ? value.defaults : {}) as Record<string, string>,
    categories: objects<CatalogCategory>(value.categories),
  };
}

// One request to the portal; answers the entry that should become the cache (the cache as it then
// stands when the answer cannot be used), or null while there is none.
export async function fetchCatalogBootstrap(): Promise<CatalogCache | null> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  const current = cache;
  if (current?.etag) headers['If-None-Match'] = current.etag;
  let result;
  try {
    result = await httpRequest(`${catalogBaseUrl()}/bootstrap?app=${APP_ID}`, {
      method: 'GET',
      headers,
    });
  } catch (error) {
    console.warn('[catalog] bootstrap network error:', error);
    return cache;
  }
  if (result.status === 304 && current) return { ...current, fetchedAtMs: Date.now() };
  if (result.status !== 200) {
    console.warn(`[catalog] bootstrap returned ${result.status}, keeping cache`);
    return cache;
  }
  let data: CatalogBootstrap;
  try {
    data = readBootstrap(result.body);
  } catch (error) {
    console.warn('[catalog] bootstrap parse error, keeping cache:', error);
    return cache;
  }
  if (data.models.length === 0 && cache) {
    console.warn('[catalog] bootstrap returned empty models array, keeping cache');
    return { ...cache, fetchedAtMs: Date.now() };
  }
  return { data, etag: result.headers.etag ?? null, fetchedAtMs: Date.now() };
}

async function load(): Promise<CatalogBootstrap | null> {
  const entry = await fetchCatalogBootstrap();
  if (!entry) return null;
  cache = entry;
  return entry.data;
}

export async function getCatalog(): Promise<CatalogBootstrap | null> {
  if (cache && Date.now() - cache.fetchedAtMs < CATALOG_TTL_MS) return cache.data;
  return load();
}

// Asks the portal again whatever the cache's age. The previous catalogue (and its entity tag) is
// kept until a usable answer replaces it, so that a failed refresh does not leave the window
// without providers and models.
export async function refresh(): Promise<CatalogBootstrap | null> {
  return load();
}

export async function getProviders(): Promise<CatalogProvider[]> {
  return (await getCatalog())?.providers ?? [];
}

export async function getModels(): Promise<CatalogModel[]> {
  return (await getCatalog())?.models ?? [];
}

export async function getCategories(): Promise<CatalogCategory[]> {
  return (await getCatalog())?.categories ?? [];
}

export async function getDefaults(): Promise<Record<string, string>> {
  return (await getCatalog())?.defaults ?? {};
}

export async function getModel(modelId: string): Promise<CatalogModel | null> {
  return (await getModels()).find((m) => m.id === modelId) ?? null;
}

export async function getDefaultModelForProvider(providerId: string): Promise<string | null> {
  const value = (await getDefaults())[providerId];
  return typeof value === 'string' && value !== '' ? value : null;
}

const compiled = new Map<string, RegExp | null>();

function pattern(source: string): RegExp | null {
  if (!compiled.has(source)) {
    let re: RegExp | null = null;
    try {
      re = new RegExp(source);
    } catch {
      // A pattern that does not compile is skipped.
    }
    compiled.set(source, re);
  }
  return compiled.get(source) ?? null;
}

// The provider a key belongs to among the given providers: the first whose pattern matches, else
// the first whose prefix begins the key.
export function matchProvider(
  providers: readonly CatalogProvider[],
  apiKey: string,
): string | null {
  if (apiKey === '') return null;
  for (const p of providers) {
    if (typeof p.api_key_regex !== 'string' || p.api_key_regex === '') continue;
    if (pattern(p.api_key_regex)?.test(apiKey)) return p.id;
  }
  for (const p of providers) {
    if (typeof p.api_key_prefix === 'string' && p.api_key_prefix !== '') {
      if (apiKey.startsWith(p.api_key_prefix)) return p.id;
    }
  }
  return null;
}

export async function detectProviderFromCatalog(apiKey: string): Promise<string | null> {
  if (apiKey === '') return null;
  return matchProvider(await getProviders(), apiKey);
}
