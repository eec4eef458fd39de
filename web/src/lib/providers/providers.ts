// The providers a key or an address belongs to: the maker's proxy and its request headers, and the
// provider of an API key as the catalogue's key prefixes tell it, with its base address.
import { getAccessToken } from '../auth/auth';
import { getCatalog, matchProvider } from './catalogClient';

export const PROXY_PROVIDER = 'tarvo';
export const ANTHROPIC_PROVIDER = 'anthropic';
const OPENAI_PROVIDER = 'openai';
// The OpenAI API's default base address: https and the OpenAI API host, without a path.
export const OPENAI_DEFAULT_BASE_URL = 'https://api.openai.com';

// The proxy's authentication: the proxy key with the user's access token, or, signed out, the
// proxy key alone as bearer.
export async function buildTarvoProxyHeaders(proxyKey: string): Promise<Record<string, string>> {
  const token = await getAccessToken();
  if (token) {
    return { 'X-Tarvo-Key': proxyKey, Authorization: `Bearer ${token}`, 'X-Client-Id': 'tvq' };
  }
  console.warn(
    '[api] buildTarvoProxyHeaders: no OIDC token, falling back to legacy single-key auth',
  );
  return { Authorization: `Bearer ${proxyKey}` };
}

// Recent answers of `detectProvider`, oldest first; keys that matched no provider are remembered
// too. Keys are held only in this window's memory.
const DETECTION_CACHE_LIMIT = 50;
const detections = new Map<string, string | null>();

// Forgets every detection, as a page reload does.
export function resetProviderDetection(): void {
  detections.clear();
}

export async function detectProvider(apiKey: string): Promise<string | null> {
  if (apiKey === '') return null;
  if (detections.has(apiKey)) {
    const known = detections.get(apiKey) ?? null;
    detections.delete(apiKey);
    detections.set(apiKey, known);
    return known;
  }
  const catalog = await getCatalog();
  const provider = catalog ? matchProvider(catalog.providers, apiKey) : null;
  if (provider === null) {
    console.warn(
      '[api] detectProvider: unknown key prefix, no match in catalog. Set provider manually in Settings → Providers.',
    );
  }
  // Without a catalogue nothing was decided: the key is looked at again once one is loaded.
  if (!catalog) return null;
  if (detections.size >= DETECTION_CACHE_LIMIT) {
    const oldest = detections.keys().next();
    if (!oldest.done) detections.delete(oldest.value);
  }
  detections.set(apiKey, provider);
  return provider;
}

export async function getProviderBaseURL(providerId: string): Promise<string | null> {
  const catalog = await getCatalog();
  const base = catalog?.providers.find((p) => p.id === providerId)?.api_base_url;
  return typeof base === 'string' && base !== '' ? base : null;
}

const proxyHost = __TVQ_BUILD__.proxyHost.toLowerCase();

function parseUrl(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

// The maker's proxy: an https address whose host is the build's proxy host, compared on the parsed
// address (never as a substring of the text), so the access token goes nowhere else.
export function isProxyUrl(text: string): boolean {
  const url = parseUrl(text);
  return url !== null && url.protocol === 'https:' && url.hostname === proxyHost;
}

export function sameOrigin(a: string, b: string | null): boolean {
  if (b === null) return false;
  const x = parseUrl(a);
  const y = parseUrl(b);
  return x !== null && y !== null && x.origin !== 'null' && x.origin === y.origin;
}

// The provider's own base address: its catalogue entry (for OpenAI, the default address when the
// catalogue has none).
export async function ownBaseUrl(provider: string): Promise<string | null> {
  const base = await getProviderBaseURL(provider);
  if (base === null && provider === OPENAI_PROVIDER) return OPENAI_DEFAULT_BASE_URL;
  return base;
}
