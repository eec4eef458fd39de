// What each window does once when its page loads, before the routes show: the install locale, the
// model store and the outbox worker in the background, and the awaited account chain. Every step
// catches its own failure; the chain always ends.
import { fetchProfile, fetchTarvoKey, syncUserIdFromIdToken, type UserProfile } from '../lib/account/account';
import { isAuthenticated } from '../lib/auth/auth';
import { loadSetting } from '../lib/persistence/settings';
import { loadOutbox } from '../lib/sync/outboxAccess';
import { startSilentRenewTimer } from '../lib/auth/tokenRefresh';
import { getInstallLocale } from '../shell/locale';
import { fetchExchangeRates } from '../stores/billingActions';
import { bootstrapApiSettings, hydrateSecretsFromKeychain } from '../stores/accountActions';
import { loadModelStore } from '../stores/modelStoreLoad';
import { useSettingsStore } from '../stores/settingsStore';

const PROFILE_RETRY_WAITS_MS = [2000, 5000] as const;

const settings = () => useSettingsStore.getState();

// The installer's language, while the user has not connected yet; any failure is ignored.
export async function applyInstallLocale(): Promise<void> {
  if (settings().isConnectedToOmbrix) return;
  let locale: string | null;
  try {
    locale = await getInstallLocale();
  } catch {
    return;
  }
  if ((locale !== 'nb' && locale !== 'en') || settings().isConnectedToOmbrix) return;
  settings().setLanguage(locale);
  if (settings().currency === 'auto') settings().setCurrency(locale === 'nb' ? 'nok' : 'usd');
}

export function startModelStoreAndOutbox(): void {
  // The model store's module loads at once, beside the first screen's.
  void (async () => {
    const models = (await loadModelStore()).useModelStore.getState();
    await models.loadModels();
    await models.loadPreferences();
    await models.loadAllowedModels();
  })().catch((error: unknown) => console.error('[App] modelStore bootstrap failed:', error));
  // The worker's module loads at once; what the chat writes meanwhile waits in the outbox table.
  void (async () => (await loadOutbox()).startOutboxWorker())().catch((error: unknown) =>
    console.error('[App] outbox worker failed to start:', error),
  );
}

// A preference the portal gave no usable value for (null) leaves the store's value alone.
export function adoptProfile(profile: UserProfile): void {
  const s = settings();
  s.setCreditBalance(profile.creditBalance);
  if (profile.usdToNokRate !== undefined) s.setUsdToNokRate(profile.usdToNokRate);
  if (profile.email) s.setUserEmail(profile.email);
  if (profile.name) s.setUserName(profile.name);
  const language = profile.preferredLanguage;
  if ((language === 'en' || language === 'nb') && language !== settings().language) {
    s.setLanguage(language);
  }
  if (profile.preferredCurrency && profile.preferredCurrency !== settings().currency) {
    s.setCurrency(profile.preferredCurrency);
  }
  s.setAgentStatus(profile.isAgent, profile.ownAgentCode, profile.agentApplicationStatus);
  s.setEnterpriseDiscount(
    profile.enterpriseDiscountPct,
    profile.enterpriseDiscountReason,
    profile.enterpriseDiscountSetAt,
  );
  s.setFirstPurchaseAt(profile.firstPurchaseAt);
  s.setLowBalanceLevel(profile.lowBalanceLevel);
}

// One attempt: true when a profile arrived and was adopted.
async function profileAttempt(): Promise<boolean> {
  try {
    const profile = await fetchProfile();
    if (!profile) return false;
    adoptProfile(profile);
    return true;
  } catch {
    return false;
  }
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function retryProfileInBackground(): Promise<void> {
  for (const ms of PROFILE_RETRY_WAITS_MS) {
    await wait(ms);
    if (!(await isAuthenticated())) return;
    if (await profileAttempt()) return;
  }
}

async function signedInSteps(heldProxyKey: boolean): Promise<void> {
  startSilentRenewTimer();
  try {
    await syncUserIdFromIdToken();
  } catch {
    // The rows stay with the previous user id until the next start.
  }
  settings().setConnectedToOmbrix(true);
  settings().setWelcomeBackPending(true);
  if (!heldProxyKey) {
    try {
      const key = await fetchTarvoKey();
      if (key) settings().setTarvoApiKey(key);
    } catch {
      // Without a proxy key the chat asks for one later.
    }
  }
  try {
    await fetchExchangeRates();
  } catch {
    // The built-in rates stay.
  }
  if (!(await profileAttempt())) void retryProfileInBackground();
  void settings().syncProviderKeysFromULVIR();
  try {
    await bootstrapApiSettings(true);
  } catch (error) {
    console.warn('[App] apiSettings bootstrap skipped:', error);
  }
}

// The awaited account chain; resolves when it has ended, whatever failed in it.
export async function runAccountChain(): Promise<void> {
  try {
    await hydrateSecretsFromKeychain();
    const heldProxyKey = settings().tarvoApiKey !== '';
    if (heldProxyKey) settings().setConnectedToOmbrix(true);
    const email = await loadSetting('USER_EMAIL');
    if (email) settings().setUserEmail(email);
    if (await isAuthenticated()) {
      try {
        await signedInSteps(heldProxyKey);
      } catch (error) {
        console.warn('[App] auth bootstrap skipped:', error);
      }
    }
  } catch (error) {
    console.warn('[App] Startup sync skipped:', error);
  }
}
