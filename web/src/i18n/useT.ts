// The translation hook: `t` looks a dotted key up in the current interface language, and every
// component that uses the hook renders again when the language changes.

import { useCallback } from 'react';
import { translate, type Language } from './dictionary';
import { useLanguage } from './language';

export interface Translation {
  readonly t: (key: string) => string;
  readonly language: Language;
}

export function useT(): Translation {
  const language = useLanguage();
  const t = useCallback((key: string) => translate(language, key), [language]);
  return { t, language };
}
