// The one CSV writer of the interface's exports: fields separated by commas, lines by a line
// feed with none after the last line, RFC 4180 quoting (a field that holds a comma, a double
// quote, a CR or an LF is enclosed in double quotes, inner double quotes doubled). A text that a
// spreadsheet would run as a formula (beginning with "=", "+", "-", "@", a tab or a carriage
// return) gets a leading apostrophe and is quoted. Numbers are written as numbers.

export type CsvValue = string | number | null | undefined;

export interface CsvColumnOptions {
  // Always enclosed in double quotes (free-text fields).
  quoted?: boolean;
  // A number written with this many decimals (an amount of money).
  decimals?: number;
}

const FORMULA_LEAD = /^[=+\-@\t\r]/;
const NEEDS_QUOTES = /[",\r\n]/;

function quote(text: string): string {
  return `"${text.replaceAll('"', '""')}"`;
}

// One field. A number that is not finite and a missing value are empty.
export function csvField(value: CsvValue, options: CsvColumnOptions = {}): string {
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) return '';
    return options.decimals === undefined ? String(value) : value.toFixed(options.decimals);
  }
  const text = value ?? '';
  if (FORMULA_LEAD.test(text)) return quote(`'${text}`);
  return options.quoted || NEEDS_QUOTES.test(text) ? quote(text) : text;
}

// The whole file: a header line and the rows, each column with its options.
export function toCsv(
  header: readonly string[],
  rows: readonly (readonly CsvValue[])[],
  columns: readonly CsvColumnOptions[] = [],
): string {
  const line = (cells: readonly CsvValue[], forHeader: boolean) =>
    cells.map((cell, i) => csvField(cell, forHeader ? {} : (columns[i] ?? {}))).join(',');
  return [line(header, true), ...rows.map((row) => line(row, false))].join('\n');
}
