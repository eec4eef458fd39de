// The analytics page's figures: the portal's usage history is the authority, the open
// conversation's messages the fallback. Pure functions of what the page holds.
import type { BillingHistory, HistoryIntegrity } from '../lib/usage/dashboardSnapshot';
import type { Conversation, Message } from '../lib/chatTypes';
import type { MemoryPoint } from '../stores/chatStore';

export type AnalyticsPeriod = '7d' | '30d' | 'all';

export const PERIODS: readonly AnalyticsPeriod[] = ['7d', '30d', 'all'];

export const PERIOD_LABEL_KEYS: Readonly<Record<AnalyticsPeriod, string>> = {
  '7d': 'analytics.period7d',
  '30d': 'analytics.period30d',
  all: 'analytics.periodAll',
};

// Days of history asked of the portal.
export const HISTORY_DAYS: Readonly<Record<AnalyticsPeriod, number>> = { '7d': 7, '30d': 30, all: 365 };

const DAY_MS = 86_400_000;

// The messages the local figures are made of: for "7d" and "30d" those of the last 7 or 30 days,
// for "all" every message held. A message whose time cannot be read is not within a window.
export function fallbackMessages(messages: readonly Message[], period: AnalyticsPeriod, nowMs: number): Message[] {
  if (period === 'all') return [...messages];
  const since = nowMs - HISTORY_DAYS[period] * DAY_MS;
  return messages.filter((m) => {
    const at = Date.parse(m.ts);
    return Number.isFinite(at) && at >= since;
  });
}

export interface AnalyticsFigures {
  totalSpentUsd: number;
  grossSavingsUsd: number;
  yourSavingsUsd: number;
  makerShareUsd: number;
  tokensSaved: number;
  // One decimal.
  avgRecallPerTurn: string;
}

const sum = (messages: readonly Message[], pick: (m: Message) => number | null | undefined) =>
  messages.reduce((total, m) => {
    const value = pick(m);
    return typeof value === 'number' && Number.isFinite(value) ? total + value : total;
  }, 0);

const finite = (value: number | null | undefined): value is number => typeof value === 'number' && Number.isFinite(value);

// The messages' own sums, in one pass over them (an open conversation can hold tens of thousands):
// each total adds its values in the messages' order, as a sum of its own would.
function localTotals(messages: readonly Message[]) {
  let charge = 0;
  let gross = 0;
  let costGap = 0;
  let yours = 0;
  let maker = 0;
  let tokens = 0;
  let answers = 0;
  let recall = 0;
  for (const m of messages) {
    if (finite(m.customerCharge)) charge += m.customerCharge;
    if (finite(m.grossSavings)) gross += m.grossSavings;
    if (typeof m.costWithTarvo === 'number' && typeof m.costWithoutTarvo === 'number') {
      const gap = m.costWithoutTarvo - m.costWithTarvo;
      if (Number.isFinite(gap)) costGap += gap;
    }
    if (finite(m.customerSavings)) yours += m.customerSavings;
    if (finite(m.ombrixProfit)) maker += m.ombrixProfit;
    if (finite(m.tokensSaved)) tokens += m.tokensSaved;
    if (m.role === 'assistant') {
      answers += 1;
      if (finite(m.recallCount)) recall += m.recallCount;
    }
  }
  // The gross savings: the messages' own, else what the two costs they carry differ by.
  return { charge, gross: gross !== 0 ? gross : costGap, yours, maker, tokens, answers, recall };
}

export function analyticsFigures(history: BillingHistory | null, messages: readonly Message[]): AnalyticsFigures {
  const s = history?.summary;
  const local = localTotals(messages);
  return {
    totalSpentUsd: s ? s.totalSpentUsd : local.charge,
    grossSavingsUsd: s ? s.totalSavingsUsd : local.gross,
    yourSavingsUsd: s && s.totalCustomerSavingsUsd > 0 ? s.totalCustomerSavingsUsd : local.yours,
    makerShareUsd: s && s.totalOmbrixProfitUsd > 0 ? s.totalOmbrixProfitUsd : local.maker,
    tokensSaved: s && s.totalTokensSaved > 0 ? s.totalTokensSaved : local.tokens,
    avgRecallPerTurn: (local.answers === 0 ? 0 : local.recall / local.answers).toFixed(1),
  };
}

export const SPLIT_TOLERANCE_USD = 0.01;

// The console warnings the figures give (the page shows none of them): the history's integrity
// flags, a history without saved tokens while the messages have some, and a split that does not
// add up to the gross savings.
export function analyticsWarnings(
  history: BillingHistory | null,
  messages: readonly Message[],
  figures: AnalyticsFigures,
): string[] {
  const warnings: string[] = [];
  const integrity = history?.summary.integrity;
  if (integrity && !integrity.sum_ok) {
    warnings.push(`[analytics] usage history integrity: sum_ok is false, drift ${integrity.sum_drift_usd} USD`);
  }
  if (integrity && !integrity.tokens_ok) warnings.push('[analytics] usage history integrity: tokens_ok is false');
  const localTokens = sum(messages, (m) => m.tokensSaved);
  if (history && history.summary.totalTokensSaved === 0 && localTokens > 0) {
    warnings.push(
      `[analytics] the usage history reports 0 tokens saved while the messages sum to ${localTokens}; showing ${localTokens}`,
    );
  }
  const gross = figures.grossSavingsUsd;
  const drift = figures.yourSavingsUsd + figures.makerShareUsd - gross;
  if (gross > 0 && Math.abs(drift) > SPLIT_TOLERANCE_USD) {
    warnings.push(
      `[analytics] split drift: gross ${gross.toFixed(6)}, yours ${figures.yourSavingsUsd.toFixed(6)}, ` +
        `Ombrix ${figures.makerShareUsd.toFixed(6)}, drift ${Math.abs(drift).toFixed(6)} USD`,
    );
  }
  return warnings;
}

