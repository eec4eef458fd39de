// The preferences and account figures that the portal keeps for the user, in step with the
// settings store: read from "/api/me" at start and on window focus (at most once per 30 seconds of
// answered requests), and the store's changes pushed back through the outbox.
import { useSettingsStore, type ApiMode } from '../stores/settingsStore';
import {
  isFiniteNumber,
  isJsonObject,
  portalGet,
  readAgentApplicationStatus,
  readEnterpriseDiscount,
  type JsonObject,
} from './account';
import { invalidateAllowedModels } from './allowedModels';
import { getAccessToken } from './auth';
import { getPortalOrigin } from './portalAddress';
import type { Currency, Language, Theme } from './seams/accountTypes';
import type { ApiSettingsChange } from './seams/apiSettingsPush';
import { modelStartup } from './seams/modelStore';
import { outbox } from './seams/outbox';
import { invalidateAllowedModelsRich } from './providersApi';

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

const settings = () => useSettingsStore.getState();

function reloadModelsAfterApiModeChange(): void {
  void (async () => {
    invalidateAllowedModels();
    invalidateAllowedModelsRich();
    await modelStartup().loadAllowedModels();
    await modelStartup().loadModels();
  })().catch((error: unknown) =>
    console.warn('[apiSettingsSync] model-cache reload after apiMode change failed:', error),
  );
}

function adoptCredits(credits: JsonObject): void {
  const s = settings();
  const balance = credits.balance;
  if (isFiniteNumber(balance) && balance !== s.creditBalance) s.setCreditBalance(balance);
  const rate = credits.usdToNokRate;
  if (isFiniteNumber(rate) && rate > 0 && rate !== s.usdToNokRate) s.setUsdToNokRate(rate);
  const bonus = isFiniteNumber(credits.bonusRemainingUsd) ? credits.bonusRemainingUsd : 0;
  const total = isFiniteNumber(credits.totalAvailableUsd)
    ? credits.totalAvailableUsd
    : isFiniteNumber(balance)
      ? balance
      : 0;
  const now = settings();
  if (bonus !== now.bonusRemainingUsd || total !== now.totalAvailableUsd) {
    now.setBonusAndTotalAvailable(bonus, total);
  }
}

// Takes what the portal holds, changing only what differs from the store.
function adoptApiSettings(reply: JsonObject): void {
  const apiMode = reply.apiMode;
  if ((apiMode === 'tarvo-credits' || apiMode === 'own-key') && apiMode !== settings().apiMode) {
    settings().setApiMode(apiMode as ApiMode);
    reloadModelsAfterApiModeChange();
  }
  if (typeof reply.useProxy === 'boolean' && reply.useProxy !== settings().useProxy) {
    settings().setUseProxy(reply.useProxy);
  }
  const theme = reply.preferredTheme;
  if ((theme === 'dark' || theme === 'light') && theme !== settings().theme) {
    useSettingsStore.setState({ theme });
  }
  const language = cultureToLanguage(reply.preferredCulture);
  if (language !== null && language !== settings().language) settings().setLanguage(language);
  const currency = currencyFromServer(reply.preferredCurrency);
  if (currency !== null && currency !== settings().currency) settings().setCurrency(currency);

  const isAgent = reply.isAgent === true;
  const ownAgentCode =
    typeof reply.ownAgentCode === 'string' && reply.ownAgentCode !== '' ? reply.ownAgentCode : null;
  const status = readAgentApplicationStatus(reply.agentApplicationStatus);
  const s = settings();
  if (
    isAgent !== s.isAgent ||
    ownAgentCode !== s.ownAgentCode ||
    status !== s.agentApplicationStatus
  ) {
    s.setAgentStatus(isAgent, ownAgentCode, status);
  }

  if (isJsonObject(reply.credits)) adoptCredits(reply.credits);

  const discount = readEnterpriseDiscount(reply);
  const d = settings();
  if (
    discount.pct !== d.enterpriseDiscountPct ||
    discount.reason !== d.enterpriseDiscountReason ||
    discount.setAt !== d.enterpriseDiscountSetAt
  ) {
    d.setEnterpriseDiscount(discount.pct, discount.reason, discount.setAt);
  }

  const { email, name } = reply;
  if (typeof email === 'string' && email !== '' && email !== settings().userEmail) {
    settings().setUserEmail(email);
  }
  if (typeof name === 'string' && name !== '' && name !== settings().userName) {
    settings().setUserName(name);
  }
}

// Reads "/api/me" and adopts the server-side settings; unless forced, not within 30 seconds of the
// last answered request.
export async function bootstrapApiSettings(force = false): Promise<void> {
  try {
    if (!force && lastAnsweredAt !== null && Date.now() - lastAnsweredAt < THROTTLE_MS) return;
    const token = await getAccessToken();
    if (!token) return;
    let reply;
    try {
      reply = await portalGet(`${getPortalOrigin()}/api/me`, token);
    } catch (error) {
      console.warn('[apiSettingsSync] /api/me network error:', error);
      return;
    }
    lastAnsweredAt = Date.now();
    if (reply.status !== 200) {
      console.warn(`[apiSettingsSync] /api/me returned ${reply.status}`);
      return;
    }
    let parsed: unknown;
    try {
      parsed = JSON.parse(reply.body);
    } catch {
      return;
    }
    if (isJsonObject(parsed)) adoptApiSettings(parsed);
  } catch (error) {
    console.warn('[apiSettingsSync] bootstrap failed:', error);
  }
}

// Runs the sync (throttled) whenever the window gains focus; answers the function that stops it.
export function installApiSettingsFocusSync(target: Window = window): () => void {
  const onFocus = () => void bootstrapApiSettings(false);
  target.addEventListener('focus', onFocus);
  return () => target.removeEventListener('focus', onFocus);
}

// --- pushes ---------------------------------------------------------------------------------

async function push(kind: string, endpoint: string, body: JsonObject): Promise<void> {
  try {
    if (!(await getAccessToken())) return;
    await outbox().sendOrEnqueue({ endpoint, method: 'PUT', body, kind, dedupeKey: kind });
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
