// The four PDF reports: A4 portrait in points, margins of 48, Liberation Sans (Helvetica's
// metrics) in three styles, a coloured head on the first page, tables by jspdf-autotable, and on
// every page the footer with "Page n of m". Each builder answers the file's bytes.
import { jsPDF } from 'jspdf';
import { autoTable, type RowInput, type UserOptions } from 'jspdf-autotable';
import type { EnvironmentFigures } from '../usage/dashboardSnapshot';
import { scaleUnit, type BaseUnit } from '../format/figureFormat';
import type { PdfFontFiles } from './pdfFonts';
import { netSavedUsd, recallPerTurn, type ModelUsageRow, type QuarnSavingsData } from './reportFigures';

type Rgb = [number, number, number];

export const ACCENT: Rgb = [0, 180, 216];
export const TEXT: Rgb = [13, 17, 23];
export const MUTED: Rgb = [125, 133, 144];
const WHITE: Rgb = [255, 255, 255];

export const MARGIN = 48;
const FONT = 'LiberationSans';
const HEAD_END = 134;

// Translates a dictionary key.
export type Label = (key: string) => string;

export interface ReportUser {
  name: string;
  email: string;
}

export interface MoneyFormat {
  // The currency formatter's precise form.
  money: (usd: number) => string;
  // "nb-NO" or "en-US".
  numberLocale: string;
}

export interface ReportDocument {
  doc: jsPDF;
  cursor: number;
  margin: number;
  pageWidth: number;
}

// Each style is read into the document when it is first used (reading a font file is most of the
// time a report takes); the fonts of each document are kept for that.
const documentFonts = new WeakMap<jsPDF, { files: PdfFontFiles; added: Set<keyof PdfFontFiles> }>();

function useStyle(doc: jsPDF, style: keyof PdfFontFiles): void {
  const fonts = documentFonts.get(doc);
  if (!fonts || fonts.added.has(style)) return;
  const file = `${FONT}-${style}.ttf`;
  doc.addFileToVFS(file, fonts.files[style]);
  doc.addFont(file, FONT, style);
  fonts.added.add(style);
}

function newDocument(fonts: PdfFontFiles): jsPDF {
  const doc = new jsPDF({ unit: 'pt', format: 'a4', orientation: 'portrait' });
  documentFonts.set(doc, { files: fonts, added: new Set() });
  // The tables set their font themselves: the two styles they use are there from the start.
  useStyle(doc, 'normal');
  useStyle(doc, 'bold');
  doc.setFont(FONT, 'normal');
  return doc;
}

function font(doc: jsPDF, style: 'normal' | 'bold' | 'italic', size: number, color: Rgb): void {
  useStyle(doc, style);
  doc.setFont(FONT, style);
  doc.setFontSize(size);
  doc.setTextColor(...color);
}

function longNorwegianDate(at: Date): string {
  return new Intl.DateTimeFormat('nb-NO', { day: 'numeric', month: 'long', year: 'numeric' }).format(at);
}

interface HeadText {
  title: string;
  user: ReportUser;
  periodField: string;
  periodName: string;
}

function drawHead(doc: jsPDF, head: HeadText): void {
  const width = doc.internal.pageSize.getWidth();
  doc.setFillColor(...ACCENT);
  doc.rect(0, 0, width, 64, 'F');
  font(doc, 'bold', 20, WHITE);
  doc.text('Ombrix', MARGIN, 36);
  font(doc, 'normal', 11, WHITE);
  doc.text(head.title, MARGIN, 52);
  font(doc, 'normal', 9, WHITE);
  doc.text(longNorwegianDate(new Date()), width - MARGIN, 52, { align: 'right' });
  font(doc, 'bold', 10, TEXT);
  doc.text(head.user.name !== '' ? head.user.name : head.user.email, MARGIN, 96);
  font(doc, 'normal', 9, MUTED);
  doc.text(`${head.periodField}: ${head.periodName}`, MARGIN, 110);
}

export function startReportPdf(head: HeadText, fonts: PdfFontFiles): ReportDocument {
  const doc = newDocument(fonts);
  drawHead(doc, head);
  return { doc, cursor: HEAD_END, margin: MARGIN, pageWidth: doc.internal.pageSize.getWidth() };
}

export function pdfSectionHeading(doc: jsPDF, text: string, y: number, x = MARGIN): number {
  font(doc, 'bold', 11, ACCENT);
  doc.text(text.toUpperCase(), x, y);
  return y + 12;
}

