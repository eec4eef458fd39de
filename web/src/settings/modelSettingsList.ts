// The model settings' list: the catalogue's usable models, as the user's plan, routing, keys,
// category, search and the hidden-model switch narrow them.
import type { AllowedModels } from '../lib/providers/allowedModels';
import { modelFilterMatches } from '../lib/providers/modelFilter';
import type { ModelPreference } from '../lib/providers/modelPreferences';
import type { ProviderKey } from '../lib/providers/providerKeyEntry';
import type { Model } from '../stores/modelStore';

export interface ModelSettingsQuery {
  models: readonly Model[];
  preferences: readonly ModelPreference[];
  allowed: AllowedModels | null;
  filter: string;
  apiMode: string;
  providerKeys: readonly ProviderKey[];
  category: string | null;
  search: string;
  hideHidden: boolean;
}

export function modelSettingsList(q: ModelSettingsQuery): Model[] {
  const hidden = new Set(q.preferences.filter((p) => p.isHidden).map((p) => p.modelId));
  // An allowed-models list without any id restricts nothing: every model counts as allowed.
  const allowedIds =
    q.allowed !== null && q.allowed.allowedModelIds.length > 0 ? new Set(q.allowed.allowedModelIds) : null;
  const needle = q.search.trim().toLowerCase();
  return q.models.filter((m) => {
    if (!m.available) return false;
    if (!modelFilterMatches(q.filter, allowedIds === null || allowedIds.has(m.id))) return false;
    if (q.apiMode === 'own-key' && !q.providerKeys.some((k) => k.provider === m.providerKey && k.active)) {
      return false;
    }
    if (q.category !== null && !(m.categories ?? []).includes(q.category)) return false;
    if (
      needle !== '' &&
      !m.name.toLowerCase().includes(needle) &&
      !m.provider.toLowerCase().includes(needle) &&
      !m.id.toLowerCase().includes(needle)
    ) {
      return false;
    }
    return !(q.hideHidden && hidden.has(m.id));
  });
}
