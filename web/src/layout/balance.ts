// The title bar's balance: the colour rule of the chip and the refresh from the portal.
import { fireManualRefresh } from '../lib/refresh';
import { accountSync } from '../lib/seams/accountSync';
import { fetchExchangeRates } from '../lib/seams/exchangeRates';
import { useSettingsStore } from '../stores/settingsStore';

export type BalanceTone = 'danger' | 'warning' | 'success';

const isThreshold = (value: number | null): value is number =>
  value !== null && Number.isFinite(value);

// The amount is the total available when above 0, else the credit balance. A negative amount is
// owed money and is never shown as healthy, whatever thresholds are known.
export function balanceTone(
  creditBalance: number,
  totalAvailableUsd: number,
  lowBalanceCriticalUsd: number | null,
  lowBalanceWarnUsd: number | null,
): BalanceTone {
  const amount = totalAvailableUsd > 0 ? totalAvailableUsd : creditBalance;
  if (amount < 0) return 'danger';
  if (isThreshold(lowBalanceCriticalUsd) && amount < lowBalanceCriticalUsd) return 'danger';
  if (
    isThreshold(lowBalanceCriticalUsd) &&
    isThreshold(lowBalanceWarnUsd) &&
    amount >= lowBalanceCriticalUsd &&
    amount < lowBalanceWarnUsd
  ) {
    return 'warning';
  }
  return 'success';
}

export type BalanceRefreshOutcome = 'skipped' | 'refreshed' | 'noProfile' | 'failed';

// One refresh: the profile's balance figures go to the settings store and the window's pages are
// told to re-read theirs. Nothing happens while the user is not connected.
export async function refreshBalance(): Promise<BalanceRefreshOutcome> {
  const s = useSettingsStore.getState();
  if (!s.isConnectedToOmbrix) return 'skipped';
  let outcome: BalanceRefreshOutcome;
  try {
    const profile = await accountSync().fetchProfile();
    if (profile) {
      s.setCreditBalance(profile.creditBalance);
      s.setBonusAndTotalAvailable(
        profile.bonusRemainingUsd ?? 0,
        profile.totalAvailableUsd ?? profile.creditBalance,
      );
      s.setFirstPurchaseAt(profile.firstPurchaseAt ?? null);
      if (profile.usdToNokRate !== undefined) s.setUsdToNokRate(profile.usdToNokRate);
      else void fetchExchangeRates().catch(() => undefined);
      if (profile.email) s.setUserEmail(profile.email);
      if (profile.name) s.setUserName(profile.name);
      s.setEnterpriseDiscount(
        profile.enterpriseDiscountPct ?? null,
        profile.enterpriseDiscountReason ?? null,
        profile.enterpriseDiscountSetAt ?? null,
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
