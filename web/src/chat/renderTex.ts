// Typesetting of the mathematics in answers. The answer is outside input: nothing in it may reach
// the page as markup except what the typesetter builds from it, so the typesetter runs untrusted
// (no \href, \url, \includegraphics or \html* commands), with sizes and macro expansion bounded.
// Every failure answers an empty text; the caller then shows the source instead.
//
// The typesetter (a few hundred kilobytes of script, its style sheet and fonts) is loaded on
// demand: until it is there, formulas show as source, and every component that asked through
// `useTypesetter` renders again once it has arrived.
import { useEffect, useSyncExternalStore } from 'react';
import type { KatexOptions } from 'katex';

type Katex = (typeof import('katex'))['default'];

let katex: Katex | null = null;
let loading: Promise<void> | null = null;
const waiting = new Set<() => void>();

export function loadTypesetter(): Promise<void> {
  loading ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')]).then(
    ([module]) => {
      katex = module.default;
      for (const wake of waiting) wake();
    },
    (error: unknown) => {
      loading = null;
      throw error;
    },
  );
  return loading;
}

function subscribe(wake: () => void): () => void {
  waiting.add(wake);
  return () => waiting.delete(wake);
}

const isLoaded = () => katex !== null;

// True once the typesetter is loaded; the first caller starts loading it.
export function useTypesetter(): boolean {
  const loaded = useSyncExternalStore(subscribe, isLoaded);
  useEffect(() => {
    if (!loaded) loadTypesetter().catch((error: unknown) => console.warn('[tex] load failed:', error));
  }, [loaded]);
  return loaded;
}

// Longer sources are not typeset at all; they are shown as source.
export const MAX_TEX_LENGTH = 4000;

const OPTIONS: KatexOptions = {
  // Errors are thrown and caught below, so every failure looks the same: the source in monospace
  // with its delimiters (the typesetter's own error rendering is neither).
  throwOnError: true,
  trust: false,
  // Models write LaTeX-isms the typesetter would warn about (Unicode in maths, \\ in display
  // mode); typeset them quietly rather than logging for every answer.
  strict: 'ignore',
  maxSize: 20,
  maxExpand: 500,
  // The visual markup only: the hidden MathML copy doubles the layout work of every formula, which
  // shows when a long conversation scrolls. The formula's source is its accessible name instead.
  output: 'html',
};

// Typesetting dominates the cost of showing a formula again (a list that renders rows as they
// scroll into view shows the same formulas many times), so results are kept, the oldest dropped.
const CACHE_LIMIT = 500;
const cache = new Map<string, string>();

export function renderTex(tex: string, display: boolean): string {
  const source = tex.trim();
  if (source.length > MAX_TEX_LENGTH || katex === null) return '';
  const key = `${display ? 'D' : 'I'}${source}`;
  const cached = cache.get(key);
  if (cached !== undefined) {
    cache.delete(key);
    cache.set(key, cached);
    return cached;
  }
  let markup: string;
  try {
    markup = katex.renderToString(source, { ...OPTIONS, displayMode: display });
  } catch {
    markup = '';
  }
  cache.set(key, markup);
  if (cache.size > CACHE_LIMIT) {
    const oldest = cache.keys().next().value;
    if (oldest !== undefined) cache.delete(oldest);
  }
  return markup;
}