// Where the last table ended.
function tableEnd(doc: jsPDF, fallback: number): number {
  return (doc as unknown as { lastAutoTable?: { finalY?: number } }).lastAutoTable?.finalY ?? fallback;
}

type ColumnStyles = NonNullable<UserOptions['columnStyles']>;

// A table without rules or shading, the first column bold; the cursor 24 below its end.
function plainTable(doc: jsPDF, y: number, body: RowInput[], firstWidth: number, rightAligned = true): number {
  const columnStyles: ColumnStyles = { 0: { cellWidth: firstWidth, fontStyle: 'bold' } };
  if (rightAligned) columnStyles[1] = { halign: 'right' };
  autoTable(doc, {
    startY: y,
    theme: 'plain',
    body,
    margin: { left: MARGIN, right: MARGIN },
    styles: { font: FONT, fontSize: 10, cellPadding: 6, textColor: TEXT },
    columnStyles,
  });
  return tableEnd(doc, y) + 24;
}

// Shaded alternate rows under a header row in the accent colour; the cursor 24 below its end.
function stripedTable(
  doc: jsPDF,
  y: number,
  head: string[],
  body: RowInput[],
  options: { fontSize: number; padding: number; columnStyles: ColumnStyles },
): number {
  autoTable(doc, {
    startY: y,
    theme: 'striped',
    head: [head],
    body,
    margin: { left: MARGIN, right: MARGIN },
    styles: { font: FONT, fontSize: options.fontSize, cellPadding: options.padding, textColor: TEXT },
    headStyles: { fillColor: ACCENT, textColor: WHITE, fontStyle: 'bold' },
    columnStyles: options.columnStyles,
  });
  return tableEnd(doc, y) + 24;
}

function wrapped(doc: jsPDF, text: string, y: number, style: 'normal' | 'italic', size: number, color: Rgb): number {
  font(doc, style, size, color);
  const width = doc.internal.pageSize.getWidth() - 2 * MARGIN;
  let cursor = y;
  for (const line of doc.splitTextToSize(text, width) as string[]) {
    doc.text(line, MARGIN, cursor);
    cursor += 12;
  }
  return cursor;
}

export function finishReportPdf(doc: jsPDF, label: Label): Uint8Array {
  const pages = doc.getNumberOfPages();
  const width = doc.internal.pageSize.getWidth();
  const bottom = doc.internal.pageSize.getHeight() - 24;
  for (let page = 1; page <= pages; page += 1) {
    doc.setPage(page);
    font(doc, 'normal', 8, MUTED);
    doc.text(label('reports.klima.poweredBy'), MARGIN, bottom);
    doc.text(
      `${label('reports.klima.pageLabel')} ${page} ${label('reports.klima.of')} ${pages}`,
      width - MARGIN,
      bottom,
      { align: 'right' },
    );
  }
  return new Uint8Array(doc.output('arraybuffer'));
}

const nbNumber = new Intl.NumberFormat('nb-NO');

// --- the climate report ---------------------------------------------------------------------------

export type ReportPeriod = 'month' | 'year' | 'total';

export interface PeriodFigures {
  tokensUsed: number;
  requestCount: number;
}

export interface ClimateReportInput {
  user: ReportUser;
  periodName: string;
  summary: PeriodFigures;
  environment: EnvironmentFigures;
}

const CLIMATE_ROWS: readonly [string, keyof EnvironmentFigures, BaseUnit][] = [
  ['reports.klima.energy', 'energyKwh', 'kWh'],
  ['reports.klima.co2', 'co2Kg', 'kg'],
  ['reports.klima.water', 'waterLiters', 'L'],
  ['reports.klima.gpu', 'gpuHours', 'h'],
  ['reports.klima.area', 'datacenterAreaM2', 'm²'],
];

