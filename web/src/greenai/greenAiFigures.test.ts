import { describe, expect, test } from 'vitest';
import { DEFAULT_FORMULAS } from '../lib/usage/greenAiFormulas';
import {
  comparisonBars,
  compressionPercent,
  equivalentsOf,
  formatTrees,
  formatWhole,
  heroCo2,
  personalCo2,
  personalEnergy,
  personalFigures,
  personalTrees,
  personalWater,
  REQUESTS_PER_DAY,
  savedSquares,
  scaleFigures,
  TOKENS_PER_REQUEST,
} from './greenAiFigures';

const formulas = { ...DEFAULT_FORMULAS };
// Non-breaking blanks (the Norwegian thousands separator) read as plain ones.
const plain = (text: string) => text.replace(/[\u00a0\u202f]/g, ' ');

describe('the yearly projection', () => {
  test('the simulator’s defaults save 13,286,000,000 tokens a year and 3 of 16 servers', () => {
    const year = scaleFigures(REQUESTS_PER_DAY.initial, TOKENS_PER_REQUEST.initial, formulas);
    expect(formatWhole(year.tokens, 'en-US')).toBe('13,286,000,000');
    expect(year.kwh).toBeCloseTo(13_286, 6);
    expect(year.serversSaved).toBeCloseTo(2.6572, 6);
    expect(savedSquares(year.serversSaved, formulas.serversPerFigure)).toBe(3);
    expect(year.kwhWithoutCompression).toBe(14_600);
    expect(compressionPercent(formulas)).toBe(91);
    const bars = comparisonBars(year);
    expect([formatWhole(bars.without, 'en-US'), formatWhole(bars.with, 'en-US')]).toEqual(['14,600', '1,314']);
    expect(bars.withWidthPct).toBeCloseTo(9, 6);
  });

  test.each([
    { requests: 1_000_000, tokens: 32_000, squares: 16 },
    { requests: 100, tokens: 100, squares: 0 },
    { requests: 20_000, tokens: 4_000, squares: 5 },
  ])('$requests requests of $tokens tokens fill $squares squares', ({ requests, tokens, squares }) => {
    const year = scaleFigures(requests, tokens, formulas);
    expect(savedSquares(year.serversSaved, formulas.serversPerFigure)).toBe(squares);
  });

  test('a bar of almost nothing is still drawn 2 % wide', () => {
    const none = scaleFigures(100, 100, { ...formulas, compressionRatioDefault: 1 });
    expect(comparisonBars(none)).toEqual({ without: 3.65, with: 0, withWidthPct: 2 });
  });
});

describe('the personal figures', () => {
  test('500 saved tokens read as 0.50 Wh, 2.3 mL and 0.36 g with the default formulas', () => {
    const mine = personalFigures(500, formulas);
    expect(personalEnergy(mine.kwh, 'en-US')).toEqual({ value: '0.50', unit: 'Wh' });
    expect(personalWater(mine.waterLiters, 'en-US')).toEqual({ value: '2.3', unit: 'mL' });
    expect(personalCo2(mine.co2Kg, 'en-US')).toEqual({ value: '0.36', unit: 'g' });
    expect(personalTrees(mine.trees, 'en-US')).toBe('0.0000');
  });

  test.each([
    { tokens: 5_000_000, locale: 'en-US', energy: ['5.0000', 'kWh'], water: ['23.041', 'L'], co2: ['3.6000', 'kg'], trees: '0.164' },
    { tokens: 5_000_000, locale: 'nb-NO', energy: ['5,0000', 'kWh'], water: ['23,041', 'L'], co2: ['3,6000', 'kg'], trees: '0,164' },
    { tokens: 1_500, locale: 'nb-NO', energy: ['0,0015', 'kWh'], water: ['6,9', 'mL'], co2: ['0,0011', 'kg'], trees: '0,0000' },
    { tokens: 900, locale: 'nb-NO', energy: ['0,90', 'Wh'], water: ['4,1', 'mL'], co2: ['0,65', 'g'], trees: '0,0000' },
  ] as const)('$tokens tokens in the tiles ($locale)', ({ tokens, locale, energy, water, co2, trees }) => {
    const mine = personalFigures(tokens, formulas);
    const pair = (v: { value: string; unit: string }) => [v.value, v.unit];
    expect(pair(personalEnergy(mine.kwh, locale))).toEqual(energy);
    expect(pair(personalWater(mine.waterLiters, locale))).toEqual(water);
    expect(pair(personalCo2(mine.co2Kg, locale))).toEqual(co2);
    expect(personalTrees(mine.trees, locale)).toBe(trees);
  });
});

