// The account actions that take what the portal and the credential store hold into the settings
// store, and open portal pages as the store's user sees them.
import {
  isFiniteNumber,
  isJsonObject,
  readAgentApplicationStatus,
  readEnterpriseDiscount,
  readSecretsFromKeychain,
  type JsonObject,
} from '../lib/account/account';
import { invalidateAllowedModels } from '../lib/providers/allowedModels';
import { cultureToLanguage, currencyFromServer, fetchApiSettings } from '../lib/account/apiSettingsSync';
import { openOmbrixUserLink as openUserLink, openPortalLink as openLink, type PortalViewer } from '../lib/browser/portalLinks';
import { invalidateAllowedModelsRich } from '../lib/providers/richModelsCache';
import { loadModelStore } from './modelStoreLoad';
import { useSettingsStore, type ApiMode } from './settingsStore';

// The proxy key and the two provider keys from the credential store into the settings store, in
// one change.
export async function hydrateSecretsFromKeychain(): Promise<void> {
  const secrets = await readSecretsFromKeychain();
  if (secrets !== null) useSettingsStore.setState(secrets);
}

function viewer(): PortalViewer {
  const { language, theme, userEmail } = useSettingsStore.getState();
  return { language, theme, email: userEmail };
}

// Hands an absolute https address or a portal path to the system's handler.
export function openPortalLink(target: string): Promise<void> {
  return openLink(target, viewer());
}

// Opens a portal page as the app's signed-in user.
export function openOmbrixUserLink(path: string): Promise<void> {
  return openUserLink(path, viewer());
}

const settings = () => useSettingsStore.getState();

function reloadModelsAfterApiModeChange(): void {
  void (async () => {
    invalidateAllowedModels();
    invalidateAllowedModelsRich();
    const { useModelStore } = await loadModelStore();
    await useModelStore.getState().loadAllowedModels();
    await useModelStore.getState().loadModels();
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
  const reply = await fetchApiSettings(force);
  if (reply !== null) adoptApiSettings(reply);
}

// Runs the sync (throttled) whenever the window gains focus; answers the function that stops it.
export function installApiSettingsFocusSync(target: Window = window): () => void {
  const onFocus = () => void bootstrapApiSettings(false);
  target.addEventListener('focus', onFocus);
  return () => target.removeEventListener('focus', onFocus);
}
