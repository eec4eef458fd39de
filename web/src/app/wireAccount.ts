// Puts the account services behind the hand-over points that the start-up chain, the application
// root, the settings store and the layout call.
import { fetchProfile, fetchTarvoKey, type UserProfile } from '../lib/account';
import { pushCurrency, pushLanguage, pushTheme } from '../lib/apiSettingsSync';
import { setAccountSync, type Profile } from '../lib/seams/accountSync';
import {
  bootstrapApiSettings,
  hydrateSecretsFromKeychain,
  installApiSettingsFocusSync,
} from '../stores/accountActions';

// The profile as the start-up chain adopts it: a preference the portal gave no usable value for
// is left out, so the chain leaves the store's value alone.
export function profileForStartup(user: UserProfile): Profile {
  const profile: Profile = {
    creditBalance: user.creditBalance,
    bonusRemainingUsd: user.bonusRemainingUsd,
    totalAvailableUsd: user.totalAvailableUsd,
    email: user.email,
    name: user.name,
    isAgent: user.isAgent,
    ownAgentCode: user.ownAgentCode,
    agentApplicationStatus: user.agentApplicationStatus,
    enterpriseDiscountPct: user.enterpriseDiscountPct,
    enterpriseDiscountReason: user.enterpriseDiscountReason,
    enterpriseDiscountSetAt: user.enterpriseDiscountSetAt,
    firstPurchaseAt: user.firstPurchaseAt,
    lowBalanceLevel: user.lowBalanceLevel,
  };
  if (user.usdToNokRate !== undefined) profile.usdToNokRate = user.usdToNokRate;
  if (user.preferredLanguage !== null) profile.preferredLanguage = user.preferredLanguage;
  if (user.preferredCurrency !== null) profile.preferredCurrency = user.preferredCurrency;
  return profile;
}

export function wireAccount(): void {
  setAccountSync({
    hydrateSecretsFromKeychain,
    fetchTarvoKey,
    fetchProfile: async () => {
      const user = await fetchProfile();
      return user === null ? null : profileForStartup(user);
    },
    bootstrapApiSettings: (force) => bootstrapApiSettings(force),
    installApiSettingsFocusSync: () => installApiSettingsFocusSync(),
    pushTheme,
    pushLanguage,
    pushCurrency,
  });
}