export function buildClimateReportPdf(input: ClimateReportInput, label: Label, fonts: PdfFontFiles): Uint8Array {
  const { doc } = startReportPdf(
    {
      title: label('reports.klima.viewTitle'),
      user: input.user,
      periodField: label('reports.klima.period'),
      periodName: input.periodName,
    },
    fonts,
  );
  let y = pdfSectionHeading(doc, label('reports.klima.summary'), HEAD_END);
  y = plainTable(
    doc,
    y,
    [
      [label('reports.klima.tokensUsed'), nbNumber.format(input.summary.tokensUsed)],
      [label('reports.klima.requestCount'), nbNumber.format(input.summary.requestCount)],
    ],
    200,
  );
  y = pdfSectionHeading(doc, label('reports.klima.breakdown'), y);
  y = stripedTable(
    doc,
    y,
    [label('reports.klima.breakdown'), 'Verdi', 'SI-base'],
    CLIMATE_ROWS.map(([key, field, unit]) => {
      const value = input.environment[field];
      const scaled = scaleUnit(value, unit);
      return [label(key), `${scaled.value} ${scaled.unit}`, `${value.toExponential(3)} ${unit}`];
    }),
    {
      fontSize: 10,
      padding: 8,
      // Three columns of 200 would run past the right margin (the page has 499 between the
      // margins): the first keeps its 200, the other two share the rest.
      columnStyles: {
        0: { cellWidth: 200 },
        1: { halign: 'right' },
        2: { halign: 'right', textColor: MUTED },
      },
    },
  );
  if (y > 700) {
    doc.addPage();
    y = 48;
  }
  y = pdfSectionHeading(doc, label('reports.klima.methodology'), y) + 4;
  wrapped(doc, label('reports.klima.methodologyText'), y, 'normal', 9, TEXT);
  return finishReportPdf(doc, label);
}

// --- the usage report -----------------------------------------------------------------------------

export interface UsageDailyRow {
  date: string;
  requestCount: number;
  tokensUsed: number;
  spentUsd: number;
  savingsUsd: number;
}

export interface UsageReportInput {
  user: ReportUser;
  periodName: string;
  requests: number;
  tokens: number;
  spentUsd: number;
  savingsUsd: number;
  savingsPct: number;
  daily: UsageDailyRow[];
}

export function buildTotalReportPdf(
  input: UsageReportInput,
  label: Label,
  format: MoneyFormat,
  fonts: PdfFontFiles,
): Uint8Array {
  const { doc } = startReportPdf(
    {
      title: label('reports.total.viewTitle'),
      user: input.user,
      periodField: label('reports.total.period'),
      periodName: input.periodName,
    },
    fonts,
  );
  const count = new Intl.NumberFormat(format.numberLocale);
  const perRequest = (value: number) => (input.requests > 0 ? value / input.requests : 0);
  let y = pdfSectionHeading(doc, label('reports.total.summary'), HEAD_END);
  y = plainTable(
    doc,
    y,
    [
      [label('reports.total.totalRequests'), count.format(input.requests)],
      [label('reports.total.totalTokens'), count.format(input.tokens)],
      [label('reports.total.totalSpent'), format.money(input.spentUsd)],
      [label('reports.total.totalSavings'), format.money(input.savingsUsd)],
      [label('reports.total.savingsPct'), `${input.savingsPct.toFixed(1)} %`],
      [label('reports.total.avgCostPerRequest'), format.money(perRequest(input.spentUsd))],
      [label('reports.total.avgTokensPerRequest'), count.format(Math.round(perRequest(input.tokens)))],
    ],
    280,
  );
  if (input.daily.length === 0) {
    y = pdfSectionHeading(doc, label('reports.total.breakdown'), y);
    wrapped(doc, `${label('reports.total.breakdown')} — —`, y, 'italic', 10, MUTED);
  } else {
    y = pdfSectionHeading(doc, label('reports.total.breakdown'), y);
    stripedTable(
      doc,
      y,
      [
        label('reports.total.date'),
        label('reports.total.requestCount'),
        label('reports.total.tokensUsed'),
        label('reports.total.spent'),
        label('reports.total.savings'),
      ],
      input.daily.map((row) => [
        row.date,
        count.format(row.requestCount),
        count.format(row.tokensUsed),
        format.money(row.spentUsd),
        format.money(row.savingsUsd),
      ]),
      {
        fontSize: 9,
        padding: 6,
        columnStyles: {
          0: { cellWidth: 130 },
          1: { halign: 'right' },
          2: { halign: 'right' },
          3: { halign: 'right' },
          4: { halign: 'right' },
        },
      },
    );
  }
  return finishReportPdf(doc, label);
}

// --- the model distribution -------------------------------------------------------------------------

