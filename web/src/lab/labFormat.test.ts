import { describe, expect, test } from 'vitest';
import { chartData, formatMetric, formatPricePer1k, MODEL_OPTION_HEADING, modelOptionText, runExportText } from './labFormat';

describe('the model choice', () => {
  test.each([
    { price: 0, text: '—' },
    { price: null, text: '—' },
    { price: 0.015, text: '$0.0150' },
    { price: 0.01, text: '$0.0100' },
    { price: 0.0025, text: '$0.00250' },
    { price: 0.001, text: '$0.00100' },
    { price: 0.00015, text: '$0.000150' },
  ])('a price of $price per 1,000 tokens reads $text', ({ price, text }) => {
    expect(formatPricePer1k(price)).toBe(text);
  });

  test('options are fixed columns whose blanks the list keeps', () => {
    const option = modelOptionText('OpenAI Platform', 'A model name well over thirty characters long', '$0.00250', '—');
    const plain = option.replaceAll('\u00a0', ' ');
    expect(option).not.toContain(' ');
    expect(plain).toBe(`OpenAI Plat  ${'A model name well over thirty '}   $0.00250          —`);
    expect(MODEL_OPTION_HEADING.replaceAll('\u00a0', ' ')).toBe(`PROVIDER     ${'MODEL'.padEnd(30)}   INPUT/1K  OUTPUT/1K`);
  });
});

describe('the chart', () => {
  test('one row per distinct x, ascending; named colours, the others in turn by position', () => {
    const data = chartData([
      { series: 'withQuarn', x: 2, y: 0.2 },
      { series: 'bypassed', x: 2, y: 0.5 },
      { series: 'withQuarn', x: 1, y: 0.1 },
      { series: 'compressed', x: 1, y: 40 },
    ]);
    expect(data.rows).toEqual([
      { x: 1, withQuarn: 0.1, compressed: 40 },
      { x: 2, withQuarn: 0.2, bypassed: 0.5 },
    ]);
    expect(data.series).toEqual([
      { name: 'withQuarn', colour: '#00b4d8' },
      { name: 'bypassed', colour: '#3fb950' },
      { name: 'compressed', colour: '#3fb950' },
    ]);
    expect(data.values).toBe('number');
  });

  test.each([
    { series: ['withQuarn', 'bypassed'], values: 'usd' },
    { series: ['original', 'compressed'], values: 'number' },
    { series: ['withQuarn', 'recall'], values: 'number' },
  ])('a chart of $series measures $values', ({ series, values }) => {
    expect(chartData(series.map((name, x) => ({ series: name, x, y: 0.00003 }))).values).toBe(values);
  });
});

describe('metrics and the export', () => {
  test.each([
    { metric: { name: 'n', value: 12345, unit: 'tokens' }, locale: 'en-US', text: '12,345 tokens' },
    { metric: { name: 'n', value: 12345 }, locale: 'nb-NO', text: '12\u00a0345' },
    { metric: { name: 'r', value: 0.5 }, locale: 'en-US', text: '0.500000' },
    { metric: { name: 'c', value: 0.00012, unit: 'USD' }, locale: 'en-US', text: '0.000120 USD' },
  ])('$metric.value in $locale reads $text', ({ metric, locale, text }) => {
    expect(formatMetric(metric, locale)).toBe(text);
  });

  test('the export carries the English verdict and empty lists for a run without them', () => {
    const text = runExportText(
      { id: 'token-estimate', name: 'Token- og kostnadsestimat' } as never,
      { ok: true, output: 'out', durationMs: 12, verdict: undefined, verdictNb: 'norsk' },
      new Date(Date.UTC(2026, 4, 1)),
    );
    expect(JSON.parse(text)).toEqual({
      testId: 'token-estimate',
      testName: 'Token- og kostnadsestimat',
      runAt: '2026-05-01T00:00:00.000Z',
      ok: true,
      verdict: '',
      durationMs: 12,
      metrics: [],
      chart: [],
      output: 'out',
    });
    expect(text.split('\n')[1]).toBe('  "testId": "token-estimate",');
  });
});
