// The interface language as the translation hook reads it: the settings store's `language`, shown
// once its texts have arrived. A change of the store's language loads that language's texts; until
// they are there, the language shown before stays on screen.

import { useSyncExternalStore } from 'react';
import { useSettingsStore } from '../stores/settingsStore';
import {
  languagesLoaded,
  loadLanguage,
  loadTextPart,
  onLanguageLoaded,
  shownLanguage,
  type Language,
  type TextPart,
} from './dictionary';

function loadWanted(language: Language): void {
  loadLanguage(language).catch((error: unknown) =>
    console.error(`[i18n] the ${language} texts failed to load:`, error),
  );
}

useSettingsStore.subscribe((state, previous) => {
  if (state.language !== previous.language) loadWanted(state.language);
});

export function useLanguage(): Language {
  const wanted = useSettingsStore((s) => s.language);
  useSyncExternalStore(onLanguageLoaded, languagesLoaded);
  return shownLanguage(wanted);
}

export function getLanguage(): Language {
  return shownLanguage(useSettingsStore.getState().language);
}

// The texts of the store's current language; the start-up waits for them before the first screen.
export function loadCurrentLanguage(): Promise<void> {
  return loadLanguage(useSettingsStore.getState().language);
}

// One part of the texts, in the store's language and in the one shown meanwhile (while a change
// of language is on its way).
async function loadTexts(part: TextPart): Promise<void> {
  const wanted = useSettingsStore.getState().language;
  const shown = shownLanguage(wanted);
  await Promise.all([...new Set([wanted, shown])].map((language) => loadTextPart(language, part)));
}

// The other pages' texts: a page that is not a first screen renders once they are here.
export function loadPageTexts(): Promise<void> {
  return loadTexts('otherPages');
}

// The texts of onboarding and the get-started step: those two pages render once they are here.
export function loadOnboardingTexts(): Promise<void> {
  return loadTexts('onboarding');
}
