// The scaling proof's rows, plateau and saving, and the first-message prompt's blocker.
import type { MemoryPoint } from '../stores/chatStore';

export interface ScalingRow {
  // 1-based position.
  turn: number;
  yours: number;
  // What a client that sends the whole conversation again would send: the first size times the
  // position.
  without: number;
}

export function scalingRows(points: readonly MemoryPoint[]): ScalingRow[] {
  const sorted = [...points].sort((a, b) => a.turn - b.turn);
  const base = sorted[0]?.memory || 1;
  return sorted.map((p, i) => ({ turn: i + 1, yours: p.memory, without: Math.round(base * (i + 1)) }));
}

// The first run of three sizes (ending at the fourth point or later) that all lie within 10 % of
// their mean: the plateau is at the run's last position. Null without one.
export function plateauTurn(rows: readonly ScalingRow[]): number | null {
  for (let k = 3; k < rows.length; ++k) {
    const trio = [rows[k - 2]!.yours, rows[k - 1]!.yours, rows[k]!.yours];
    const mean = (trio[0]! + trio[1]! + trio[2]!) / 3;
    if (trio.every((size) => Math.abs(size - mean) < 0.1 * mean)) return k + 1;
  }
  return null;
}

// How much less the conversation sends than the projection, on the last row, in whole percent.
export function scalingSaving(rows: readonly ScalingRow[]): number {
  const last = rows.at(-1);
  if (!last || last.without === 0) return 0;
  return Math.max(0, Math.round(100 - (last.yours / last.without) * 100));
}

// Axis ticks of 1,000 and more in thousands.
export function memoryTick(value: number): string {
  return Math.abs(value) >= 1000 ? `${(value / 1000).toFixed(0)}k` : String(value);
}

export type Blocker = 'connection' | 'balance' | 'key';

export interface SendReadiness {
  apiMode: string;
  connected: boolean;
  balance: number;
  hasActiveProviderKey: boolean;
}

// What keeps a first message from going out: through the proxy, the connection and then the
// balance; on the user's own key, an active provider key.
export function firstMessageBlocker(state: SendReadiness): Blocker | null {
  if (state.apiMode === 'tarvo-credits') {
    if (!state.connected) return 'connection';
    if (state.balance <= 0) return 'balance';
    return null;
  }
  return state.hasActiveProviderKey ? null : 'key';
}

// The heads-up under the prompt: through the proxy, with a balance above 0 but below the known
// critical threshold.
export function lowBalanceHeadsUp(apiMode: string, balance: number, criticalUsd: number | null): boolean {
  return (
    apiMode === 'tarvo-credits' &&
    balance > 0 &&
    criticalUsd !== null &&
    Number.isFinite(criticalUsd) &&
    balance < criticalUsd
  );
}
