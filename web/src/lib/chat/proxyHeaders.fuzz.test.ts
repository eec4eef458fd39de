// The proxy's "X-Tarvo-" headers come from outside: over thousands of random header sets (names in
// any case, values of every kind a broken or hostile proxy might send) the reading never throws,
// every figure is a finite number, every choice one of its values, and the answer's fields built
// from it are plain JSON. The sets come from a seeded generator; a failure names its seed.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MESSAGE_MODES } from '../chatTypes';
import { parseProxyHeaders, streamedAnswerFields, type ParsedProxyHeaders } from './proxyHeaders';
import { seededRandom } from '../../test/seededRandom';

const NAMES = [
  'balance-after', 'balance-estimated', 'billing-degraded', 'compressed-tokens',
  'compression-ratio', 'cost-basis-listprice', 'cost-basis-listprice-usd', 'customer-charge',
  'customer-charge-usd', 'customer-savings-usd', 'customer-type',
  'enterprise-discount-applied-pct', 'gross-savings', 'gross-savings-usd', 'memory-usage', 'mode',
  'ombrix-profit', 'ombrix-profit-usd', 'original-tokens', 'recall-count', 'recall-keywords',
  'recall-sources', 'request-id', 'savings-to-customer', 'tier', 'tokens-saved',
  'tokens-saved-customer', 'tokens-saved-ombrix', 'vrd-alignment', 'vrd-alignment-checks',
  'vrd-compliance', 'vrd-confidence', 'vrd-data-source', 'vrd-data-source-label', 'vrd-level',
  'vrd-process-id', 'vrd-process-steps', 'vrd-source', 'vrd-source-count', 'vrd-sources',
  'vrd-sources-status', 'vrd-status', 'vrd-trust', 'vrd-version',
].map((name) => `x-tarvo-${name}`);


function valueGenerator(random: () => number) {
  const int = (n: number) => Math.floor(random() * n);
  const pick = <T>(items: readonly T[]): T => items[int(items.length)]!;
  const text = (max: number) =>
    Array.from({ length: int(max) }, () => String.fromCharCode(int(2) ? 32 + int(95) : int(0x3000)))
      .join('');
  const json = (depth: number): unknown => {
    switch (int(depth > 2 ? 5 : 7)) {
      case 0: return null;
      case 1: return pick([0, -1, 1e308, -1e-308, 42.5, Number.MAX_SAFE_INTEGER + 2]);
      case 2: return text(12);
      case 3: return int(2) === 1;
      case 4: return pick(['ok', 'failed', 'verified', 'high', 'mixed', 'validated', '']);
      case 5: return Array.from({ length: int(4) }, () => json(depth + 1));
      default:
        return Object.fromEntries(
          Array.from({ length: int(4) }, () => [
            pick(['url', 'title', 'name', 'status', 'score', 'snippet', 'id', 'x', '__proto__']),
            json(depth + 1),
          ]),
        );
    }
  };
  return (): unknown => {
    switch (int(12)) {
      case 0: return pick(['NaN', 'Infinity', '-Infinity', '1e309', '-1e309', '0x10', '1_000']);
      case 1: return String((random() - 0.5) * 10 ** int(20));
      case 2: return pick(['', ' ', '\t', '-0', '+5', ' 12 ', '3.', '.5', '1,5', '١٢']);
      case 3: return text(40);
      case 4: return JSON.stringify(json(0));
      case 5: return btoa(asciiJson(json(0)));
      case 6: return btoa(text(20).replace(/[^\x20-\x7e]/g, ''));
      case 7: return pick(['api', 'credit', 'API', 'true', 'false', '1', 'yes', 'normal', 'saver']);
      case 8: return pick([MESSAGE_MODES[int(MESSAGE_MODES.length)], 'a,b,,c', ',,,']);
      case 9: return pick([undefined, null, 7, true, ['a'], { a: 1 }]);
      case 10: return '%'.repeat(int(3)) + '=='.slice(int(3));
      default: return String(int(1000));
    }
  };
}

// JSON with every character outside ASCII as an escape, as the proxy sends it in base64.
function asciiJson(value: unknown): string {
  return JSON.stringify(value).replace(
    /[\u0080-\uffff]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
}

function randomCase(name: string, random: () => number): string {
  return [...name].map((c) => (random() < 0.3 ? c.toUpperCase() : c)).join('');
}

function finiteFigures(parsed: ParsedProxyHeaders): string[] {
  const bad: string[] = [];
  for (const [key, value] of Object.entries(parsed)) {
    if (typeof value === 'number' && !Number.isFinite(value)) bad.push(key);
  }
  if (parsed.balanceAfter !== null && !Number.isFinite(parsed.balanceAfter)) bad.push('balanceAfter');
  for (const [key, value] of Object.entries(parsed.vrd)) {
    if (typeof value === 'number' && !Number.isFinite(value)) bad.push(`vrd.${key}`);
  }
  return bad;
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('reading random proxy headers', () => {
  const seed = Number(process.env.TVQ_FUZZ_SEED ?? 20261216);
  test.each(Array.from({ length: 8 }, (_, i) => seed + i))('seed %i', (setSeed) => {
    const random = seededRandom(setSeed);
    const value = valueGenerator(random);
    for (let i = 0; i < 500; i++) {
      const headers: Record<string, unknown> = {};
      const count = Math.floor(random() * 20);
      for (let k = 0; k < count; k++) {
        const name = random() < 0.95 ? NAMES[Math.floor(random() * NAMES.length)]! : 'x-request-id';
        headers[randomCase(name, random)] = value();
      }
      const where = `seed ${setSeed}, set ${i}: ${JSON.stringify(headers)}`;

      const parsed = parseProxyHeaders(headers);
      expect(finiteFigures(parsed), where).toEqual([]);
      expect(['api', 'credit'], where).toContain(parsed.customerType);
      expect(MESSAGE_MODES, where).toContain(parsed.mode);
      expect(parsed.vrd.confidence, where).toBeGreaterThanOrEqual(0);
      expect(parsed.vrd.confidence, where).toBeLessThanOrEqual(100);
      expect(Array.isArray(parsed.recallKeywords) && Array.isArray(parsed.recallSources), where)
        .toBe(true);
      for (const keyword of parsed.recallKeywords) expect(typeof keyword, where).toBe('string');

      // Names are read without regard to case: the same set in lower case reads the same. (A set
      // that names one header twice in different cases keeps its first, so compare only when the
      // lower-case names are distinct.)
      const lower = Object.entries(headers).map(([n, v]) => [n.toLowerCase(), v] as const);
      if (new Set(lower.map(([n]) => n)).size === lower.length) {
        expect(parseProxyHeaders(Object.fromEntries(lower)), where).toEqual(parsed);
      }

      const fields = streamedAnswerFields(parsed, random() < 0.5);
      // Stored and sent as JSON: nothing may be lost on the way (-0 reads back as 0, alike).
      const text = JSON.stringify(fields);
      expect(JSON.stringify(JSON.parse(text)), where).toBe(text);
    }
  });
});
