// The rules of the two billing pages that do not depend on the screen: the level of a balance, how
// far its bar is filled, and what the billing tab says after a change of payment method.
import { thresholdTone } from '../lib/billing/billingSettings';

export type BalanceLevel = 'critical' | 'low' | 'ok';

export interface BalanceThresholds {
  lowBalanceCriticalUsd: number | null;
  lowBalanceWarnUsd: number | null;
}

const LEVEL_OF_TONE = { danger: 'critical', warning: 'low', success: 'ok' } as const;

// The chips' colour rule: a negative balance is always critical (the portal's reconciliation may
// lag behind the proxy); without thresholds from the portal a balance of 0 or more is never low
// or critical.
export function balanceLevel(balance: number, thresholds: BalanceThresholds): BalanceLevel {
  return LEVEL_OF_TONE[thresholdTone(balance, thresholds.lowBalanceCriticalUsd, thresholds.lowBalanceWarnUsd)];
}

export type BalanceStatusKey =
  | 'creditBalancePage.balanceEmpty'
  | 'creditBalancePage.balanceCritical'
  | 'creditBalancePage.balanceLow'
  | 'creditBalancePage.balanceOk';

export function balanceStatusKey(balance: number, level: BalanceLevel): BalanceStatusKey {
  if (balance <= 0) return 'creditBalancePage.balanceEmpty';
  if (level === 'critical') return 'creditBalancePage.balanceCritical';
  if (level === 'low') return 'creditBalancePage.balanceLow';
  return 'creditBalancePage.balanceOk';
}

// The bar's scale grows with the balance: up to 10, up to 100, then up to 1000. A negative
// balance leaves the bar empty.
export function balanceBarScale(balance: number): number {
  return balance > 100 ? 1000 : balance > 10 ? 100 : 10;
}

export function balanceBarPercent(balance: number): number {
  return Math.min(100, Math.max(0, (balance / balanceBarScale(balance)) * 100));
}

export type SwitchTarget = 'api' | 'credit';

export type SwitchButton = 'buyCredits' | 'addKey' | 'goChat';

export interface SwitchOutcome {
  tone: 'danger' | 'success';
  title: string;
  hint: string;
  buttons: readonly SwitchButton[];
}

// The result box after the portal took the new payment method. `hasActiveKey` matters only for
// "api" and counts only keys the portal holds as active.
export function switchOutcome(target: SwitchTarget, creditBalance: number, hasActiveKey: boolean): SwitchOutcome {
  if (target === 'credit' && creditBalance <= 0) {
    return {
      tone: 'danger',
      title: 'billing.switchSuccessCreditEmpty',
      hint: 'billing.switchEmptyHint',
      buttons: ['buyCredits'],
    };
  }
  if (target === 'api' && !hasActiveKey) {
    return {
      tone: 'success',
      title: 'billing.switchSuccessApi',
      hint: 'billing.switchNextStepAddKeyHint',
      buttons: ['addKey', 'goChat'],
    };
  }
  return {
    tone: 'success',
    title: target === 'api' ? 'billing.switchSuccessApi' : 'billing.switchSuccessCredit',
    hint: 'billing.switchNextStepGenericHint',
    buttons: ['goChat'],
  };
}

// A percentage as the enterprise discount shows it: at most 4 decimals, no trailing zeros.
export function discountPercentText(pct: number): string {
  return String(Number(pct.toFixed(4)));
}
