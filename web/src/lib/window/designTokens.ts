// Colours the portal may push to restyle the palette without a release. Each window keeps its own
// cache of the last good answer and applies the tokens to its own document; nothing here fails
// visibly: every failure keeps the current colours.
import { hostHttpRequest } from '../../shell/http';
import { getPortalOrigin } from '../portalAddress';

export interface DesignTokenCache {
  tokens: Record<string, unknown>;
  etag: string | null;
  fetchedAt: number;
}

const FOCUS_CHECK_INTERVAL_MS = 300_000;
const CACHE_MAX_AGE_MS = 900_000;
const TOKEN_NAME = /^tarvo(-[a-z0-9]+){1,3}$/;

let cache: DesignTokenCache | null = null;
let lastFocusCheck = 0;

// Forgets the cache and the focus throttle, as a page reload does.
export function resetDesignTokenCache(): void {
  cache = null;
  lastFocusCheck = 0;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// True when the browser's own colour parser accepts the text as a single colour value.
export function isCssColour(value: string): boolean {
  const probe = document.createElement('span').style;
  probe.setProperty('color', value);
  return probe.getPropertyValue('color') !== '';
}

export async function fetchDesignTokens(): Promise<DesignTokenCache | null> {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (cache?.etag) headers['If-None-Match'] = cache.etag;
  let result;
  try {
    result = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/design-tokens?app=tvq`,
      method: 'GET',
      headers,
      body: null,
    });
  } catch (error) {
    console.warn('[designTokens] fetch error:', error);
    return cache;
  }
  if (result.status === 304 && cache) return { ...cache, fetchedAt: Date.now() };
  if (result.status === 404) return cache;
  if (result.status !== 200) {
    console.warn(`[designTokens] /api/design-tokens returned ${result.status}`);
    return cache;
  }
  let tokens: unknown;
  try {
    const body: unknown = JSON.parse(result.body);
    tokens = isObject(body) && isObject(body.tokens) ? body.tokens : body;
  } catch (error) {
    console.warn('[designTokens] parse error:', error);
    return cache;
  }
  if (!isObject(tokens)) {
    console.warn('[designTokens] parse error:', 'not an object');
    return cache;
  }
  return { tokens, etag: result.headers.etag ?? null, fetchedAt: Date.now() };
}

// Sets "--color-<name>" on the document element for every well-named token whose value is a
// colour. A value that is not one (say, a declaration smuggled in after a colour) is ignored.
export function applyDesignTokens(tokens: Record<string, unknown>): void {
  const style = document.documentElement.style;
  for (const [name, value] of Object.entries(tokens)) {
    if (typeof value !== 'string' || value === '' || !TOKEN_NAME.test(name)) continue;
    if (!isCssColour(value)) continue;
    style.setProperty(`--color-${name}`, value);
  }
}

export async function bootstrapDesignTokens(): Promise<void> {
  try {
    const answer = await fetchDesignTokens();
    if (!answer) return;
    cache = answer;
    applyDesignTokens(answer.tokens);
  } catch (error) {
    console.warn('[designTokens] fetch error:', error);
  }
}

// Re-reads the tokens on window focus, at most every 5 minutes, and only when the cached answer is
// at least 15 minutes old. Answers a function that removes the listener.
export function installDesignTokensFocusSync(target: Window = window): () => void {
  const onFocus = () => {
    const now = Date.now();
    if (now - lastFocusCheck < FOCUS_CHECK_INTERVAL_MS) return;
    lastFocusCheck = now;
    if (!cache || now - cache.fetchedAt >= CACHE_MAX_AGE_MS) void bootstrapDesignTokens();
  };
  target.addEventListener('focus', onFocus);
  return () => target.removeEventListener('focus', onFocus);
}
