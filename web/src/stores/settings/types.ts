// The settings store's state and actions, in three groups: the user's preferences, the account
// and its session, and the window's UI flags.
import type { ModelFilter } from '../../lib/providers/modelFilter';
import type { ProviderKey } from '../../lib/providers/providerKeyEntry';

export type { ModelFilter, ProviderKey };

export type Theme = 'dark' | 'light';
export type Language = 'en' | 'nb';
export type Currency = 'auto' | 'usd' | 'nok' | 'sek' | 'dkk' | 'eur';
export type SyncFrequency = 'live' | 'hourly' | 'daily' | 'manual';
export type ApiMode = 'tarvo-credits' | 'own-key';
export type LowBalanceLevel = 'ok' | 'warn' | 'critical' | 'empty';
export type BuyCreditsReason = 'userInitiated' | 'lowBalance';
export type AgentApplicationStatus = 'none' | 'pending' | 'approved' | 'rejected';
export type SidebarGroup = 'tools' | 'economy' | 'reportsLogs';

export interface RateLimitInfo {
  retryAfterSec: number;
  limit?: number;
  // Epoch milliseconds at which the limit was recorded.
  setAt: number;
}

// What the user chose; all of it persists but the language.
export interface PreferencesState {
  theme: Theme;
  language: Language;
  currency: Currency;
  welcomeCompleted: boolean;
  syncFrequency: SyncFrequency;
  apiMode: ApiMode;
  useProxy: boolean;
  skippedUpdateVersion: string | null;
  demoMode: boolean;
  showSavingsBox: boolean;
  modelFilter: ModelFilter;
  tarvoEndpoint: string;
  authUrl: string;
}

// Who is signed in, with the account's figures and the session's state.
export interface AccountSessionState {
  userEmail: string;
  userName: string;
  isConnectedToOmbrix: boolean;
  welcomeBackPending: boolean;
  tarvoApiKey: string;
  providerKeys: ProviderKey[];
  creditBalance: number;
  bonusRemainingUsd: number;
  firstPurchaseAt: string | null;
  totalAvailableUsd: number;
  lowBalanceLevel: LowBalanceLevel | null;
  lastToastedLowBalanceLevel: LowBalanceLevel | null;
  usdToNokRate: number;
  usdToNokRateFetchedAt: string | null;
  usdRates: Record<string, number>;
  enterpriseDiscountPct: number | null;
  enterpriseDiscountReason: string | null;
  enterpriseDiscountSetAt: string | null;
  sessionWarning: boolean;
  rateLimitInfo: RateLimitInfo | null;
  isUlvirReachable: boolean;
  isAgent: boolean;
  ownAgentCode: string | null;
  agentApplicationStatus: AgentApplicationStatus;
}

// The window's dialogs and the sidebar's folding.
export interface UiFlagsState {
  showBuyCreditsModal: boolean;
  buyCreditsReason: BuyCreditsReason | null;
  showLogoutConfirm: boolean;
  sidebarCollapsed: boolean;
  sidebarGroupCollapsed: Partial<Record<string, boolean>>;
}

export type SettingsState = PreferencesState & AccountSessionState & UiFlagsState;

export interface PreferenceActions {
  toggleTheme(): void;
  setLanguage(language: Language): void;
  setCurrency(currency: Currency): void;
  setWelcomeCompleted(completed: boolean): void;
  setSyncFrequency(frequency: SyncFrequency): void;
  setApiMode(mode: ApiMode): void;
  setUseProxy(useProxy: boolean): void;
  setSkippedUpdateVersion(version: string | null): void;
  setDemoMode(demo: boolean): void;
  setShowSavingsBox(show: boolean): void;
  setModelFilter(filter: ModelFilter): void;
  setTarvoEndpoint(endpoint: string): void;
  setAuthUrl(url: string): void;
}

export interface AccountSessionActions {
  setAgentStatus(
    isAgent: boolean,
    ownAgentCode: string | null,
    status: AgentApplicationStatus,
  ): void;
  setUserEmail(email: string): void;
  setUserName(name: string): void;
  setConnectedToOmbrix(connected: boolean): void;
  setWelcomeBackPending(pending: boolean): void;
  setTarvoApiKey(key: string): void;
  addProviderKey(provider: string, key: string): void;
  removeProviderKey(provider: string): void;
  updateProviderKey(provider: string, key: string): void;
  toggleProviderKeyActive(provider: string): void;
  syncProviderKeysFromULVIR(): Promise<boolean>;
  setCreditBalance(balance: number): void;
  setBonusAndTotalAvailable(bonus: number, total: number): void;
  setFirstPurchaseAt(at: string | null): void;
  setLowBalanceLevel(level: LowBalanceLevel | null): void;
  setLastToastedLowBalanceLevel(level: LowBalanceLevel | null): void;
  setUsdToNokRate(rate: number): void;
  setUsdRates(rates: Record<string, number>): void;
  setEnterpriseDiscount(pct: number | null, reason?: string | null, setAt?: string | null): void;
  setSessionWarning(warning: boolean): void;
  setRateLimitInfo(info: { retryAfterSec: number; limit?: number; setAt?: number } | null): void;
  setUlvirReachable(reachable: boolean): void;
}

export interface UiFlagActions {
  setShowBuyCreditsModal(show: boolean, reason?: BuyCreditsReason): void;
  setShowLogoutConfirm(show: boolean): void;
  toggleSidebar(): void;
  setSidebarCollapsed(collapsed: boolean): void;
  toggleSidebarGroup(group: string): void;
  setAllSidebarGroupsCollapsed(collapsed: boolean): void;
}

export type SettingsActions = PreferenceActions & AccountSessionActions & UiFlagActions;

export type SettingsStore = SettingsState & SettingsActions;

export type SetSettings = (
  change: Partial<SettingsState> | ((state: SettingsStore) => Partial<SettingsState>),
) => void;
export type GetSettings = () => SettingsStore;

export function runInBackground(work: Promise<unknown>, what: string): void {
  work.catch((error: unknown) => console.warn(`[settingsStore] ${what} failed:`, error));
}
