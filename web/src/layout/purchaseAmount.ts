// The amount of the buy-credits dialog: a preset or the custom text, and the one warning that
// applies to it.
import { formatUsdAmount } from '../lib/format/currency';
import { MAX_CREDIT_PURCHASE_USD } from '../lib/billing/billingCheckout';

export const PRESET_AMOUNTS_USD = [5, 10, 25, 50, 100] as const;

// The custom text as a number (its first "," read as "."), null when it is not one; a blank text
// leaves the preset.
export function purchaseAmount(preset: number, custom: string): number | null {
  if (custom.trim() === '') return preset;
  const text = custom.trim().replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(text)) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

export interface PurchaseWarning {
  key: 'buyCredits.nonPositiveWarn' | 'buyCredits.maxWarn' | 'buyCredits.minWarn';
  // The amount that replaces "${amount}" in the text.
  amount?: string;
}

// At most one warning, in this order: not above 0, above the maximum, below the minimum.
export function purchaseWarning(amount: number | null, minUsd: number): PurchaseWarning | null {
  if (amount === null) return null;
  if (amount <= 0) return { key: 'buyCredits.nonPositiveWarn' };
  if (amount > MAX_CREDIT_PURCHASE_USD) {
    return { key: 'buyCredits.maxWarn', amount: formatUsdAmount(MAX_CREDIT_PURCHASE_USD) };
  }
  if (amount < minUsd) return { key: 'buyCredits.minWarn', amount: formatUsdAmount(minUsd) };
  return null;
}
