// The window's list of models and what the signed-in user may do with each: the catalogue's models
// (cached in the local table `models`), the user's model preferences, and the derived lists that
// the chat, quick chat, the lab and the model pages show. Not persisted; one copy per window.
import { create } from 'zustand';
import { fetchAllowedModels, getCachedAllowedModels } from '../lib/providers/allowedModels';
import { refresh as refreshCatalog, type CatalogBootstrap } from '../lib/providers/catalogClient';
import type { CatalogReloads } from '../lib/providers/catalogVersionPoller';
import {
  loadModelPreferences,
  saveModelPreferences,
  type ModelPreference,
} from '../lib/providers/modelPreferences';
import {
  getModelsLastUpdated,
  loadModels as loadCachedModels,
  saveModels,
  type CachedModel,
  type ModelRow,
} from '../lib/persistence/models';
import { useSettingsStore, type ProviderKey } from './settingsStore';

export type { ModelPreference };

// A catalogue model: the fields the local cache keeps, and those only the live catalogue has.
export interface Model extends CachedModel {
  categories?: string[];
  tier?: string;
  contextWindow?: number;
}

export type DisabledReason =
  'deprecated' | 'no-provider-key' | 'not-allowed-for-customer-type' | 'low-balance';

export interface DisplayableModel extends Model {
  disabledReason?: DisabledReason;
  // The provider's display name, with "no-provider-key".
  missingProvider?: string;
  // The portal's reason text.
  unavailableReason?: string;
  // The portal's filter name, with "not-allowed-for-customer-type".
  filteredBy?: string;
}

export interface PreferenceChanges {
  isHidden?: boolean;
  isFavorite?: boolean;
  sortOrder?: number | null;
}

export interface ModelState {
  models: Model[];
  preferences: ModelPreference[];
  isLoaded: boolean;
  // ISO text; changes whenever the lists that pages derive may have changed.
  lastFetched: string | null;
}

export interface ModelActions {
  loadModels(): Promise<void>;
  getAvailableModels(): Model[];
  getDisplayableModels(): DisplayableModel[];
  loadPreferences(): Promise<void>;
  loadAllowedModels(): Promise<void>;
  setPreference(modelId: string, changes: PreferenceChanges): void;
}

export type ModelStore = ModelState & ModelActions;

export const INITIAL_MODEL_STATE: Readonly<ModelState> = {
  models: [],
  preferences: [],
  isLoaded: false,
  lastFetched: null,
};

export function modelFromRow(row: ModelRow): Model {
  return {
    id: row.id,
    name: row.name,
    provider: row.provider,
    providerKey: row.provider_key,
    inputPricePer1k: row.input_price_per_1k,
    outputPricePer1k: row.output_price_per_1k,
    available: row.available === 1,
  };
}

const price = (n: unknown) => (typeof n === 'number' && Number.isFinite(n) ? n : 0);

export function modelsFromCatalog(catalog: CatalogBootstrap): Model[] {
  return catalog.models.map((m) => {
    const provider = catalog.providers.find((p) => p.id === m.provider_id)?.display_name;
    const model: Model = {
      id: m.id,
      name: m.display_name,
      provider: typeof provider === 'string' && provider !== '' ? provider : m.provider_id,
      providerKey: m.provider_id,
      inputPricePer1k: price(m.input_price_per_1k_usd),
      outputPricePer1k: price(m.output_price_per_1k_usd),
      available: !m.is_deprecated,
      categories: Array.isArray(m.categories) ? m.categories : [],
    };
    if (m.tier !== undefined) model.tier = m.tier;
    if (m.max_context_tokens !== undefined) model.contextWindow = m.max_context_tokens;
    return model;
  });
}

function hasActiveKey(keys: readonly ProviderKey[], provider: string): boolean {
  // An entry known only from the portal, without a local key text, counts.
  return keys.some((k) => k.provider === provider && k.active);
}

const usedAt = (p: ModelPreference | undefined): number => {
  const ms = p?.lastUsedUtc ? Date.parse(p.lastUsedUtc) : Number.NaN;
  return Number.isFinite(ms) ? ms : Number.NEGATIVE_INFINITY;
};

// Usable models first; then favourites; then by sort order (a model with one before a model
// without); then the most recently used; then by name.
function displayOrder(prefs: Map<string, ModelPreference>) {
  return (a: DisplayableModel, b: DisplayableModel): number => {
    const pa = prefs.get(a.id);
    const pb = prefs.get(b.id);
    const disabled =
      Number(a.disabledReason !== undefined) - Number(b.disabledReason !== undefined);
    if (disabled !== 0) return disabled;
    const favourite = Number(pb?.isFavorite === true) - Number(pa?.isFavorite === true);
    if (favourite !== 0) return favourite;
    const sa = pa?.sortOrder ?? null;
    const sb = pb?.sortOrder ?? null;
    if (sa !== null && sb !== null && sa !== sb) return sa - sb;
    if (sa !== null && sb === null) return -1;
    if (sa === null && sb !== null) return 1;
    const ua = usedAt(pa);
    const ub = usedAt(pb);
    if (ua !== ub) return ua > ub ? -1 : 1;
    return a.name.localeCompare(b.name);
  };
}

