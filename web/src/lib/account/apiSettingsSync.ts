// The preferences and account figures that the portal keeps for the user: read from "/api/me"
// (at most once per 30 seconds of answered requests), and changes pushed back through the outbox.
import { isJsonObject, portalGet, type JsonObject } from './account';
import { getAccessToken } from '../auth/auth';
import { loadOutbox } from '../sync/outboxAccess';
import { getPortalOrigin } from '../portalAddress';
import type { Currency, Language, Theme } from './accountTypes';

export type ApiSettingsChange = { apiMode: 'tarvo-credits' | 'own-key' } | { useProxy: boolean };

const THROTTLE_MS = 30_000;

// When the last request was answered (epoch ms); none yet lets the first call of a window run.
let lastAnsweredAt: number | null = null;

// Forgets the last answer, as a new window starts.
export function resetApiSettingsClock(): void {
  lastAnsweredAt = null;
}

export function cultureToLanguage(culture: unknown): Language | null {
  if (culture === 'nb-NO' || culture === 'nb') return 'nb';
  if (culture === 'en-US' || culture === 'en') return 'en';
  return null;
}

export function languageToCulture(language: string): 'nb-NO' | 'en-US' {
  return language === 'nb' ? 'nb-NO' : 'en-US';
}

const CURRENCY_CODES = ['USD', 'NOK', 'SEK', 'DKK', 'EUR'] as const;

// The settings sync's reading: an unknown code means "auto"; a value that is not text, none.
export function currencyFromServer(value: unknown): Currency | null {
  if (value === undefined || value === null) return 'auto';
  if (typeof value !== 'string') return null;
  const code = value.toUpperCase();
  return (CURRENCY_CODES as readonly string[]).includes(code)
    ? (code.toLowerCase() as Currency)
    : 'auto';
}

function currencyToServer(currency: string): string {
  return currency === 'auto' ? 'AUTO' : currency.toUpperCase();
}

// Reads "/api/me": the portal's settings for the user, or null when there was no answer to take.
// Unless forced, nothing is read within 30 seconds of the last answered request.
export async function fetchApiSettings(force = false): Promise<JsonObject | null> {
  try {
    if (!force && lastAnsweredAt !== null && Date.now() - lastAnsweredAt < THROTTLE_MS) return null;
    const token = await getAccessToken();
    if (!token) return null;
    let reply;
    try {
      reply = await portalGet(`${getPortalOrigin()}/api/me`, token);
    } catch (error) {
      console.warn('[apiSettingsSync] /api/me network error:', error);
      return null;
    }
    lastAnsweredAt = Date.now();
    if (reply.status !== 200) {
      console.warn(`[apiSettingsSync] /api/me returned ${reply.status}`);
      return null;
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(reply.body);
    } catch {
      return null;
    }
    return isJsonObject(parsed) ? parsed : null;
  } catch (error) {
    console.warn('[apiSettingsSync] bootstrap failed:', error);
    return null;
  }
}

// --- pushes ---------------------------------------------------------------------------------

async function push(kind: string, endpoint: string, body: JsonObject): Promise<void> {
  try {
    if (!(await getAccessToken())) return;
    const { sendOrEnqueue } = await loadOutbox();
    await sendOrEnqueue({ endpoint, method: 'PUT', body, kind, dedupeKey: kind });
  } catch (error) {
    console.warn(`[apiSettingsSync] push of ${kind} failed:`, error);
  }
}

// {apiMode} and {useProxy} share one kind, so a queued change of either replaces the other.
export function pushApiSettings(change: ApiSettingsChange): Promise<void> {
  return push('api-settings', '/api/me/api-settings', { ...change });
}

export function pushTheme(theme: Theme): Promise<void> {
  return push('theme', '/api/me/theme', { theme });
}

export function pushLanguage(language: Language): Promise<void> {
  return push('language', '/api/me/culture', { culture: languageToCulture(language) });
}

export function pushCurrency(currency: Currency): Promise<void> {
  return push('currency', '/api/me/currency', { currency: currencyToServer(currency) });
}
