// What the lab page shows of a run and of the models a test may bill: the model choice's
// monospaced columns, the chart's rows and colours, the metric values and the run export.
import type { LabTestDefinition } from '../lib/lab/definitions';
import type { LabRunResult } from './runner';
import type { LabTestChartPoint, LabTestMetric } from './types';

const NBSP = '\u00a0';

// A price per 1,000 tokens: "—" for none, else in dollars with more decimals the smaller it is.
export function formatPricePer1k(price: number | null | undefined): string {
  if (price === null || price === undefined || !(price > 0)) return '—';
  if (price >= 0.01) return `$${price.toFixed(4)}`;
  if (price >= 0.001) return `$${price.toFixed(5)}`;
  return `$${price.toFixed(6)}`;
}

function column(text: string, width: number): string {
  return text.slice(0, width).padEnd(width);
}

// One option of the model choice: provider, name and the two prices in fixed columns (blanks that
// the list keeps).
export function modelOptionText(provider: string, name: string, input: string, output: string): string {
  const text = `${column(provider, 11)}  ${column(name, 30)}  ${input.padStart(9)}  ${output.padStart(9)}`;
  return text.replaceAll(' ', NBSP);
}

export const MODEL_OPTION_HEADING = modelOptionText('PROVIDER', 'MODEL', 'INPUT/1K', 'OUTPUT/1K');

const NAMED_COLOURS: Record<string, string> = {
  original: '#f85149',
  compressed: '#3fb950',
  recall: '#00b4d8',
};
const ROTATION = ['#00b4d8', '#3fb950', '#d29922', '#f85149'];

// The series whose points are USD charges (the A/B cost test's turns); every other series counts
// tokens, entries or hits.
const MONEY_SERIES: ReadonlySet<string> = new Set(['withQuarn', 'bypassed']);

export interface ChartData {
  rows: Record<string, number>[];
  series: { name: string; colour: string }[];
  // What the y-axis measures: USD when every series is a charge.
  values: 'usd' | 'number';
}

// One row per distinct x, ascending, holding each series' y at that x.
export function chartData(points: readonly LabTestChartPoint[]): ChartData {
  const names: string[] = [];
  const byX = new Map<number, Record<string, number>>();
  for (const point of points) {
    if (!names.includes(point.series)) names.push(point.series);
    const row = byX.get(point.x) ?? { x: point.x };
    row[point.series] = point.y;
    byX.set(point.x, row);
  }
  return {
    rows: [...byX.values()].sort((a, b) => a.x! - b.x!),
    series: names.map((name, index) => ({
      name,
      colour: NAMED_COLOURS[name] ?? ROTATION[index % ROTATION.length]!,
    })),
    values: names.length > 0 && names.every((name) => MONEY_SERIES.has(name)) ? 'usd' : 'number',
  };
}

// Whole numbers with the locale's digit grouping, others with 6 decimals; then the unit.
export function formatMetric(metric: LabTestMetric, locale: string): string {
  const value = Number.isInteger(metric.value)
    ? metric.value.toLocaleString(locale)
    : metric.value.toFixed(6);
  return metric.unit ? `${value} ${metric.unit}` : value;
}

export function formatSeconds(ms: number): string {
  return `${(ms / 1000).toFixed(2)}s`;
}

export interface LabRunExport {
  testId: string;
  testName: string;
  runAt: string;
  ok: boolean;
  verdict: string;
  durationMs: number;
  metrics: LabTestMetric[];
  chart: LabTestChartPoint[];
  output: string;
}

export function runExportText(definition: LabTestDefinition, result: LabRunResult, now: Date): string {
  const exported: LabRunExport = {
    testId: definition.id,
    testName: definition.name,
    runAt: now.toISOString(),
    ok: result.ok,
    verdict: result.verdict ?? '',
    durationMs: result.durationMs,
    metrics: result.metrics ?? [],
    chart: result.chart ?? [],
    output: result.output,
  };
  return JSON.stringify(exported, null, 2);
}

export function exportFileName(testId: string, now: Date): string {
  return `lab-${testId}-${now.getTime()}.json`;
}
