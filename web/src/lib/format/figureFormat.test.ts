import { describe, expect, test } from 'vitest';
import { formatUsdTick } from './currency';
import { formatAxisNumber, formatCompact, formatScaled, scaleUnit, type BaseUnit } from './figureFormat';

describe('formatCompact', () => {
  test.each([
    [0, '0'],
    [999.4, '999'],
    [999.5, '1000'],
    [-12, '-12'],
    [1_000, '1,0K'],
    [12_345, '12,3K'],
    [-12_345, '-12,3K'],
    [1_000_000, '1,0M'],
    [-1_000_000, '-1,0M'],
    [2_500_000, '2,5M'],
    [1_000_000_000, '1,0B'],
    [7_250_000_000, '7,3B'],
    [Number.NaN, '0'],
    [Number.POSITIVE_INFINITY, '0'],
  ])('%s → %s', (value, text) => {
    expect(formatCompact(value)).toBe(text);
  });
});

describe('formatScaled', () => {
  test.each([
    [0, '0'],
    [100, '100'],
    [-250.6, '-251'],
    [10, '10.0'],
    [99.94, '99.9'],
    [9.999, '10.00'],
    [0.004, '0.00'],
  ])('%s → %s', (value, text) => {
    expect(formatScaled(value)).toBe(text);
  });
});

describe('scaleUnit', () => {
  test.each<[number, BaseUnit, string, string]>([
    [0, 'kWh', '0', 'kWh'],
    [Number.NaN, 'kg', '0', 'kg'],
    [0.1, 'kWh', '0.10', 'kWh'],
    [0.0999, 'kWh', '99.9', 'Wh'],
    [0.000001, 'kWh', '1.00', 'mWh'],
    [0.0000005, 'kWh', '500', 'µWh'],
    [1, 'kg', '1.00', 'kg'],
    [0.0456, 'kg', '45.6', 'g'],
    [0.0000025, 'kg', '2.50', 'mg'],
    [1e-7, 'kg', '100', 'µg'],
    [1.5, 'L', '1.50', 'L'],
    [0.25, 'L', '250', 'mL'],
    [0.0002, 'L', '200', 'µL'],
    [2, 'h', '2.00', 't'],
    [0.5, 'h', '30.0', 'min'],
    [1 / 60, 'h', '1.00', 'min'],
    [0.01, 'h', '36.0', 's'],
    [0.0001, 'h', '360', 'ms'],
    [3, 'm²', '3.00', 'm²'],
    [0.0005, 'm²', '5.00', 'cm²'],
    [0.000002, 'm²', '2.00', 'mm²'],
    [6.25e-9, 'm²', '6250', 'µm²'],
    [-0.5, 'kWh', '-0.50', 'kWh'],
  ])('%s %s → %s %s', (value, unit, text, shownUnit) => {
    expect(scaleUnit(value, unit)).toEqual({ value: text, unit: shownUnit });
  });
});

// Recharts hands a tick's value to the formatter; below 1e-6 JavaScript writes numbers in exponent
// form, and the axis read "6e-2, 4e-2, …" before its ticks were formatted.
describe('axis ticks', () => {
  test.each([
    [0, '0 USD'],
    [0.06, '0.06 USD'],
    [0.000025, '0.000025 USD'],
    [1e-7, '0.0000001 USD'],
    [0.1 + 0.2, '0.3 USD'],
    [1234.5, '1234.5 USD'],
    [Number.NaN, '0 USD'],
  ])('USD %s → %s', (value, text) => {
    expect(formatUsdTick(value)).toBe(text.replace(' ', '\u00a0'));
  });

  test.each([
    [12_000, 'en', '12,000'],
    [12_000, 'nb', '12\u00a0000'],
    [2.5, 'nb', '2,5'],
    [1e-7, 'en', '0'],
    [Number.POSITIVE_INFINITY, 'en', '0'],
  ])('count %s in %s → %s', (value, language, text) => {
    expect(formatAxisNumber(value, language)).toBe(text);
  });
});
