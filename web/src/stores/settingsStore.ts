// The window's store of user settings and account state. Most fields persist in local storage
// under "tvq-settings"; secrets, live balance figures, the language and transient flags live in
// memory only. Each window holds its own copy; a change stored by the other window is read back
// on the "storage" event.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { setSyncConnected } from '../lib/aiSync';
import { pushApiSettings } from '../lib/apiSettingsSync';
import { persistSecret } from '../lib/persistSecret';
import {
  DEFAULT_AUTH_URL,
  DEFAULT_TARVO_ENDPOINT,
  getPortalBaseUrl,
  getPortalOrigin,
  isApprovedMakerUrl,
  setAuthUrlSource,
} from '../lib/portalAddress';
import { onSessionEvent } from '../lib/sessionEvents';
import { providerKeyEffects, type ProviderKey } from '../lib/seams/providerKeys';

export { getPortalBaseUrl, getPortalOrigin };
export type { ProviderKey };

export type Theme = 'dark' | 'light';
export type Language = 'en' | 'nb';
export type Currency = 'auto' | 'usd' | 'nok' | 'sek' | 'dkk' | 'eur';
export type SyncFrequency = 'live' | 'hourly' | 'daily' | 'manual';
export type ApiMode = 'tarvo-credits' | 'own-key';
export type LowBalanceLevel = 'ok' | 'warn' | 'critical' | 'empty';
export type BuyCreditsReason = 'userInitiated' | 'lowBalance';
export type ModelFilter = 'active' | 'all' | 'disabled';
export type AgentApplicationStatus = 'none' | 'pending' | 'approved' | 'rejected';
export type SidebarGroup = 'tools' | 'economy' | 'reportsLogs';

export interface RateLimitInfo {
  retryAfterSec: number;
  limit?: number;
  // Epoch milliseconds at which the limit was recorded.
  setAt: number;
}

export interface SettingsState {
  theme: Theme;
  language: Language;
  currency: Currency;
  userEmail: string;
  userName: string;
  isConnectedToOmbrix: boolean;
  welcomeBackPending: boolean;
  welcomeCompleted: boolean;
  syncFrequency: SyncFrequency;
  apiMode: ApiMode;
  useProxy: boolean;
  tarvoApiKey: string;
  providerKeys: ProviderKey[];
  creditBalance: number;
  bonusRemainingUsd: number;
  firstPurchaseAt: string | null;
  totalAvailableUsd: number;
  lowBalanceLevel: LowBalanceLevel | null;
  lastToastedLowBalanceLevel: LowBalanceLevel | null;
  skippedUpdateVersion: string | null;
  usdToNokRate: number;
  usdToNokRateFetchedAt: string | null;
  usdRates: Record<string, number>;
  enterpriseDiscountPct: number | null;
  enterpriseDiscountReason: string | null;
  enterpriseDiscountSetAt: string | null;
  showBuyCreditsModal: boolean;
  buyCreditsReason: BuyCreditsReason | null;
  showLogoutConfirm: boolean;
  sessionWarning: boolean;
  rateLimitInfo: RateLimitInfo | null;
  isUlvirReachable: boolean;
  demoMode: boolean;
  sidebarCollapsed: boolean;
  sidebarGroupCollapsed: Partial<Record<string, boolean>>;
  showSavingsBox: boolean;
  modelFilter: ModelFilter;
  tarvoEndpoint: string;
  authUrl: string;
  isAgent: boolean;
  ownAgentCode: string | null;
  agentApplicationStatus: AgentApplicationStatus;
}

