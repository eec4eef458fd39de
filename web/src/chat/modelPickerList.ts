// What the model picker lists: the displayable models that pass the model filter, in favourites,
// recently used and all models, with the reason a model cannot be chosen.
import { modelFilterMatches } from '../lib/providers/modelFilter';
import type { ModelPreference } from '../lib/providers/modelPreferences';
import type { DisabledReason, DisplayableModel } from '../stores/modelStore';

export const RECENT_WINDOW_MS = 604_800_000;
const RECENT_LIMIT = 5;

// A model counts as enabled for the filter unless it is barred by the plan or retired: a model
// that needs a key or credits is still "active".
export function isEnabledForFilter(model: DisplayableModel): boolean {
  return model.disabledReason !== 'not-allowed-for-customer-type' && model.disabledReason !== 'deprecated';
}

export function pickerCandidates(
  displayable: readonly DisplayableModel[],
  filter: string,
): DisplayableModel[] {
  return displayable.filter((m) => modelFilterMatches(filter, isEnabledForFilter(m)));
}

export interface PickerSections {
  favorites: DisplayableModel[];
  recent: DisplayableModel[];
  all: DisplayableModel[];
}

export function pickerSections(
  candidates: readonly DisplayableModel[],
  preferences: readonly ModelPreference[],
  now: number,
): PickerSections {
  const prefs = new Map(preferences.map((p) => [p.modelId, p]));
  const favorites = candidates.filter((m) => prefs.get(m.id)?.isFavorite === true);
  const recent = candidates
    .filter((m) => {
      const pref = prefs.get(m.id);
      if (pref?.isFavorite === true || !pref?.lastUsedUtc) return false;
      const used = Date.parse(pref.lastUsedUtc);
      return Number.isFinite(used) && now - used < RECENT_WINDOW_MS;
    })
    .slice(0, RECENT_LIMIT);
  const listed = new Set([...favorites, ...recent].map((m) => m.id));
  return { favorites, recent, all: candidates.filter((m) => !listed.has(m.id)) };
}

// What the button shows: the chosen model when it can be used, else the first usable one; else
// "loading" while the store has no models at all, "none" otherwise. Showing another model does not
// choose it.
export type ButtonModel = { model: DisplayableModel } | { state: 'loading' | 'none' };

export function buttonModel(
  candidates: readonly DisplayableModel[],
  selectedId: string,
  storeHasModels: boolean,
): ButtonModel {
  const usable = candidates.filter((m) => m.disabledReason === undefined);
  const shown = usable.find((m) => m.id === selectedId) ?? usable[0];
  if (shown) return { model: shown };
  return { state: storeHasModels ? 'none' : 'loading' };
}

// The notice above the list when nothing can be chosen, and all for the same way out.
export function blockedNotice(candidates: readonly DisplayableModel[]): DisabledReason | null {
  if (candidates.length === 0) return null;
  for (const reason of ['low-balance', 'no-provider-key'] as const) {
    if (candidates.every((m) => m.disabledReason === reason)) return reason;
  }
  return null;
}

export const REASON_CHIP: Readonly<Record<DisabledReason, string>> = {
  'no-provider-key': 'chat.modelChipNoKey',
  'low-balance': 'chat.modelChipLowBalance',
  deprecated: 'chat.modelChipDeprecated',
  'not-allowed-for-customer-type': 'chat.modelChipNotAllowed',
};
