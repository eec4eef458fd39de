// Billing parameters of a user, shared by the portal's billing routes and the proxy's charge.
import type { User } from '../state';

export function billingSettingsFor(user: User): Record<string, unknown> {
  return {
    ombrix_margin_pct: 0,
    savings_share_ombrix: 0.4,
    savings_share_customer: 0.6,
    min_balance_for_request: 0.01,
    customer_type: user.customerType,
    signup_bonus_credit_usd: 1,
    signup_bonus_api_usd: 10,
    credit_bonus_max_per_call_usd: 0.25,
    min_credit_purchase_usd: 5,
    autotopup_trigger_usd: 5,
    autotopup_amount_usd: 15,
    new_account_age_days: 30,
    new_account_suspend_usd: 10,
    new_account_suspend_days: 14,
    est_account_suspend_usd: 50,
    est_account_suspend_days: 30,
    est_account_collect_usd: 100,
    est_account_collect_days: 60,
    audit_log_retention_years: 5,
    balance_critical_threshold_usd: 0.5,
    balance_warn_threshold_usd: 2,
    ...user.billing,
  };
}

export function numberSetting(
  settings: Record<string, unknown>,
  key: string,
  fallback: number,
): number {
  const v = settings[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

export const USD_RATES = [
  { from: 'USD', to: 'NOK', rate: 10.52 },
  { from: 'USD', to: 'SEK', rate: 10.61 },
  { from: 'USD', to: 'DKK', rate: 6.83 },
  { from: 'USD', to: 'EUR', rate: 0.915 },
] as const;
