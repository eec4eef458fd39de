import { afterEach, describe, expect, test, vi } from 'vitest';
import fixture from '../../test/esrsE1.fixture.xbrl?raw';
import {
  buildComplianceCsv,
  buildEsrsXbrl,
  formatXbrlNumber,
  reportPeriodRange,
  xmlEscape,
  type ComplianceInput,
  type CompliancePeriod,
} from './compliance';

const totals = {
  energyKwh: 12.5,
  co2Kg: 0.5,
  waterLiters: 0,
  gpuHours: 0.0004,
  datacenterAreaM2: 1.5e-7,
  tokensUsed: 12345678,
  requestCount: 42,
};

const input = (over: Partial<ComplianceInput> = {}): ComplianceInput => ({
  userName: 'Kari',
  userEmail: 'kari@fjord.example',
  organisation: 'Fjord & S<ø>n\'s "AS"',
  periodStart: '2024-03-01',
  periodEnd: '2025-02-28',
  totals,
  ...over,
});

afterEach(() => vi.useRealTimers());

describe('formatXbrlNumber', () => {
  test.each([
    [12.5, '12.50'],
    [1, '1.00'],
    [-3.456, '-3.46'],
    [0.5, '0.500000'],
    [0.001, '0.001000'],
    [0.0004, '4.000000e-4'],
    [1.5e-7, '1.500000e-7'],
    [0, '0.000000e+0'],
    [-0.0002, '-2.000000e-4'],
    [123456789.126, '123456789.13'],
    [Number.NaN, '0'],
    [Number.NEGATIVE_INFINITY, '0'],
  ])('%s → %s', (value, text) => {
    expect(formatXbrlNumber(value)).toBe(text);
  });
});

test.each([
  ['a & b', 'a &amp; b'],
  ['&lt;', '&amp;lt;'],
  ['<x y="1">\'', '&lt;x y=&quot;1&quot;&gt;&apos;'],
  ['Åse', 'Åse'],
])('xmlEscape(%j) → %j', (text, escaped) => {
  expect(xmlEscape(text)).toBe(escaped);
});

describe('the XBRL document', () => {
  test('line by line as laid out, every text escaped', () => {
    expect(buildEsrsXbrl(input()).xml).toBe(fixture);
  });

  test('the seven facts in order, the context shown by its id', () => {
    const { rows } = buildEsrsXbrl(input());
    expect(rows.map((r) => [r.element, r.value, r.unit, r.context])).toEqual([
      ['esrs:EnergyConsumption', '12.50', 'kWh', 'C_PERIOD'],
      ['esrs:GrossDirectGHGEmissionsCO2Equivalents', '0.500000', 'kg', 'C_PERIOD'],
      ['esrs:WaterWithdrawal', '0.000000e+0', 'L', 'C_PERIOD'],
      ['esrs:ComputeGpuHours', '4.000000e-4', 'h', 'C_PERIOD'],
      ['esrs:DatacenterFloorArea', '1.500000e-7', 'm2', 'C_PERIOD'],
      ['esrs:TokensConsumed', '12345678', 'pure', 'C_PERIOD'],
      ['esrs:AiRequests', '42', 'pure', 'C_PERIOD'],
    ]);
  });

  test.each([
    [{ organisation: '', userName: 'Kari' }, 'Kari'],
    [{ organisation: '', userName: '', userEmail: 'kari@fjord.example' }, 'kari@fjord.example'],
    [{ organisation: '', userName: '', userEmail: '' }, 'TVQ user'],
  ])('the entity name falls back: %j → %s', (over, entity) => {
    expect(buildEsrsXbrl(input(over)).xml).toContain(`">${entity}</xbrli:identifier>`);
  });

  test('counts are whole numbers without grouping or exponent', () => {
    const { rows } = buildEsrsXbrl(input({ totals: { ...totals, tokensUsed: 1e21, requestCount: 2.6 } }));
    expect(rows[5]!.value).toBe('1000000000000000000000');
    expect(rows[6]!.value).toBe('3');
  });
});

describe('the CSV file', () => {
  test('a header, one line per fact, the organisation quoted as it is, no line feed at the end', () => {
    const csv = buildComplianceCsv(input());
    const lines = csv.split('\n');
    expect(lines).toHaveLength(8);
    expect(lines[0]).toBe('element,value,unit,context_period_start,context_period_end,organisation');
    expect(lines[1]).toBe('esrs:EnergyConsumption,12.50,kWh,2024-03-01,2025-02-28,"Fjord & S<ø>n\'s ""AS"""');
    expect(lines[7]).toBe('esrs:AiRequests,42,pure,2024-03-01,2025-02-28,"Fjord & S<ø>n\'s ""AS"""');
    expect(csv.endsWith('\n')).toBe(false);
  });

  test.each([
    [{ organisation: '', userName: '', userEmail: '' }, '""'],
    [{ organisation: '=HYPERLINK("x")' }, '"\'=HYPERLINK(""x"")"'],
  ])('the organisation column for %j', (over, field) => {
    expect(buildComplianceCsv(input(over)).split('\n')[1]!.endsWith(`,${field}`)).toBe(true);
  });
});

describe('the period ranges', () => {
  test.each<[string, CompliancePeriod, string, string]>([
    ['2025-06-15T12:00:00Z', 'month', '2025-06-01', '2025-06-15'],
    ['2025-06-15T12:00:00Z', 'year', '2024-06-15', '2025-06-15'],
    ['2025-06-15T12:00:00Z', 'total', '2024-06-15', '2025-06-15'],
    ['2024-02-29T08:00:00Z', 'year', '2023-03-01', '2024-02-29'],
    ['2024-02-29T08:00:00Z', 'total', '2023-03-01', '2024-02-29'],
    ['2025-03-01T08:00:00Z', 'total', '2024-03-01', '2025-03-01'],
    ['2025-02-28T08:00:00Z', 'year', '2024-02-28', '2025-02-28'],
    // Shortly after midnight on the first in Oslo it is still the last of the month in UTC.
    ['2025-02-28T23:30:00Z', 'month', '2025-02-01', '2025-02-28'],
  ])('%s %s → %s to %s', (now, period, start, end) => {
    expect(reportPeriodRange(period, new Date(now))).toEqual({ start, end });
  });
});