export interface SettingsActions {
  toggleTheme(): void;
  setLanguage(language: Language): void;
  setCurrency(currency: Currency): void;
  setAgentStatus(
    isAgent: boolean,
    ownAgentCode: string | null,
    status: AgentApplicationStatus,
  ): void;
  setUserEmail(email: string): void;
  setUserName(name: string): void;
  setConnectedToOmbrix(connected: boolean): void;
  setWelcomeBackPending(pending: boolean): void;
  setWelcomeCompleted(completed: boolean): void;
  setSyncFrequency(frequency: SyncFrequency): void;
  setApiMode(mode: ApiMode): void;
  setUseProxy(useProxy: boolean): void;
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
  setSkippedUpdateVersion(version: string | null): void;
  setUsdToNokRate(rate: number): void;
  setUsdRates(rates: Record<string, number>): void;
  setEnterpriseDiscount(pct: number | null, reason?: string | null, setAt?: string | null): void;
  setShowBuyCreditsModal(show: boolean, reason?: BuyCreditsReason): void;
  setShowLogoutConfirm(show: boolean): void;
  setSessionWarning(warning: boolean): void;
  setRateLimitInfo(info: { retryAfterSec: number; limit?: number; setAt?: number } | null): void;
  setUlvirReachable(reachable: boolean): void;
  setDemoMode(demo: boolean): void;
  toggleSidebar(): void;
  setSidebarCollapsed(collapsed: boolean): void;
  toggleSidebarGroup(group: string): void;
  setAllSidebarGroupsCollapsed(collapsed: boolean): void;
  setShowSavingsBox(show: boolean): void;
  setModelFilter(filter: ModelFilter): void;
  setTarvoEndpoint(endpoint: string): void;
  setAuthUrl(url: string): void;
}

export type SettingsStore = SettingsState & SettingsActions;

export const SETTINGS_STORAGE_KEY = 'tvq-settings';
export const SETTINGS_VERSION = 5;

export const DEFAULT_SETTINGS: Readonly<SettingsState> = {
  theme: 'dark',
  language: 'en',
  currency: 'auto',
  userEmail: '',
  userName: '',
  isConnectedToOmbrix: false,
  welcomeBackPending: false,
  welcomeCompleted: false,
  syncFrequency: 'live',
  apiMode: 'tarvo-credits',
  useProxy: true,
  tarvoApiKey: '',
  providerKeys: [],
  creditBalance: 0,
  bonusRemainingUsd: 0,
  firstPurchaseAt: null,
  totalAvailableUsd: 0,
  lowBalanceLevel: null,
  lastToastedLowBalanceLevel: null,
  skippedUpdateVersion: null,
  usdToNokRate: 9.25,
  usdToNokRateFetchedAt: null,
  usdRates: { NOK: 9.25, SEK: 9.7, DKK: 6.55, EUR: 0.88 },
  enterpriseDiscountPct: null,
  enterpriseDiscountReason: null,
  enterpriseDiscountSetAt: null,
  showBuyCreditsModal: false,
  buyCreditsReason: null,
  showLogoutConfirm: false,
  sessionWarning: false,
  rateLimitInfo: null,
  isUlvirReachable: true,
  demoMode: false,
  sidebarCollapsed: false,
  sidebarGroupCollapsed: {},
  showSavingsBox: true,
  modelFilter: 'active',
  tarvoEndpoint: DEFAULT_TARVO_ENDPOINT,
  authUrl: DEFAULT_AUTH_URL,
  isAgent: false,
  ownAgentCode: null,
  agentApplicationStatus: 'none',
};

// Fields kept in memory only: never written to "tvq-settings", never taken from it.
const IN_MEMORY_FIELDS = [
  'tarvoApiKey',
  'providerKeys',
  'showBuyCreditsModal',
  'showLogoutConfirm',
  'sessionWarning',
  'creditBalance',
  'bonusRemainingUsd',
  'totalAvailableUsd',
  'welcomeBackPending',
  'isUlvirReachable',
  'language',
] as const satisfies readonly (keyof SettingsState)[];

type InMemoryField = (typeof IN_MEMORY_FIELDS)[number];
export type PersistedSettings = Omit<SettingsState, InMemoryField>;

// The persisted fields in declaration order; the record is written in this order.
const PERSISTED_FIELDS = (Object.keys(DEFAULT_SETTINGS) as (keyof SettingsState)[]).filter(
  (field): field is keyof PersistedSettings =>
    !(IN_MEMORY_FIELDS as readonly string[]).includes(field),
);

