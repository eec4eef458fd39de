// The window's store of user settings and account state. Most fields persist in local storage
// under "tvq-settings"; secrets, live balance figures, the language and transient flags live in
// memory only. Each window holds its own copy; a change stored by the other window is read back
// on the "storage" event.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { setSyncConnected } from '../lib/sync/syncGate';
import {
  DEFAULT_AUTH_URL,
  DEFAULT_TARVO_ENDPOINT,
  getPortalBaseUrl,
  getPortalOrigin,
  isApprovedMakerUrl,
  setAuthUrlSource,
} from '../lib/portalAddress';
import { onSessionEvent } from '../lib/auth/sessionEvents';
import { accountSessionActions } from './settings/accountSession';
import { preferenceActions } from './settings/preferences';
import type { SettingsState, SettingsStore } from './settings/types';
import { uiFlagActions } from './settings/uiFlags';

export { getPortalBaseUrl, getPortalOrigin };

export type {
  AgentApplicationStatus,
  ApiMode,
  BuyCreditsReason,
  Currency,
  Language,
  LowBalanceLevel,
  ModelFilter,
  ProviderKey,
  RateLimitInfo,
  SettingsActions,
  SettingsState,
  SettingsStore,
  SidebarGroup,
  SyncFrequency,
  Theme,
} from './settings/types';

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

export const useSettingsStore = create<SettingsStore>()(
  persist(
    (set, get) => ({
      ...DEFAULT_SETTINGS,

      ...preferenceActions(set),
      ...accountSessionActions(set, get),
      ...uiFlagActions(set),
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
