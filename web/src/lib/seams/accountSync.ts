// Hand-over point for the account bootstrap with the portal: the keys from the credential store,
// the proxy key, the profile, the server-side API settings and the preference pushes. Until the
// account sync is wired in, nothing is read or sent; it registers itself with `setAccountSync`.
import type { AgentApplicationStatus, Currency, Language, LowBalanceLevel, Theme } from './accountTypes';

// The profile as the start-up chain adopts it; absent members were not in the portal's answer.
export interface Profile {
  creditBalance: number;
  // Unspent bonus credit (0 when absent) and balance plus bonus (the balance when absent), USD.
  bonusRemainingUsd?: number;
  totalAvailableUsd?: number;
  usdToNokRate?: number;
  email?: string;
  name?: string;
  preferredLanguage?: string;
  preferredCurrency?: Currency;
  isAgent?: boolean;
  ownAgentCode?: string | null;
  agentApplicationStatus?: AgentApplicationStatus;
  enterpriseDiscountPct?: number | null;
  enterpriseDiscountReason?: string | null;
  enterpriseDiscountSetAt?: string | null;
  firstPurchaseAt?: string | null;
  // Present only when the profile carries the field; null is a value.
  lowBalanceLevel?: LowBalanceLevel | null;
}

export interface AccountSync {
  // Puts the proxy key and the provider keys from the credential store into the settings store.
  hydrateSecretsFromKeychain(): Promise<void>;
  fetchTarvoKey(): Promise<string | null>;
  fetchProfile(): Promise<Profile | null>;
  bootstrapApiSettings(force: boolean): Promise<void>;
  // Answers a function that removes the focus listener.
  installApiSettingsFocusSync(): () => void;
  pushTheme(theme: Theme): Promise<void>;
  pushLanguage(language: Language): Promise<void>;
  pushCurrency(currency: Currency): Promise<void>;
}

const notWired: AccountSync = {
  hydrateSecretsFromKeychain: async () => {},
  fetchTarvoKey: async () => null,
  fetchProfile: async () => null,
  bootstrapApiSettings: async () => {},
  installApiSettingsFocusSync: () => () => {},
  pushTheme: async () => {},
  pushLanguage: async () => {},
  pushCurrency: async () => {},
};

let current: AccountSync = notWired;

export function setAccountSync(sync: Partial<AccountSync> | null): void {
  current = sync ? { ...notWired, ...sync } : notWired;
}

export function accountSync(): AccountSync {
  return current;
}
