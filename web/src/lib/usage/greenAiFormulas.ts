// The portal's green-AI formulas ("/api/green-ai/formulas", no authorization): the conversion
// factors from tokens to energy, CO₂, water and the rest. One answer is cached per window for 30
// minutes and then revalidated with its ETag; until the portal answers, and whenever it cannot be
// read, the built-in defaults stand in. Never fails.
import { hostHttpRequest } from '../../shell/http';
import { getPortalOrigin } from '../portalAddress';

export interface GreenAiFormulas {
  compressionRatioDefault: number;
  tokensPerKwh: number;
  tokensPerLiterWater: number;
  tokensPerKgCo2: number;
  tokensPerTreePerYear: number;
  tokensPerServerUnit: number;
  serversPerFigure: number;
  tokensPerGpuHour: number;
  datacenterM2PerKwh: number;
}

export const DEFAULT_FORMULAS: Readonly<GreenAiFormulas> = Object.freeze({
  compressionRatioDefault: 0.91,
  tokensPerKwh: 1_000_000,
  tokensPerLiterWater: 217_000,
  tokensPerKgCo2: 1_388_889,
  tokensPerTreePerYear: 30_555_555,
  tokensPerServerUnit: 5_000_000_000,
  serversPerFigure: 16,
  tokensPerGpuHour: 714_286,
  datacenterM2PerKwh: 0.00000625,
});

const PORTAL_KEYS: Readonly<Record<keyof GreenAiFormulas, string>> = {
  compressionRatioDefault: 'compression-ratio-default',
  tokensPerKwh: 'tokens-per-kwh',
  tokensPerLiterWater: 'tokens-per-liter-water',
  tokensPerKgCo2: 'tokens-per-kg-co2',
  tokensPerTreePerYear: 'tokens-per-tree-per-year',
  tokensPerServerUnit: 'tokens-per-server-unit',
  serversPerFigure: 'servers-per-figure',
  tokensPerGpuHour: 'tokens-per-gpu-hour',
  datacenterM2PerKwh: 'datacenter-m2-per-kwh',
};

export const FORMULAS_TTL_MS = 30 * 60 * 1000;

interface Cached {
  formulas: GreenAiFormulas;
  etag: string | null;
  at: number;
}

let cached: Cached | null = null;

// Test-only and for sign-out: forgets the cached answer.
export function clearFormulasCache(): void {
  cached = null;
}

// Each field from its portal key when that is a finite number above 0, else the default; null
// when the answer is not an object.
export function readFormulas(reply: unknown): GreenAiFormulas | null {
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) return null;
  const inner = (reply as { formulas?: unknown }).formulas;
  const source = (
    typeof inner === 'object' && inner !== null && !Array.isArray(inner) ? inner : reply
  ) as Record<string, unknown>;
  const formulas = { ...DEFAULT_FORMULAS };
  for (const [field, key] of Object.entries(PORTAL_KEYS) as [keyof GreenAiFormulas, string][]) {
    const value = source[key];
    if (typeof value === 'number' && Number.isFinite(value) && value > 0) formulas[field] = value;
  }
  return formulas;
}

function fallback(): GreenAiFormulas {
  return cached ? cached.formulas : { ...DEFAULT_FORMULAS };
}

export async function getFormulas(): Promise<GreenAiFormulas> {
  if (cached !== null && Date.now() - cached.at < FORMULAS_TTL_MS) return cached.formulas;
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (cached?.etag) headers['If-None-Match'] = cached.etag;
  let reply;
  try {
    reply = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/green-ai/formulas`,
      method: 'GET',
      headers,
      body: null,
    });
  } catch (error) {
    console.warn('[greenAi] fetch error, using cached/fallback:', error);
    return fallback();
  }
  if (reply.status === 304 && cached !== null) {
    cached = { ...cached, at: Date.now() };
    return cached.formulas;
  }
  if (reply.status !== 200) return fallback();
  let parsed: unknown;
  try {
    parsed = JSON.parse(reply.body);
  } catch {
    return fallback();
  }
  const formulas = readFormulas(parsed);
  if (formulas === null) return fallback();
  cached = { formulas, etag: reply.headers.etag ?? null, at: Date.now() };
  return formulas;
}