// Which integrity problems the page names in its warning line; null when there are none.
export function integrityProblems(integrity: HistoryIntegrity | undefined): { sum: boolean; tokens: boolean } | null {
  if (!integrity || (integrity.sum_ok && integrity.tokens_ok)) return null;
  return { sum: !integrity.sum_ok, tokens: !integrity.tokens_ok };
}

export interface CompressionRow {
  turn: number;
  percent: number;
}

// A ratio above 1 is already a percentage; the whole percentage is held to 0..99.
export function compressionPercent(ratio: number): number {
  const percent = Math.round(ratio > 1 ? ratio : ratio * 100);
  return Math.min(99, Math.max(0, percent));
}

// A time as this application writes it (UTC to the millisecond, 2026-01-31T12:00:00.000Z): two
// such texts compare as the times they name.
function utcText(ts: string): boolean {
  return (
    ts.length === 24 &&
    ts.charCodeAt(4) === 45 &&
    ts.charCodeAt(7) === 45 &&
    ts.charCodeAt(10) === 84 &&
    ts.charCodeAt(13) === 58 &&
    ts.charCodeAt(16) === 58 &&
    ts.charCodeAt(19) === 46 &&
    ts.charCodeAt(23) === 90
  );
}

// Whether sorting the messages by time (a time that cannot be read keeping its place) would leave
// them as they are: every time that can be read is no earlier than the one read before it. The
// messages are held oldest first, so this is the common case, and a long conversation is then
// neither read time by time nor sorted again for the page's first frame.
function inTimeOrder(messages: readonly Message[]): boolean {
  if (messages.every((m) => utcText(m.ts))) {
    for (let i = 1; i < messages.length; ++i) if (messages[i]!.ts < messages[i - 1]!.ts) return false;
    return true;
  }
  let last = -Infinity;
  for (const m of messages) {
    const at = Date.parse(m.ts);
    if (at < last) return false;
    if (Number.isFinite(at)) last = at;
  }
  return true;
}

// The compression of the assistant messages that have one, oldest first; when there are none, for
// "all", the engine's memory points take their place.
export function compressionSeries(
  messages: readonly Message[],
  period: AnalyticsPeriod,
  memoryPoints: readonly MemoryPoint[],
): CompressionRow[] {
  const answers = messages.filter((m) => m.role === 'assistant' && (m.compressionRatio ?? 0) > 0);
  const compressed = inTimeOrder(answers)
    ? answers
    : answers
        .map((m, index) => ({ m, index, at: Date.parse(m.ts) }))
        .sort((a, b) => (a.at === b.at || !Number.isFinite(a.at - b.at) ? a.index - b.index : a.at - b.at))
        .map(({ m }) => m);
  if (compressed.length > 0) {
    return compressed.map((m, i) => ({ turn: i + 1, percent: compressionPercent(m.compressionRatio ?? 0) }));
  }
  if (period !== 'all' || memoryPoints.length === 0) return [];
  return [...memoryPoints]
    .sort((a, b) => a.turn - b.turn)
    .map((p) => ({ turn: p.turn, percent: compressionPercent(p.compressionRatio ?? 0) }));
}

export const TITLE_KEPT = 16;
export const TITLE_LONGEST = 18;

// A title longer than 18 characters is cut to 16 and "…". Characters are code points, so no
// character is cut in half.
export function cutTitle(title: string): string {
  const chars = Array.from(title);
  return chars.length > TITLE_LONGEST ? `${chars.slice(0, TITLE_KEPT).join('')}…` : title;
}

export interface TopConversationRow {
  id: string;
  name: string;
  title: string;
  messages: number;
}

// Every conversation with its number of messages among `messages`, most first, the first five.
export function topConversations(conversations: readonly Conversation[], messages: readonly Message[]): TopConversationRow[] {
  const counts = new Map<string, number>();
  for (const m of messages) counts.set(m.convId, (counts.get(m.convId) ?? 0) + 1);
  return conversations
    .map((c) => ({ id: c.id, name: cutTitle(c.title), title: c.title, messages: counts.get(c.id) ?? 0 }))
    .sort((a, b) => b.messages - a.messages)
    .slice(0, 5);
}

// The chart's line is at most a few hundred pixels wide: a long series is drawn from the lowest
// and the highest point of each of `max / 2` runs of turns (in turn order, the first and the last
// point always kept), which draws the same line as every point would at that width.
export const DRAWN_POINTS = 300;

export function thinSeries(rows: readonly CompressionRow[], max = DRAWN_POINTS): CompressionRow[] {
  if (rows.length <= max) return [...rows];
  const runs = Math.max(1, Math.floor((max - 2) / 2));
  const inner = rows.slice(1, -1);
  const kept: CompressionRow[] = [rows[0]!];
  for (let r = 0; r < runs; ++r) {
    const run = inner.slice(Math.floor((r * inner.length) / runs), Math.floor(((r + 1) * inner.length) / runs));
    if (run.length === 0) continue;
    let low = run[0]!;
    let high = run[0]!;
    for (const row of run) {
      if (row.percent < low.percent) low = row;
      if (row.percent > high.percent) high = row;
    }
    if (low === high) kept.push(low);
    else kept.push(...(low.turn < high.turn ? [low, high] : [high, low]));
  }
  kept.push(rows.at(-1)!);
  return kept;
}
