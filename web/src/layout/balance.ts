// The title bar's balance refresh from the portal.
import { fetchProfile } from '../lib/account/account';
import { fireManualRefresh } from '../lib/window/refresh';
import { fetchExchangeRates } from '../stores/billingActions';
import { useSettingsStore } from '../stores/settingsStore';

export type BalanceRefreshOutcome = 'skipped' | 'refreshed' | 'noProfile' | 'failed';

// One refresh: the profile's balance figures go to the settings store and the window's pages are
// told to re-read theirs. Nothing happens while the user is not connected.
export async function refreshBalance(): Promise<BalanceRefreshOutcome> {
  const s = useSettingsStore.getState();
  if (!s.isConnectedToOmbrix) return 'skipped';
  let outcome: BalanceRefreshOutcome;
  try {
    const profile = await fetchProfile();
    if (profile) {
      s.setCreditBalance(profile.creditBalance);
      s.setBonusAndTotalAvailable(profile.bonusRemainingUsd, profile.totalAvailableUsd);
      s.setFirstPurchaseAt(profile.firstPurchaseAt);
      if (profile.usdToNokRate !== undefined) s.setUsdToNokRate(profile.usdToNokRate);
      else void fetchExchangeRates().catch(() => undefined);
      if (profile.email) s.setUserEmail(profile.email);
      if (profile.name) s.setUserName(profile.name);
      s.setEnterpriseDiscount(
        profile.enterpriseDiscountPct,
        profile.enterpriseDiscountReason,
        profile.enterpriseDiscountSetAt,
      );
      outcome = 'refreshed';
    } else {
      outcome = 'noProfile';
    }
  } catch (error) {
    console.warn('[TitleBar] balance refresh failed:', error);
    return 'failed';
  }
  fireManualRefresh();
  return outcome;
}