export const useModelStore = create<ModelStore>()((set, get) => ({
  ...INITIAL_MODEL_STATE,

  loadModels: async () => {
    try {
      const rows = await loadCachedModels();
      if (rows.length > 0) {
        set({
          models: rows.map(modelFromRow),
          isLoaded: true,
          lastFetched: await getModelsLastUpdated(),
        });
      }
    } catch {
      // No cached table: the catalogue below decides.
    }
    try {
      const catalog = await refreshCatalog();
      if (catalog && catalog.models.length > 0) {
        const models = modelsFromCatalog(catalog);
        set({ models, isLoaded: true, lastFetched: new Date().toISOString() });
        try {
          await saveModels(models);
        } catch {
          // The next successful load writes the table again.
        }
      }
    } catch (error) {
      console.warn('[modelStore] catalog fetch failed, using cache:', error);
    }
    if (!get().isLoaded) set({ models: [], isLoaded: true });
  },

  getAvailableModels: () => {
    const { apiMode, providerKeys } = useSettingsStore.getState();
    const available = get().models.filter((m) => m.available);
    if (apiMode !== 'own-key') return available;
    return available.filter((m) => hasActiveKey(providerKeys, m.providerKey));
  },

  getDisplayableModels: () => {
    const { models, preferences } = get();
    const { apiMode, providerKeys, creditBalance } = useSettingsStore.getState();
    const prefs = new Map(preferences.map((p) => [p.modelId, p]));
    const allowed = getCachedAllowedModels();
    const allowedIds = allowed ? new Set(allowed.allowedModelIds) : null;
    const out: DisplayableModel[] = [];
    for (const model of models) {
      if (prefs.get(model.id)?.isHidden) continue;
      const meta =
        allowed && Object.hasOwn(allowed.meta, model.id) ? allowed.meta[model.id] : undefined;
      const shown: DisplayableModel = { ...model };
      if (meta && !meta.availableForUser) {
        const reason = meta.unavailableReason;
        if (meta.isDeprecated || reason === 'deprecated') {
          shown.disabledReason = 'deprecated';
        } else if (reason === 'no_provider_key' || reason === 'no_provider_master_key') {
          shown.disabledReason = 'no-provider-key';
          shown.missingProvider = model.provider;
          shown.unavailableReason = reason;
        } else {
          shown.disabledReason = 'not-allowed-for-customer-type';
          shown.filteredBy = allowed?.filteredBy ?? '';
          shown.unavailableReason = reason ?? 'not_allowed_for_customer_type';
        }
      } else if (!meta && allowedIds && !allowedIds.has(model.id)) {
        shown.disabledReason = 'not-allowed-for-customer-type';
        shown.filteredBy = allowed?.filteredBy ?? '';
      } else if (!model.available) {
        shown.disabledReason = 'deprecated';
      } else if (apiMode === 'own-key') {
        if (!hasActiveKey(providerKeys, model.providerKey)) {
          shown.disabledReason = 'no-provider-key';
          shown.missingProvider = model.provider;
        }
      } else if (creditBalance <= 0) {
        shown.disabledReason = 'low-balance';
      }
      out.push(shown);
    }
    return out.sort(displayOrder(prefs));
  },

  loadPreferences: async () => {
    try {
      set({ preferences: await loadModelPreferences() });
    } catch (error) {
      console.warn('[modelStore] preferences load failed:', error);
      set({ preferences: [] });
    }
  },

  loadAllowedModels: async () => {
    try {
      await fetchAllowedModels('tvq');
      set({ lastFetched: new Date().toISOString() });
    } catch (error) {
      console.warn('[modelStore] allowed-models load failed:', error);
    }
  },

  setPreference: (modelId, changes) => {
    const existing = get().preferences.find((p) => p.modelId === modelId);
    const next: ModelPreference = existing
      ? {
          ...existing,
          ...(changes.isHidden !== undefined ? { isHidden: changes.isHidden } : {}),
          ...(changes.isFavorite !== undefined ? { isFavorite: changes.isFavorite } : {}),
          ...(changes.sortOrder !== undefined ? { sortOrder: changes.sortOrder } : {}),
        }
      : {
          modelId,
          isHidden: changes.isHidden ?? false,
          isFavorite: changes.isFavorite ?? false,
          sortOrder: changes.sortOrder ?? null,
          lastUsedUtc: null,
        };
    set((s) => ({
      preferences: existing
        ? s.preferences.map((p) => (p.modelId === modelId ? next : p))
        : [...s.preferences, next],
    }));
    void saveModelPreferences([next]);
  },
}));

// A detected catalogue or permission change reloads through this store (the composition root hands
// these to the catalogue poller as it starts it).
export const modelCatalogReloads: CatalogReloads = {
  loadAllowedModels: () => useModelStore.getState().loadAllowedModels(),
  loadModels: () => useModelStore.getState().loadModels(),
};
