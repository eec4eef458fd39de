// The compliance export: the climate figures as an XBRL instance tagged for ESRS E1 and the same
// facts as CSV. The identifier scheme (the maker's customer register) and the taxonomy host are
// build values.
import { toCsv } from './csv';
import { utcDate, utcDaysBack } from '../usage/dashboardSnapshot';

export type CompliancePeriod = 'month' | 'year' | 'total';

export interface ComplianceTotals {
  energyKwh: number;
  co2Kg: number;
  waterLiters: number;
  gpuHours: number;
  datacenterAreaM2: number;
  tokensUsed: number;
  requestCount: number;
}

export interface ComplianceInput {
  userName: string;
  userEmail: string;
  organisation: string;
  periodStart: string;
  periodEnd: string;
  totals: ComplianceTotals;
}

export interface XbrlFactRow {
  element: string;
  value: string;
  unit: string;
  context: string;
}

export const CONTEXT_ID = 'C_PERIOD';

const build = { taxonomyHost: __TVQ_BUILD__.taxonomyHost, customerRegisterUri: __TVQ_BUILD__.customerRegisterUri };

export const NAMESPACES: readonly [string, string][] = [
  ['xbrli', 'http://www.xbrl.org/2003/instance'],
  ['xbrldi', 'http://xbrl.org/2006/xbrldi'],
  ['iso4217', 'http://www.xbrl.org/2003/iso4217'],
  ['utr', 'http://www.xbrl.org/2009/utr'],
  ['esrs', `https://${build.taxonomyHost}/taxonomy/esrs/2024`],
];

const UNITS: readonly [string, string][] = [
  ['kWh', 'utr:kWh'],
  ['kg', 'utr:kg'],
  ['L', 'utr:L'],
  ['h', 'utr:h'],
  ['m2', 'utr:m2'],
  ['pure', 'xbrli:pure'],
];

// A magnitude of at least 1 with two decimals, of at least 0.001 with six, smaller ones (0 too)
// in exponential form with six decimals: 1.500000e-7, 0.000000e+0. Not finite: "0".
export function formatXbrlNumber(value: number): string {
  if (!Number.isFinite(value)) return '0';
  const magnitude = Math.abs(value);
  if (magnitude >= 1) return value.toFixed(2);
  if (magnitude >= 0.001) return value.toFixed(6);
  return value.toExponential(6);
}

// "&" first, so the other entities are not escaped twice.
export function xmlEscape(text: string): string {
  return text
    .replaceAll('&', '&amp;')
    .replaceAll('<', '&lt;')
    .replaceAll('>', '&gt;')
    .replaceAll('"', '&quot;')
    .replaceAll("'", '&apos;');
}

// A whole number in plain digits, without grouping or exponent.
function wholeNumber(value: number): string {
  if (!Number.isFinite(value)) return '0';
  return Math.round(value).toLocaleString('en-US', { useGrouping: false, maximumFractionDigits: 0 });
}

export function factRows(input: ComplianceInput): XbrlFactRow[] {
  const t = input.totals;
  const fact = (element: string, value: string, unit: string): XbrlFactRow => ({ element, value, unit, context: CONTEXT_ID });
  return [
    fact('esrs:EnergyConsumption', formatXbrlNumber(t.energyKwh), 'kWh'),
    fact('esrs:GrossDirectGHGEmissionsCO2Equivalents', formatXbrlNumber(t.co2Kg), 'kg'),
    fact('esrs:WaterWithdrawal', formatXbrlNumber(t.waterLiters), 'L'),
    fact('esrs:ComputeGpuHours', formatXbrlNumber(t.gpuHours), 'h'),
    fact('esrs:DatacenterFloorArea', formatXbrlNumber(t.datacenterAreaM2), 'm2'),
    fact('esrs:TokensConsumed', wholeNumber(t.tokensUsed), 'pure'),
    fact('esrs:AiRequests', wholeNumber(t.requestCount), 'pure'),
  ];
}

function organisationOf(input: ComplianceInput): string {
  return input.organisation || input.userName || input.userEmail;
}

export function buildEsrsXbrl(input: ComplianceInput): { xml: string; rows: XbrlFactRow[] } {
  const rows = factRows(input);
  const entity = xmlEscape(organisationOf(input) || 'TVQ user');
  const lines = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<xbrli:xbrl',
    ...NAMESPACES.map(([prefix, uri], i) => `    xmlns:${prefix}="${xmlEscape(uri)}"${i === NAMESPACES.length - 1 ? '>' : ''}`),
    `  <xbrli:context id="${CONTEXT_ID}">`,
    '    <xbrli:entity>',
    `      <xbrli:identifier scheme="${xmlEscape(build.customerRegisterUri)}">${entity}</xbrli:identifier>`,
    '    </xbrli:entity>',
    '    <xbrli:period>',
    `      <xbrli:startDate>${xmlEscape(input.periodStart)}</xbrli:startDate>`,
    `      <xbrli:endDate>${xmlEscape(input.periodEnd)}</xbrli:endDate>`,
    '    </xbrli:period>',
    '  </xbrli:context>',
    ...UNITS.map(([id, measure]) => `  <xbrli:unit id="U_${id}"><xbrli:measure>${measure}</xbrli:measure></xbrli:unit>`),
    ...rows.map(
      (row) =>
        `    <${row.element} contextRef="${CONTEXT_ID}" unitRef="U_${row.unit}" decimals="6">${xmlEscape(row.value)}</${row.element}>`,
    ),
    '</xbrli:xbrl>',
  ];
  return { xml: `${lines.join('\n')}\n`, rows };
}

export const CSV_HEADER = ['element', 'value', 'unit', 'context_period_start', 'context_period_end', 'organisation'];

// The organisation is always quoted; the shared writer guards it against formula injection.
export function buildComplianceCsv(input: ComplianceInput): string {
  const organisation = organisationOf(input);
  return toCsv(
    CSV_HEADER,
    factRows(input).map((row) => [row.element, row.value, row.unit, input.periodStart, input.periodEnd, organisation]),
    [{}, {}, {}, {}, {}, { quoted: true }],
  );
}

// The end is today's UTC date; the start the first of its month, the same date a year before (a
// 29 February falls back to 1 March), or the UTC date 365 days back.
export function reportPeriodRange(period: CompliancePeriod, now = new Date()): { start: string; end: string } {
  const end = utcDate(now);
  if (period === 'month') return { start: `${end.slice(0, 8)}01`, end };
  if (period === 'total') return { start: utcDaysBack(now, 365), end };
  const year = Number(end.slice(0, 4)) - 1;
  const monthDay = end.slice(5);
  const start = monthDay === '02-29' ? `${year}-03-01` : `${year}-${monthDay}`;
  return { start, end };
}
