// The green-AI page's figures: saved tokens turned into energy, water, CO₂ and trees with the
// portal's formulas, the yearly projection of the simulator, the everyday equivalents and the
// texts the page writes them in.
import { environmentFromTokens } from '../lib/usage/dashboardSnapshot';
import type { GreenAiFormulas } from '../lib/usage/greenAiFormulas';

export const GREEN_EQUIVALENTS = Object.freeze({
  kgCo2PerCarYear: 1464,
  kwhPerHomeMonth: 1333,
  kgCo2PerFlightOsloBergen: 50,
  litresPerShower: 70,
  kwhPerEvCharge: 75,
  kwhPerPhoneCharge: 0.012,
  gCo2PerCarKm: 122,
});

export interface SliderRange {
  min: number;
  max: number;
  step: number;
  initial: number;
}

export const REQUESTS_PER_DAY: Readonly<SliderRange> = Object.freeze({
  min: 100,
  max: 1_000_000,
  step: 100,
  initial: 10_000,
});

export const TOKENS_PER_REQUEST: Readonly<SliderRange> = Object.freeze({
  min: 100,
  max: 32_000,
  step: 100,
  initial: 4_000,
});

// The four headline quantities, shared by both views.
export interface GreenFigures {
  tokens: number;
  kwh: number;
  waterLiters: number;
  co2Kg: number;
  trees: number;
}

export interface ScaleFigures extends GreenFigures {
  serversSaved: number;
  kwhWithoutCompression: number;
}

function fromTokens(tokens: number, formulas: GreenAiFormulas): GreenFigures {
  const environment = environmentFromTokens(tokens, formulas);
  return {
    tokens,
    kwh: environment.energyKwh,
    waterLiters: environment.waterLiters,
    co2Kg: environment.co2Kg,
    trees: tokens / formulas.tokensPerTreePerYear,
  };
}

export function personalFigures(tokensSaved: number, formulas: GreenAiFormulas): GreenFigures {
  return fromTokens(tokensSaved, formulas);
}

export function scaleFigures(
  requestsPerDay: number,
  tokensPerRequest: number,
  formulas: GreenAiFormulas,
): ScaleFigures {
  const daily = requestsPerDay * tokensPerRequest;
  const saved = daily * formulas.compressionRatioDefault * 365;
  return {
    ...fromTokens(saved, formulas),
    serversSaved: saved / formulas.tokensPerServerUnit,
    kwhWithoutCompression: (daily * 365) / formulas.tokensPerKwh,
  };
}

export interface Equivalents {
  cars: number;
  homes: number;
  flights: number;
  showers: number;
  bottles: number;
  evCharges: number;
  phoneCharges: number;
  carKm: number;
}

export function equivalentsOf(figures: GreenFigures): Equivalents {
  const k = GREEN_EQUIVALENTS;
  return {
    cars: figures.co2Kg / k.kgCo2PerCarYear,
    homes: figures.kwh / k.kwhPerHomeMonth,
    flights: figures.co2Kg / k.kgCo2PerFlightOsloBergen,
    showers: figures.waterLiters / k.litresPerShower,
    bottles: figures.waterLiters * 2,
    evCharges: figures.kwh / k.kwhPerEvCharge,
    phoneCharges: figures.kwh / k.kwhPerPhoneCharge,
    carKm: (figures.co2Kg * 1000) / k.gCo2PerCarKm,
  };
}

// The share of tokens the engine removes, as a whole percentage.
export function compressionPercent(formulas: GreenAiFormulas): number {
  return Math.round(formulas.compressionRatioDefault * 100);
}

// How many of the figure's squares are drawn as saved servers.
export function savedSquares(serversSaved: number, squares: number): number {
  const n = Math.round(serversSaved);
  return Math.min(Math.max(Number.isFinite(n) ? n : 0, 0), squares);
}

// The yearly energy with and without compression, and the width of the second bar in percent of
// the first (at least 2).
export function comparisonBars(figures: ScaleFigures): { without: number; with: number; withWidthPct: number } {
  const without = figures.kwhWithoutCompression;
  const remaining = without - figures.kwh;
  return {
    without,
    with: remaining,
    withWidthPct: Math.max((remaining / Math.max(without, 1)) * 100, 2),
  };
}

export type NumberLocale = 'nb-NO' | 'en-US';

export function numberLocale(language: string): NumberLocale {
  return language === 'nb' ? 'nb-NO' : 'en-US';
}

export function formatWhole(value: number, locale: NumberLocale): string {
  return Math.round(Number.isFinite(value) ? value : 0).toLocaleString(locale, { maximumFractionDigits: 0 });
}

export function formatFixed(value: number, decimals: number, locale: NumberLocale): string {
  return (Number.isFinite(value) ? value : 0).toLocaleString(locale, {
    minimumFractionDigits: decimals,
    maximumFractionDigits: decimals,
  });
}

export interface ValueWithUnit {
  value: string;
  unit: string;
}

// The hero's CO₂: small amounts in grams, else kilograms with fewer decimals as it grows. The
// kilogram unit is the page's text and so left to the caller (`unit` null).
export function heroCo2(kg: number, locale: NumberLocale): { value: string; unit: 'g' | null } {
  if (kg > 0 && kg < 0.01) return { value: formatFixed(kg * 1000, 1, locale), unit: 'g' };
  const decimals = kg < 1 ? 3 : kg < 100 ? 2 : 1;
  return { value: formatFixed(kg, decimals, locale), unit: null };
}

export function personalEnergy(kwh: number, locale: NumberLocale): ValueWithUnit {
  return kwh < 0.001
    ? { value: formatFixed(kwh * 1000, 2, locale), unit: 'Wh' }
    : { value: formatFixed(kwh, 4, locale), unit: 'kWh' };
}

export function personalWater(liters: number, locale: NumberLocale): ValueWithUnit {
  return liters < 0.01
    ? { value: formatFixed(liters * 1000, 1, locale), unit: 'mL' }
    : { value: formatFixed(liters, 3, locale), unit: 'L' };
}

export function personalCo2(kg: number, locale: NumberLocale): ValueWithUnit {
  return kg < 0.001
    ? { value: formatFixed(kg * 1000, 2, locale), unit: 'g' }
    : { value: formatFixed(kg, 4, locale), unit: 'kg' };
}

export function personalTrees(treeYears: number, locale: NumberLocale): string {
  return formatFixed(treeYears, treeYears < 0.01 ? 4 : 3, locale);
}

// The trees card: exponential for the tiniest amounts, fewer decimals as the number grows.
export function formatTrees(trees: number, locale: NumberLocale): string {
  if (trees === 0 || !Number.isFinite(trees)) return '0';
  if (trees < 0.0001) return trees.toExponential(2);
  if (trees < 0.01) return formatFixed(trees, 4, locale);
  if (trees < 1) return formatFixed(trees, 3, locale);
  if (trees < 100) return formatFixed(trees, 2, locale);
  return formatWhole(trees, locale);
}
