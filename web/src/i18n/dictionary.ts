// The dictionary of every interface text, in English and Norwegian Bokmål, and the plain
// dotted-key lookup behind `useT`. Each language's tree is a module of its own, loaded when the
// language is first wanted: a window carries the texts of the language it shows, and the other
// arrives only when the language changes.

import type { DictionaryTree } from './textTree';

export type { DictionaryTree };

export type Language = 'en' | 'nb';

export const LANGUAGES: readonly Language[] = ['en', 'nb'];

const loaders: Readonly<Record<Language, () => Promise<DictionaryTree>>> = {
  en: () => import('./en').then((module) => module.en),
  nb: () => import('./nb').then((module) => module.nb),
};

// The trees loaded so far.
export const DICTIONARY: { en?: DictionaryTree; nb?: DictionaryTree } = {};

const pending = new Map<Language, Promise<void>>();
const listeners = new Set<() => void>();
let loadedCount = 0;

export function isLanguage(value: string): value is Language {
  return (LANGUAGES as readonly string[]).includes(value);
}

export function isLanguageLoaded(language: Language): boolean {
  return DICTIONARY[language] !== undefined;
}

// Loads one language's tree, once; a failed load is tried again by the next call.
export function loadLanguage(language: Language): Promise<void> {
  if (isLanguageLoaded(language)) return Promise.resolve();
  let loading = pending.get(language);
  if (!loading) {
    loading = loaders[language]().then(
      (tree) => {
        DICTIONARY[language] = tree;
        // The moment the texts' module has been evaluated, for the benchmarks.
        performance.mark(`tvq-texts-${language}`);
        pending.delete(language);
        loadedCount += 1;
        for (const listener of [...listeners]) listener();
      },
      (error: unknown) => {
        pending.delete(language);
        throw error;
      },
    );
    pending.set(language, loading);
  }
  return loading;
}

// Told each time a language's tree has arrived; answers the unsubscribe.
export function onLanguageLoaded(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// Grows by one with each tree that arrives (a snapshot for React's external-store hook).
export function languagesLoaded(): number {
  return loadedCount;
}

// The language whose texts are shown while `wanted` is the interface language: `wanted` once its
// tree is there, until then the language shown before it.
export function shownLanguage(wanted: Language): Language {
  if (isLanguageLoaded(wanted)) return wanted;
  return LANGUAGES.find(isLanguageLoaded) ?? wanted;
}

// Looks a dotted key up in one language. A language other than "en" and "nb", a missing key and a
// key that stops at a namespace all answer the key itself; there is no fallback to English.
// Placeholders are left in the text for the caller to replace. While a language's tree is still
// on its way, the texts of the language shown until now stand in.
export function translate(language: string, key: string): string {
  if (!isLanguage(language)) return key;
  let node: unknown = DICTIONARY[shownLanguage(language)];
  for (const name of key.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, name)) return key;
    node = (node as Readonly<Record<string, unknown>>)[name];
  }
  return typeof node === 'string' ? node : key;
}