describe('the everyday equivalents', () => {
  test('the defaults’ year in cars, homes, flights, showers, bottles, charges and kilometres', () => {
    const year = scaleFigures(REQUESTS_PER_DAY.initial, TOKENS_PER_REQUEST.initial, formulas);
    const equivalents = equivalentsOf(year);
    const whole = Object.fromEntries(Object.entries(equivalents).map(([name, n]) => [name, formatWhole(n, 'en-US')]));
    // 9,565.92 kg CO₂, 13,286 kWh and 61,225.81 L of water.
    expect(whole).toEqual({
      cars: '7',
      homes: '10',
      flights: '191',
      showers: '875',
      bottles: '122,452',
      evCharges: '177',
      phoneCharges: '1,107,167',
      carKm: '78,409',
    });
  });

  test.each([
    { co2Kg: 1464, kwh: 0, waterLiters: 0, name: 'cars', n: 1 },
    { co2Kg: 0, kwh: 1333, waterLiters: 0, name: 'homes', n: 1 },
    { co2Kg: 100, kwh: 0, waterLiters: 0, name: 'flights', n: 2 },
    { co2Kg: 0, kwh: 0, waterLiters: 140, name: 'showers', n: 2 },
    { co2Kg: 0, kwh: 0, waterLiters: 1.5, name: 'bottles', n: 3 },
    { co2Kg: 0, kwh: 150, waterLiters: 0, name: 'evCharges', n: 2 },
    { co2Kg: 0, kwh: 0.024, waterLiters: 0, name: 'phoneCharges', n: 2 },
    { co2Kg: 0.244, kwh: 0, waterLiters: 0, name: 'carKm', n: 2 },
  ] as const)('$name from CO₂ $co2Kg kg, $kwh kWh and $waterLiters L', ({ name, n, ...figures }) => {
    expect(equivalentsOf({ tokens: 0, trees: 0, ...figures })[name]).toBeCloseTo(n, 9);
  });
});

describe('the texts of the figures', () => {
  test.each([
    { kg: 0.004, locale: 'en-US', value: '4.0', unit: 'g' },
    { kg: 0.0095, locale: 'nb-NO', value: '9,5', unit: 'g' },
    { kg: 0, locale: 'en-US', value: '0.000', unit: null },
    { kg: 0.01, locale: 'en-US', value: '0.010', unit: null },
    { kg: 0.5, locale: 'en-US', value: '0.500', unit: null },
    { kg: 42.125, locale: 'en-US', value: '42.13', unit: null },
    { kg: 9565.92, locale: 'en-US', value: '9,565.9', unit: null },
    { kg: 9565.92, locale: 'nb-NO', value: '9 565,9', unit: null },
  ] as const)('the hero writes $kg kg as $value $unit ($locale)', ({ kg, locale, value, unit }) => {
    const hero = heroCo2(kg, locale);
    expect({ value: plain(hero.value), unit: hero.unit }).toEqual({ value, unit });
  });

  test.each([
    [0, '0'],
    [0.00005, '5.00e-5'],
    [0.005, '0.0050'],
    [0.5, '0.500'],
    [31.3, '31.30'],
    [313.1, '313'],
    [313_100, '313,100'],
  ])('the trees card writes %d as %j', (trees, text) => {
    expect(formatTrees(trees, 'en-US')).toBe(text);
  });

  test.each([
    [13_286_000_000, 'nb-NO', '13 286 000 000'],
    [1_314.4, 'en-US', '1,314'],
    [0.5, 'en-US', '1'],
  ] as const)('%d as a whole number in %s is %j', (value, locale, text) => {
    expect(plain(formatWhole(value, locale))).toBe(text);
  });
});
