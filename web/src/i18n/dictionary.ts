// The dictionary of every interface text, in English and Norwegian Bokmål, and the plain
// dotted-key lookup behind `useT`. Each language's tree arrives in three modules, loaded when first
// wanted: the texts of the first screens (the window's frame, quick chat, the chat page with its
// layout), which the start-up waits for; those of onboarding and the get-started step, which load
// with the first of those two pages that opens; and those of the other pages, which load with the
// first of those pages that opens. A window carries the texts of the language it shows; the other
// language arrives only when the language changes.

import type { DictionaryTree } from './textTree';

export type { DictionaryTree };

export type Language = 'en' | 'nb';

export const LANGUAGES: readonly Language[] = ['en', 'nb'];

export type TextPart = 'firstScreens' | 'onboarding' | 'otherPages';

export const TEXT_PARTS: readonly TextPart[] = ['firstScreens', 'onboarding', 'otherPages'];

type PartLoader = () => Promise<Partial<DictionaryTree>>;

const loaders: Readonly<Record<Language, Readonly<Record<TextPart, PartLoader>>>> = {
  en: {
    firstScreens: () => import('./parts/en'),
    onboarding: () => import('./parts/enOnboarding'),
    otherPages: () => import('./parts/enPages'),
  },
  nb: {
    firstScreens: () => import('./parts/nb'),
    onboarding: () => import('./parts/nbOnboarding'),
    otherPages: () => import('./parts/nbPages'),
  },
};

// The trees loaded so far: each holds the namespaces of the parts that have arrived.
export const DICTIONARY: { en?: DictionaryTree; nb?: DictionaryTree } = {};

// The parts every language must have before it is shown; the onboarding texts and the other
// pages' texts join once one of their pages has been asked for.
const wanted = new Set<TextPart>(['firstScreens']);
const arrived: Readonly<Record<Language, Set<TextPart>>> = { en: new Set(), nb: new Set() };
const pending = new Map<string, Promise<void>>();
const listeners = new Set<() => void>();
let changes = 0;

function changed(): void {
  changes += 1;
  for (const listener of [...listeners]) listener();
}

export function isLanguage(value: string): value is Language {
  return (LANGUAGES as readonly string[]).includes(value);
}

// True when the language has every part of its texts that the window wants so far.
export function isLanguageLoaded(language: Language): boolean {
  return [...wanted].every((part) => arrived[language].has(part));
}

function hasFirstScreens(language: Language): boolean {
  return arrived[language].has('firstScreens');
}

const PART_NAMES: Readonly<Record<TextPart, string>> = {
  firstScreens: 'texts',
  onboarding: 'onboarding texts',
  otherPages: "pages' texts",
};

// Loads one part of one language's texts, once; a failed load is tried again by the next call.
function loadPart(language: Language, part: TextPart): Promise<void> {
  if (arrived[language].has(part)) return Promise.resolve();
  const key = `${language}/${part}`;
  let loading = pending.get(key);
  if (!loading) {
    loading = loaders[language][part]().then(
      (texts) => {
        // A module's namespace object: its exports are the namespaces, and nothing else.
        DICTIONARY[language] = { ...DICTIONARY[language], ...texts } as DictionaryTree;
        arrived[language].add(part);
        // The moment the first screens' texts have been evaluated, for the benchmarks.
        if (part === 'firstScreens') performance.mark(`tvq-texts-${language}`);
        pending.delete(key);
        changed();
      },
      (error: unknown) => {
        pending.delete(key);
        const reason = error instanceof Error ? error.message : String(error);
        throw new Error(`The ${language} ${PART_NAMES[part]} could not be loaded: ${reason}`, {
          cause: error,
        });
      },
    );
    pending.set(key, loading);
  }
  return loading;
}

// Loads the parts of one language's texts that the window wants so far.
export async function loadLanguage(language: Language): Promise<void> {
  await Promise.all([...wanted].map((part) => loadPart(language, part)));
}

// From now on every language the window shows carries `part` as well; answers the load of the
// parts wanted in `language`.
export function loadTextPart(language: Language, part: TextPart): Promise<void> {
  if (!wanted.has(part)) {
    wanted.add(part);
    changed();
  }
  return loadLanguage(language);
}

// Told each time a part of a language's texts has arrived or become wanted; answers the
// unsubscribe.
export function onLanguageLoaded(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// Grows with each of those changes (a snapshot for React's external-store hook).
export function languagesLoaded(): number {
  return changes;
}

// The language whose texts are shown while `wanted` is the interface language: `wanted` once its
// texts are there, until then the language shown before it. While a part that has just become
// wanted is on its way (no language has all the parts yet), the first screens' texts decide: none
// of the pages of that part shows before its texts have arrived.
export function shownLanguage(language: Language): Language {
  if (isLanguageLoaded(language)) return language;
  const whole = LANGUAGES.find(isLanguageLoaded);
  if (whole) return whole;
  if (hasFirstScreens(language)) return language;
  return LANGUAGES.find(hasFirstScreens) ?? language;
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
