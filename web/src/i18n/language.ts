// The interface language as the translation hook reads it: the settings store's `language`.

import { useSettingsStore } from '../stores/settingsStore';
import type { Language } from './dictionary';

export function useLanguage(): Language {
  return useSettingsStore((s) => s.language);
}

export function getLanguage(): Language {
  return useSettingsStore.getState().language;
}
