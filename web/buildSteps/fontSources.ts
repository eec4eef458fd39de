import type { Plugin } from 'vite';

// WebKit takes the first source of an @font-face rule that it can decode, and it decodes WOFF2, so
// the WOFF and TrueType fallbacks that libraries list after it are never fetched. Dropping them
// from the rules keeps the build from emitting those files into the embedded asset table.

const FONT_FACE = /@font-face\s*\{[^}]*\}/g;
const SRC = /(^|[{;])(\s*src\s*:)([^;}]*)/g;

// Splits a src list on the commas between sources (not those inside url(...) or quotes).
function splitSources(list: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quote: string | null = null;
  let start = 0;
  for (let i = 0; i < list.length; ++i) {
    const c = list[i];
    if (quote) {
      if (c === '\\') ++i;
      else if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if (c === '(') ++depth;
    else if (c === ')') depth = Math.max(0, depth - 1);
    else if (c === ',' && depth === 0) {
      parts.push(list.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(list.slice(start));
  return parts;
}

const isWoff2 = (source: string) => /format\(\s*["']?woff2["']?\s*\)/i.test(source);

// Rewrites every @font-face rule that offers a WOFF2 source to offer only its WOFF2 sources;
// rules without one are left as they are, so no face ever loses its last usable file.
export function keepWoff2Sources(css: string): string {
  return css.replace(FONT_FACE, (rule) =>
    rule.replace(SRC, (whole, lead: string, name: string, list: string) => {
      const sources = splitSources(list);
      const kept = sources.filter(isWoff2);
      if (kept.length === 0 || kept.length === sources.length) return whole;
      return `${lead}${name}${kept.map((s) => s.trim()).join(',')}`;
    }),
  );
}

export function woff2FontsOnly(): Plugin {
  return {
    name: 'tvq-woff2-fonts-only',
    enforce: 'pre',
    transform(code, id) {
      if (!/\.css(\?|$)/.test(id) || !code.includes('@font-face')) return null;
      const next = keepWoff2Sources(code);
      return next === code ? null : { code: next, map: null };
    },
  };
}
