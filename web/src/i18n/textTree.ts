// The shape every language of the dictionary has: the English tree with each text widened to any
// string. A language typed with it must have exactly the English keys, no more and no fewer.

import type { en } from './en';

export type TextTree<T> = {
  readonly [K in keyof T]: T[K] extends string ? string : TextTree<T[K]>;
};

export type DictionaryTree = TextTree<typeof en>;
