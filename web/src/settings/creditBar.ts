// The profile's credit bar: full at 20 USD, coloured by how far the balance still reaches.
export type CreditTone = 'success' | 'warning' | 'danger';

const FULL_AT = 20;

export function creditBar(balance: number): { widthPct: number; tone: CreditTone; fullAtUsd: number } {
  const safe = Number.isFinite(balance) ? balance : 0;
  const widthPct = Math.max(0, Math.min(100, (safe / FULL_AT) * 100));
  const tone: CreditTone = safe >= 5 ? 'success' : safe >= 1 ? 'warning' : 'danger';
  return { widthPct, tone, fullAtUsd: FULL_AT };
}
