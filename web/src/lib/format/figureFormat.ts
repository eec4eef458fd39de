// Short forms of the figures the dashboard and the reports print: token counts in thousands,
// millions and billions, and physical quantities in a readable unit.

// 12,345 → "12,3K"; below 1,000 the rounded whole number; not finite → "0".
export function formatCompact(value: number): string {
  if (!Number.isFinite(value)) return '0';
  const magnitude = Math.abs(value);
  const scaled = (divisor: number, suffix: string) =>
    `${(value / divisor).toFixed(1).replace('.', ',')}${suffix}`;
  if (magnitude < 1_000) return String(Math.round(value));
  if (magnitude < 1_000_000) return scaled(1_000, 'K');
  if (magnitude < 1_000_000_000) return scaled(1_000_000, 'M');
  return scaled(1_000_000_000, 'B');
}

// "0" for 0; no decimals from 100 up (by magnitude), one from 10, else two.
export function formatScaled(value: number): string {
  if (value === 0) return '0';
  const magnitude = Math.abs(value);
  if (magnitude >= 100) return value.toFixed(0);
  if (magnitude >= 10) return value.toFixed(1);
  return value.toFixed(2);
}

export type BaseUnit = 'kWh' | 'kg' | 'L' | 'h' | 'm²';

export interface ScaledValue {
  value: string;
  unit: string;
}

// Per base unit, from the largest step down: the smallest magnitude of the step, its factor and
// its unit. The last step takes every smaller value.
const STEPS: Readonly<Record<BaseUnit, readonly (readonly [number, number, string])[]>> = {
  kWh: [
    [0.1, 1, 'kWh'],
    [0.001, 1e3, 'Wh'],
    [0.000001, 1e6, 'mWh'],
    [0, 1e9, 'µWh'],
  ],
  kg: [
    [1, 1, 'kg'],
    [0.001, 1e3, 'g'],
    [0.000001, 1e6, 'mg'],
    [0, 1e9, 'µg'],
  ],
  L: [
    [1, 1, 'L'],
    [0.001, 1e3, 'mL'],
    [0, 1e6, 'µL'],
  ],
  h: [
    [1, 1, 't'],
    [1 / 60, 60, 'min'],
    [1 / 3600, 3600, 's'],
    [0, 3_600_000, 'ms'],
  ],
  'm²': [
    [1, 1, 'm²'],
    [0.0001, 1e4, 'cm²'],
    [0.000001, 1e6, 'mm²'],
    [0, 1e12, 'µm²'],
  ],
};

export function scaleUnit(value: number, unit: BaseUnit): ScaledValue {
  if (!Number.isFinite(value) || value === 0) return { value: '0', unit };
  const magnitude = Math.abs(value);
  const steps = STEPS[unit];
  const step = steps.find(([floor]) => magnitude >= floor) ?? steps[steps.length - 1]!;
  return { value: formatScaled(value * step[1]), unit: step[2] };
}

// Chart axes: a tick is written in full, never in exponent form ("6e-2").

const axisNumbers = new Map<string, Intl.NumberFormat>();

export function axisNumberFormat(locale: string, decimals: number, grouping: boolean): Intl.NumberFormat {
  const key = `${locale}|${decimals}|${grouping}`;
  let format = axisNumbers.get(key);
  if (format === undefined) {
    format = new Intl.NumberFormat(locale, { maximumFractionDigits: decimals, useGrouping: grouping });
    axisNumbers.set(key, format);
  }
  return format;
}

// A count or measure on an axis in the interface's language: grouped digits, at most two decimals.
export function formatAxisNumber(value: number, language: string): string {
  if (!Number.isFinite(value)) return '0';
  return axisNumberFormat(language === 'nb' ? 'nb-NO' : 'en-US', 2, true).format(value);
}

