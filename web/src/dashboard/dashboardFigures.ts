// The dashboard's derived figures: the heading line, the low-balance alert, the two cost bars and
// the rows of the recent transactions.
import type { HistoryEntry, Plan } from '../lib/usage/dashboardSnapshot';
import type { ApiMode } from '../stores/settingsStore';

export function headerLine(
  userName: string,
  plan: Plan | null,
  words: { one: string; many: string },
): string {
  const parts: string[] = [];
  if (userName !== '') parts.push(userName);
  if (plan?.companyName) parts.push(`— ${plan.companyName}`);
  parts.push(`· ${plan?.planCode ?? 'free-plan'}`);
  const count = plan?.employeeCount ?? 1;
  parts.push(`· ${count} ${count === 1 ? words.one : words.many}`);
  return parts.join(' ');
}

export type BalanceAlert = 'empty' | 'critical' | null;

export function balanceAlert(
  apiMode: ApiMode,
  useProxy: boolean,
  criticalUsd: number | null,
  balance: number,
): BalanceAlert {
  const paysThroughProxy = apiMode === 'tarvo-credits' || (apiMode === 'own-key' && useProxy);
  if (!paysThroughProxy || criticalUsd === null) return null;
  if (!(balance >= 0 && balance < criticalUsd)) return null;
  return balance === 0 ? 'empty' : 'critical';
}

// Bar widths in percent of the larger value, never below 2.
export function costBarWidths(without: number, withProxy: number): [number, number] {
  const largest = Math.max(without, withProxy, 0.000001);
  const width = (value: number) => Math.max(2, (value / largest) * 100);
  return [width(without), width(withProxy)];
}

const pad = (n: number) => String(n).padStart(2, '0');

// "DD.MM HH:MM" in local time; the text as it is when it is not a date.
export function transactionTime(timestamp: string): string {
  const at = new Date(timestamp);
  if (Number.isNaN(at.getTime())) return timestamp;
  return `${pad(at.getDate())}.${pad(at.getMonth() + 1)} ${pad(at.getHours())}:${pad(at.getMinutes())}`;
}

export function transactionCompression(entry: HistoryEntry): number {
  const base = entry.tokens_input_sent + entry.tokens_input_saved;
  return base === 0 ? 0 : Math.round((entry.tokens_input_saved / base) * 100);
}
