// The figures the chat page's banners and savings box show, worked out from the stores' values.
import type { Message } from '../lib/chatTypes';
import type { ApiMode } from '../stores/settingsStore';

// The user pays through the maker's proxy: credits, or an own key sent through the proxy.
export function isProxyMode(apiMode: ApiMode, useProxy: boolean): boolean {
  return apiMode === 'tarvo-credits' || useProxy;
}

export function isDirectMode(apiMode: ApiMode, useProxy: boolean): boolean {
  return apiMode === 'own-key' && !useProxy;
}

const amount = (value: number | null | undefined): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;

export interface ConversationSavings {
  tokens: number;
  // USD.
  money: number;
  // How many times longer credits last than paying the provider's list price; null when there is
  // nothing to compare.
  multiplier: number | null;
}

// Tokens: the proxy's saved tokens of each turn, else what compression took off the prompt. Money:
// the user's share of the savings, else the gross savings. Multiplier: the list price (else what
// the user paid plus the user's savings) over what the user paid.
export function conversationSavings(messages: readonly Message[]): ConversationSavings {
  let tokens = 0;
  let customerSavings = 0;
  let grossSavings = 0;
  let charge = 0;
  let listPrice = 0;
  for (const m of messages) {
    const saved = amount(m.tokensSaved);
    const original = amount(m.originalTokens);
    const compressed = amount(m.compressedTokens);
    if (saved > 0) tokens += saved;
    else if (typeof m.originalTokens === 'number' && typeof m.compressedTokens === 'number') {
      if (original > compressed) tokens += original - compressed;
    }
    customerSavings += amount(m.customerSavings);
    grossSavings += amount(m.grossSavings);
    charge += amount(m.customerCharge);
    listPrice += amount(m.listpriceUsd);
  }
  const money = customerSavings > 0 ? customerSavings : grossSavings;
  let multiplier: number | null = null;
  if (charge > 0) {
    const basis = listPrice > 0 ? listPrice : charge + customerSavings;
    if (basis > charge) multiplier = basis / charge;
  }
  return { tokens, money, multiplier };
}

export type LowBalanceBannerLevel = 'empty' | 'critical' | 'low';

export function lowBalanceBannerLevel(
  balance: number,
  criticalUsd: number | null,
): LowBalanceBannerLevel {
  if (balance <= 0) return 'empty';
  if (criticalUsd !== null && balance < criticalUsd) return 'critical';
  return 'low';
}

// The balance at which the user closed the banner; null while it is not dismissed.
export type LowBalanceDismissal = { balance: number } | null;

// A dismissal ends once the balance has risen above both twice the balance at dismissal and the
// warn level, so the banner comes back the next time the balance falls to that level.
export function dismissalAfter(
  dismissal: LowBalanceDismissal,
  balance: number,
  warnUsd: number | null,
): LowBalanceDismissal {
  if (dismissal === null || warnUsd === null) return dismissal;
  return balance > 2 * dismissal.balance && balance > warnUsd ? null : dismissal;
}

export function showsLowBalanceBanner(input: {
  dismissal: LowBalanceDismissal;
  paysThroughProxy: boolean;
  balance: number;
  warnUsd: number | null;
}): boolean {
  return (
    input.dismissal === null &&
    input.paysThroughProxy &&
    input.warnUsd !== null &&
    input.balance <= input.warnUsd
  );
}