// The record's `state`: the persisted fields, in declaration order.
function partialize(state: SettingsStore): Record<string, unknown> {
  const record: Record<string, unknown> = {};
  for (const field of PERSISTED_FIELDS) record[field] = state[field];
  return record;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Brings a stored state of an older record version to version 5.
export function migrateSettings(persisted: unknown, version: number): Record<string, unknown> {
  if (!isPlainObject(persisted)) {
    console.warn('[settingsStore] migrate: persisted state is not an object, resetting');
    return {};
  }
  try {
    const state: Record<string, unknown> = { ...persisted };
    if (version < 3) {
      // Older records held the secrets themselves.
      delete state.tarvoApiKey;
      delete state.providerKeys;
      state.apiMode ??= 'tarvo-credits';
      state.useProxy ??= true;
      state.tarvoEndpoint ??= DEFAULT_TARVO_ENDPOINT;
    }
    if (version < 4) delete state.language;
    if (version < 5) delete state.language;
    return state;
  } catch (error) {
    console.warn('[settingsStore] migrate failed, resetting to defaults:', error);
    return {};
  }
}

// Shallow merge of a stored state over the current one. Only persisted fields are taken (the
// in-memory fields and the actions keep their values), and a stored service address is used only
// when it is an https address on one of the maker's hosts: a stale or altered record must not send
// tokens anywhere else.
function mergeSettings(persisted: unknown, current: SettingsStore): SettingsStore {
  if (!isPlainObject(persisted)) return current;
  const next: Record<string, unknown> = { ...current };
  for (const field of PERSISTED_FIELDS) {
    if (Object.hasOwn(persisted, field)) next[field] = persisted[field];
  }
  if (!isApprovedMakerUrl(next.authUrl)) next.authUrl = DEFAULT_AUTH_URL;
  if (!isApprovedMakerUrl(next.tarvoEndpoint)) next.tarvoEndpoint = DEFAULT_TARVO_ENDPOINT;
  return next as unknown as SettingsStore;
}

function keyPrefixOf(key: string): string {
  return `${key.slice(0, 8)}…`;
}

function runInBackground(work: Promise<unknown>, what: string): void {
  work.catch((error: unknown) => console.warn(`[settingsStore] ${what} failed:`, error));
}

const SIDEBAR_GROUPS: readonly SidebarGroup[] = ['tools', 'economy', 'reportsLogs'];

export const useSettingsStore = create<SettingsStore>()(
  persist(
    (set, get) => ({
      ...DEFAULT_SETTINGS,

      toggleTheme: () => set((s) => ({ theme: s.theme === 'dark' ? 'light' : 'dark' })),
      setLanguage: (language) => set({ language }),
      setCurrency: (currency) => set({ currency }),
      setAgentStatus: (isAgent, ownAgentCode, agentApplicationStatus) =>
        set({ isAgent, ownAgentCode, agentApplicationStatus }),
      setUserEmail: (userEmail) => set({ userEmail }),
      setUserName: (userName) => set({ userName }),
      setConnectedToOmbrix: (isConnectedToOmbrix) => set({ isConnectedToOmbrix }),
      setWelcomeBackPending: (welcomeBackPending) => set({ welcomeBackPending }),
      setWelcomeCompleted: (welcomeCompleted) => set({ welcomeCompleted }),
      setSyncFrequency: (syncFrequency) => set({ syncFrequency }),

      setApiMode: (apiMode) => {
        set({ apiMode });
        runInBackground(pushApiSettings({ apiMode }), 'pushApiSettings');
      },
      setUseProxy: (useProxy) => {
        set({ useProxy });
        runInBackground(pushApiSettings({ useProxy }), 'pushApiSettings');
      },
      setTarvoApiKey: (tarvoApiKey) => {
        set({ tarvoApiKey });
        void persistSecret('TARVO_API_KEY', tarvoApiKey);
      },

      addProviderKey: (provider, key) => {
        const entry: ProviderKey = { provider, key, active: true, keyPrefix: keyPrefixOf(key) };
        set((s) => ({
          providerKeys: [...s.providerKeys.filter((k) => k.provider !== provider), entry],
        }));
        runInBackground(providerKeyEffects().added(provider, key), 'addProviderKey');
      },
      removeProviderKey: (provider) => {
        set((s) => ({ providerKeys: s.providerKeys.filter((k) => k.provider !== provider) }));
        runInBackground(providerKeyEffects().removed(provider), 'removeProviderKey');
      },
      updateProviderKey: (provider, key) => {
        const existing = get().providerKeys.find((k) => k.provider === provider);
        const active = existing?.active ?? true;
        set((s) => ({
          providerKeys: s.providerKeys.map((k) =>
            k.provider === provider ? { ...k, key, keyPrefix: keyPrefixOf(key) } : k,
          ),
        }));
        runInBackground(providerKeyEffects().updated(provider, key, active), 'updateProviderKey');
      },
      toggleProviderKeyActive: (provider) => {
        const existing = get().providerKeys.find((k) => k.provider === provider);
        if (!existing) return;
        const toggled = { ...existing, active: !existing.active };
        set((s) => ({
          providerKeys: s.providerKeys.map((k) => (k.provider === provider ? toggled : k)),
        }));
        runInBackground(providerKeyEffects().toggled(toggled), 'toggleProviderKeyActive');
      },
      syncProviderKeysFromULVIR: async () => {
        let merged: ProviderKey[] | null;
        try {
          merged = await providerKeyEffects().syncFromPortal(get().providerKeys);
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
      setSkippedUpdateVersion: (skippedUpdateVersion) => set({ skippedUpdateVersion }),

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
      setShowBuyCreditsModal: (show, reason) =>
        set({
          showBuyCreditsModal: show,
          buyCreditsReason: show ? (reason ?? 'userInitiated') : null,
        }),
      setShowLogoutConfirm: (showLogoutConfirm) => set({ showLogoutConfirm }),
      setSessionWarning: (sessionWarning) => set({ sessionWarning }),
      setRateLimitInfo: (info) =>
        set({ rateLimitInfo: info === null ? null : { ...info, setAt: Date.now() } }),
      setUlvirReachable: (isUlvirReachable) => set({ isUlvirReachable }),
      setDemoMode: (demoMode) => set({ demoMode }),
      toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
      setSidebarCollapsed: (sidebarCollapsed) => set({ sidebarCollapsed }),
      toggleSidebarGroup: (group) =>
        set((s) => ({
          sidebarGroupCollapsed: {
            ...s.sidebarGroupCollapsed,
            [group]: !(s.sidebarGroupCollapsed[group] ?? false),
          },
        })),
      setAllSidebarGroupsCollapsed: (collapsed) =>
        set({
          sidebarGroupCollapsed: Object.fromEntries(SIDEBAR_GROUPS.map((g) => [g, collapsed])),
        }),
      setShowSavingsBox: (showSavingsBox) => set({ showSavingsBox }),
      setModelFilter: (modelFilter) => set({ modelFilter }),
      setTarvoEndpoint: (tarvoEndpoint) => set({ tarvoEndpoint }),
      setAuthUrl: (authUrl) => set({ authUrl }),
    }),
    {
      name: SETTINGS_STORAGE_KEY,
      version: SETTINGS_VERSION,
      storage: createJSONStorage(() => window.localStorage),
      partialize,
      migrate: migrateSettings,
      merge: mergeSettings,
    },
  ),
);

setAuthUrlSource(() => useSettingsStore.getState().authUrl);

// The conversation sync runs only while the window is connected.
setSyncConnected(useSettingsStore.getState().isConnectedToOmbrix);
useSettingsStore.subscribe((state) => setSyncConnected(state.isConnectedToOmbrix));

// The session's banner, and a sign-out: the connection and the proxy key go with the tokens.
onSessionEvent((event) => {
  const settings = useSettingsStore.getState();
  if (event.kind === 'warning') {
    settings.setSessionWarning(event.on);
    return;
  }
  settings.setConnectedToOmbrix(false);
  settings.setTarvoApiKey('');
});

// Reads the stored record again when another window changed it (or cleared the storage), so both
// windows agree; in-memory fields keep their values. Answers a function that stops listening.
export function installSettingsStorageSync(target: Window = window): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key.startsWith(SETTINGS_STORAGE_KEY)) {
      void useSettingsStore.persist.rehydrate();
    }
  };
  target.addEventListener('storage', onStorage);
  return () => target.removeEventListener('storage', onStorage);
}

installSettingsStorageSync();
