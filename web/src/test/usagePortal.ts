// Test-only: the portal's usage history as the scripted host answers it. `historyAnswer` answers
// "/api/usage/history" by its `period` parameter ("day" or "month") and 404 elsewhere.
import type { HttpResult } from '../shell/http';
import type { SentRequest } from './fakeHost';

export interface HistoryReplies {
  day?: unknown;
  month?: unknown;
}

export function historyAnswer(req: SentRequest, replies: HistoryReplies): HttpResult {
  const url = new URL(req.url);
  if (url.pathname !== '/api/usage/history') return { status: 404, body: '', headers: {} };
  const reply = url.searchParams.get('period') === 'month' ? replies.month : replies.day;
  return reply === undefined
    ? { status: 500, body: '', headers: {} }
    : { status: 200, body: JSON.stringify(reply), headers: {} };
}

// A history of one period with the summary's totals as given.
export function summaryReply(summary: Record<string, unknown>) {
  return { entries: [], periods: [{ date: '2025-03-01', customer_charge_usd: 1 }], summary };
}
