// The logs as CSV files, through the shared writer: every text cell quoted (and guarded against
// spreadsheet formulas), counts as numbers, the cost in USD with 6 decimals.
import type { AuditEvent } from './auditService';
import { toCsv, type CsvColumnOptions } from './csv';
import type { RecallLogRow, RequestLogRow } from '../persistence/logs';

const TEXT: CsvColumnOptions = { quoted: true };
const NUMBER: CsvColumnOptions = {};
const USD: CsvColumnOptions = { decimals: 6 };

export function requestLogCsv(rows: readonly RequestLogRow[]): string {
  return toCsv(
    ['timestamp', 'model', 'tokens_in', 'tokens_out', 'recall', 'cost_usd'],
    rows.map((r) => [r.ts, r.model, r.tokensIn, r.tokensOut, r.recall, r.cost]),
    [TEXT, TEXT, NUMBER, NUMBER, NUMBER, USD],
  );
}

export function auditLogCsv(events: readonly AuditEvent[]): string {
  return toCsv(
    ['timestamp', 'category', 'action', 'details'],
    events.map((e) => [e.ts, e.category, e.action, e.details]),
    [TEXT, TEXT, TEXT, TEXT],
  );
}

export function recallLogCsv(rows: readonly RecallLogRow[]): string {
  return toCsv(
    ['timestamp', 'conversation', 'recall_count', 'keywords'],
    rows.map((r) => [r.ts, r.conversationTitle, r.recallCount, r.keywords.join('; ')]),
    [TEXT, TEXT, NUMBER, TEXT],
  );
}
