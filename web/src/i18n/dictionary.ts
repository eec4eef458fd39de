// The compiled-in dictionary of every interface text, in English and Norwegian Bokmål, and the
// plain dotted-key lookup behind `useT`.

import { en } from './en';
import { nb } from './nb';
import type { DictionaryTree } from './textTree';

export type { DictionaryTree };

export const DICTIONARY: { readonly en: DictionaryTree; readonly nb: DictionaryTree } = { en, nb };

export type Language = keyof typeof DICTIONARY;

// Looks a dotted key up in one language. A language other than "en" and "nb", a missing key and a
// key that stops at a namespace all answer the key itself; there is no fallback to English.
// Placeholders are left in the text for the caller to replace.
export function translate(language: string, key: string): string {
  if (!Object.hasOwn(DICTIONARY, language)) return key;
  let node: unknown = DICTIONARY[language as Language];
  for (const name of key.split('.')) {
    if (typeof node !== 'object' || node === null || !Object.hasOwn(node, name)) return key;
    node = (node as Readonly<Record<string, unknown>>)[name];
  }
  return typeof node === 'string' ? node : key;
}