export function buildModelsReportPdf(
  input: { user: ReportUser; rows: ModelUsageRow[] },
  label: Label,
  format: MoneyFormat,
  fonts: PdfFontFiles,
): Uint8Array {
  const { doc } = startReportPdf(
    {
      title: label('reports.models.viewTitle'),
      user: input.user,
      periodField: label('reports.total.period'),
      periodName: label('reports.compliance.allTime'),
    },
    fonts,
  );
  const count = new Intl.NumberFormat(format.numberLocale);
  let y = wrapped(doc, label('reports.models.intro'), HEAD_END, 'normal', 9, TEXT) + 18;
  y = pdfSectionHeading(doc, label('reports.models.modelHeader'), y);
  stripedTable(
    doc,
    y,
    [
      label('reports.models.modelHeader'),
      label('reports.models.providerHeader'),
      label('reports.models.requestCountHeader'),
      label('reports.models.tokensHeader'),
      label('reports.models.costHeader'),
      label('reports.models.savingsHeader'),
      label('reports.models.sharePctHeader'),
    ],
    input.rows.map((row) => [
      row.model,
      row.provider,
      count.format(row.requestCount),
      count.format(row.tokensUsed),
      format.money(row.spentUsd),
      format.money(row.savingsUsd),
      `${row.sharePct.toFixed(1)} %`,
    ]),
    {
      fontSize: 9,
      padding: 6,
      columnStyles: {
        0: { cellWidth: 130 },
        1: { cellWidth: 80 },
        2: { halign: 'right' },
        3: { halign: 'right' },
        4: { halign: 'right' },
        5: { halign: 'right' },
        6: { halign: 'right' },
      },
    },
  );
  return finishReportPdf(doc, label);
}

// --- the engine savings --------------------------------------------------------------------------

// "—" unless above 0; a value up to 1 is a fraction, above 1 a percentage; no upper limit.
export function pdfPercent(value: number): string {
  if (!Number.isFinite(value) || value <= 0) return '—';
  return `${Math.round(value <= 1 ? value * 100 : value)}%`;
}

export function buildQuarnReportPdf(
  input: { user: ReportUser; data: QuarnSavingsData },
  label: Label,
  format: MoneyFormat,
  fonts: PdfFontFiles,
): Uint8Array {
  const { data } = input;
  const { doc } = startReportPdf(
    {
      title: label('reports.quarn.viewTitle'),
      user: input.user,
      periodField: label('reports.total.period'),
      periodName: label('reports.compliance.allTime'),
    },
    fonts,
  );
  const count = new Intl.NumberFormat(format.numberLocale);
  let y = pdfSectionHeading(doc, label('reports.quarn.compressionTitle'), HEAD_END);
  y = plainTable(
    doc,
    y,
    [
      [label('reports.quarn.compressionAvg'), pdfPercent(data.compressionAvg)],
      [label('reports.quarn.compressionBest'), pdfPercent(data.compressionBest)],
      [label('reports.quarn.tokensSavedTotal'), count.format(data.tokensSavedTotal)],
      [label('reports.quarn.tokensSavedYou'), count.format(data.tokensSavedYou)],
      [label('reports.quarn.tokensSavedOmbrix'), count.format(data.tokensSavedOmbrix)],
    ],
    280,
  );
  y = pdfSectionHeading(doc, label('reports.quarn.recallTitle'), y);
  y =
    plainTable(
      doc,
      y,
      [
        [label('reports.quarn.recallTotal'), count.format(data.recallTotal)],
        [label('reports.quarn.recallAvgPerTurn'), recallPerTurn(data).toFixed(2)],
      ],
      280,
    ) -
    24 +
    18;
  if (data.topKeywords.length > 0) {
    y = stripedTable(
      doc,
      y,
      [label('reports.quarn.recallTopKeywords'), '#'],
      data.topKeywords.map((k) => [k.keyword, count.format(k.count)]),
      { fontSize: 9, padding: 5, columnStyles: { 0: { cellWidth: 360 }, 1: { halign: 'right' } } },
    );
  }
  y = pdfSectionHeading(doc, label('reports.quarn.roiTitle'), y);
  plainTable(
    doc,
    y,
    [
      [label('reports.quarn.roiBaseline'), format.money(data.roiBaselineUsd)],
      [label('reports.quarn.roiWithTarvo'), format.money(data.roiWithTarvoUsd)],
      [label('reports.quarn.roiSaved'), format.money(netSavedUsd(data))],
    ],
    280,
  );
  return finishReportPdf(doc, label);
}
