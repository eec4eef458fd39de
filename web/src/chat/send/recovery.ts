// The background repairs after the proxy refused a message with 401: a new proxy key from the
// portal when the key itself was refused, or a token renewal when the session was. Neither blocks
// the input; their outcome is a text on screen. The console notes name the steps and whether a
// key came back, never any part of a key.
import { fetchTarvoKey } from '../../lib/account/account';
import { refreshTokens } from '../../lib/auth/tokenRefresh';
import { deleteCredential } from '../../lib/auth/credentials';
import { useSettingsStore } from '../../stores/settingsStore';

export type ProxyKeyOutcome =
  | 'chat.tarvoKeyFetchFailed'
  | 'chat.tarvoKeySameAsOld'
  | 'chat.tarvoKeyRefreshedRetry';

// Drops the refused key, asks the portal for the user's key and keeps a different one. Rejects
// when a step fails.
export async function recoverProxyKey(): Promise<ProxyKeyOutcome> {
  const settings = useSettingsStore.getState();
  const old = settings.tarvoApiKey;
  console.info('[InputBar] TARVO key rejected: clearing the stored key and fetching a new one');
  await deleteCredential('TARVO_API_KEY');
  settings.setTarvoApiKey('');
  const fresh = await fetchTarvoKey();
  if (!fresh) {
    console.info('[InputBar] TARVO auto-recovery: no key came back');
    return 'chat.tarvoKeyFetchFailed';
  }
  if (fresh === old) {
    console.info('[InputBar] TARVO auto-recovery: the portal returned the same key');
    return 'chat.tarvoKeySameAsOld';
  }
  useSettingsStore.getState().setTarvoApiKey(fresh);
  console.info('[InputBar] TARVO auto-recovery: a new key was stored');
  return 'chat.tarvoKeyRefreshedRetry';
}

// The recovery in the background; `onOutcome` receives the outcome, or the fetch-failed text
// when the recovery itself failed (logged under `failureLog`).
export function startProxyKeyRecovery(
  onOutcome: (outcome: ProxyKeyOutcome) => void,
  failureLog: string,
  reportFailure = true,
): void {
  void recoverProxyKey().then(onOutcome, (error: unknown) => {
    console.warn(failureLog, errorText(error));
    if (reportFailure) onOutcome('chat.tarvoKeyFetchFailed');
  });
}

// A token renewal in the background; a failure raises the session warning.
export function startSessionRenewal(failureLog: string): void {
  void refreshTokens().catch((error: unknown) => {
    console.warn(failureLog, errorText(error));
    useSettingsStore.getState().setSessionWarning(true);
  });
}

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
