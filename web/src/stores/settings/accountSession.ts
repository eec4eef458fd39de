// The actions on the account and its session: who is signed in, the keys (kept in the credential
// store, never in the record), the balance figures and rates, and the session's state.
import { persistSecret } from '../../lib/auth/persistSecret';
import { keyPrefixOf } from '../../lib/providers/providerKeyEntry';
import {
  mergeWithPortal,
  mirrorAddedKey,
  mirrorRemovedKey,
  mirrorToggledKey,
  mirrorUpdatedKey,
} from '../../lib/providers/providerKeySync';
import {
  runInBackground,
  type AccountSessionActions,
  type GetSettings,
  type ProviderKey,
  type SetSettings,
} from './types';

export function accountSessionActions(set: SetSettings, get: GetSettings): AccountSessionActions {
  return {
    setAgentStatus: (isAgent, ownAgentCode, agentApplicationStatus) =>
      set({ isAgent, ownAgentCode, agentApplicationStatus }),
    setUserEmail: (userEmail) => set({ userEmail }),
    setUserName: (userName) => set({ userName }),
    setConnectedToOmbrix: (isConnectedToOmbrix) => set({ isConnectedToOmbrix }),
    setWelcomeBackPending: (welcomeBackPending) => set({ welcomeBackPending }),
    setTarvoApiKey: (tarvoApiKey) => {
      set({ tarvoApiKey });
      void persistSecret('TARVO_API_KEY', tarvoApiKey);
    },
    addProviderKey: (provider, key) => {
      const entry: ProviderKey = { provider, key, active: true, keyPrefix: keyPrefixOf(key) };
      set((s) => ({
        providerKeys: [...s.providerKeys.filter((k) => k.provider !== provider), entry],
      }));
      runInBackground(mirrorAddedKey(provider, key), 'addProviderKey');
    },
    removeProviderKey: (provider) => {
      set((s) => ({ providerKeys: s.providerKeys.filter((k) => k.provider !== provider) }));
      runInBackground(mirrorRemovedKey(provider), 'removeProviderKey');
    },
    updateProviderKey: (provider, key) => {
      const existing = get().providerKeys.find((k) => k.provider === provider);
      const active = existing?.active ?? true;
      set((s) => ({
        providerKeys: s.providerKeys.map((k) =>
          k.provider === provider ? { ...k, key, keyPrefix: keyPrefixOf(key) } : k,
        ),
      }));
      runInBackground(mirrorUpdatedKey(provider, key, active), 'updateProviderKey');
    },
    toggleProviderKeyActive: (provider) => {
      const existing = get().providerKeys.find((k) => k.provider === provider);
      if (!existing) return;
      const toggled = { ...existing, active: !existing.active };
      set((s) => ({
        providerKeys: s.providerKeys.map((k) => (k.provider === provider ? toggled : k)),
      }));
      runInBackground(mirrorToggledKey(toggled), 'toggleProviderKeyActive');
    },
    syncProviderKeysFromULVIR: async () => {
      let merged: ProviderKey[] | null;
      try {
        merged = await mergeWithPortal(get().providerKeys);
      } catch (error) {
        console.warn('[settingsStore] syncProviderKeysFromULVIR failed:', error);
        return false;
      }
      if (merged === null) return false;
      set({ providerKeys: merged });
      return true;
    },
    setCreditBalance: (creditBalance) => set({ creditBalance }),
    setBonusAndTotalAvailable: (bonusRemainingUsd, totalAvailableUsd) =>
      set({ bonusRemainingUsd, totalAvailableUsd }),
    setFirstPurchaseAt: (firstPurchaseAt) => set({ firstPurchaseAt }),
    setLowBalanceLevel: (lowBalanceLevel) => set({ lowBalanceLevel }),
    setLastToastedLowBalanceLevel: (lastToastedLowBalanceLevel) =>
      set({ lastToastedLowBalanceLevel }),
    setUsdToNokRate: (rate) => {
      if (typeof rate !== 'number' || !Number.isFinite(rate) || rate <= 0) {
        console.warn(`[settingsStore] setUsdToNokRate: ignoring invalid rate ${String(rate)}`);
        return;
      }
      set({ usdToNokRate: rate, usdToNokRateFetchedAt: new Date().toISOString() });
    },
    setUsdRates: (rates) => {
      const accepted: Record<string, number> = {};
      for (const [code, rate] of Object.entries(rates)) {
        if (typeof rate === 'number' && Number.isFinite(rate) && rate > 0) {
          accepted[code.toUpperCase()] = rate;
        }
      }
      if (Object.keys(accepted).length === 0) return;
      set((s) => ({ usdRates: { ...s.usdRates, ...accepted } }));
    },
    setEnterpriseDiscount: (pct, reason, setAt) =>
      set({
        enterpriseDiscountPct: pct,
        enterpriseDiscountReason: reason ?? null,
        enterpriseDiscountSetAt: setAt ?? null,
      }),
    setSessionWarning: (sessionWarning) => set({ sessionWarning }),
    setRateLimitInfo: (info) =>
      set({ rateLimitInfo: info === null ? null : { ...info, setAt: Date.now() } }),
    setUlvirReachable: (isUlvirReachable) => set({ isUlvirReachable }),
  };
}
