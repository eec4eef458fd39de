// The portal's billing parameters with their built-in defaults, the customer-type switch's request,
// and the colour rule of a balance against the low-balance thresholds. The parameters are cached
// for an hour per window; callers during one request share it. Nothing here throws at its caller.
import { useEffect, useSyncExternalStore } from 'react';
import { hostHttpRequest } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getPortalOrigin } from '../portalAddress';

export type CustomerType = 'api' | 'credit';

// Amounts in USD.
export interface BillingSettings {
  ombrixMarginPct: number;
  savingsShareOmbrix: number;
  savingsShareCustomer: number;
  minBalanceForRequest: number;
  customerType: CustomerType;
  signupBonusCreditUsd: number;
  signupBonusApiUsd: number;
  creditBonusMaxPerCallUsd: number;
  minCreditPurchaseUsd: number;
  autotopupTriggerUsd: number;
  autotopupAmountUsd: number;
  newAccountAgeDays: number;
  newAccountSuspendUsd: number;
  newAccountSuspendDays: number;
  estAccountSuspendUsd: number;
  estAccountSuspendDays: number;
  estAccountCollectUsd: number;
  estAccountCollectDays: number;
  auditLogRetentionYears: number;
  // Null when the portal has not said.
  lowBalanceCriticalUsd: number | null;
  lowBalanceWarnUsd: number | null;
  // Milliseconds since the epoch of the fetch; 0 marks the built-in defaults.
  fetchedAt: number;
}

type NumberField = Exclude<keyof BillingSettings, 'customerType' | 'fetchedAt'>;

export const defaultBillingSettings: Readonly<BillingSettings> = Object.freeze({
  ombrixMarginPct: 0,
  savingsShareOmbrix: 0.4,
  savingsShareCustomer: 0.6,
  minBalanceForRequest: 0.01,
  customerType: 'credit',
  signupBonusCreditUsd: 1,
  signupBonusApiUsd: 10,
  creditBonusMaxPerCallUsd: 0.25,
  minCreditPurchaseUsd: 5,
  autotopupTriggerUsd: 5,
  autotopupAmountUsd: 15,
  newAccountAgeDays: 30,
  newAccountSuspendUsd: 10,
  newAccountSuspendDays: 14,
  estAccountSuspendUsd: 50,
  estAccountSuspendDays: 30,
  estAccountCollectUsd: 100,
  estAccountCollectDays: 60,
  auditLogRetentionYears: 5,
  lowBalanceCriticalUsd: null,
  lowBalanceWarnUsd: null,
  fetchedAt: 0,
});

// The portal's snake_case key of each number field.
const PORTAL_KEYS: Readonly<Record<NumberField, string>> = {
  ombrixMarginPct: 'ombrix_margin_pct',
  savingsShareOmbrix: 'savings_share_ombrix',
  savingsShareCustomer: 'savings_share_customer',
  minBalanceForRequest: 'min_balance_for_request',
  signupBonusCreditUsd: 'signup_bonus_credit_usd',
  signupBonusApiUsd: 'signup_bonus_api_usd',
  creditBonusMaxPerCallUsd: 'credit_bonus_max_per_call_usd',
  minCreditPurchaseUsd: 'min_credit_purchase_usd',
  autotopupTriggerUsd: 'autotopup_trigger_usd',
  autotopupAmountUsd: 'autotopup_amount_usd',
  newAccountAgeDays: 'new_account_age_days',
  newAccountSuspendUsd: 'new_account_suspend_usd',
  newAccountSuspendDays: 'new_account_suspend_days',
  estAccountSuspendUsd: 'est_account_suspend_usd',
  estAccountSuspendDays: 'est_account_suspend_days',
  estAccountCollectUsd: 'est_account_collect_usd',
  estAccountCollectDays: 'est_account_collect_days',
  auditLogRetentionYears: 'audit_log_retention_years',
  lowBalanceCriticalUsd: 'balance_critical_threshold_usd',
  lowBalanceWarnUsd: 'balance_warn_threshold_usd',
};

export const BILLING_SETTINGS_TTL_MS = 3_600_000;

type Reply = Record<string, unknown>;

// "audit_log_retention_years" → "AuditLogRetentionYears".
function pascalCase(snake: string): string {
  return snake
    .split('_')
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join('');
}

// The value under the snake_case key, else under its PascalCase form.
function member(reply: Reply, snake: string): unknown {
  return Object.hasOwn(reply, snake) ? reply[snake] : reply[pascalCase(snake)];
}

// "api" or "credit" from `customer_type` or `CustomerType`; another non-empty value is logged and
// gives the fallback, an empty or absent one gives it silently.
export function pickCustomerType(reply: Reply, fallback: CustomerType): CustomerType {
  const value = member(reply, 'customer_type');
  if (value === 'api' || value === 'credit') return value;
  if (value !== undefined && value !== null && value !== '') {
    console.warn(
      `[billingSettings] pickCustomerType: unknown customer_type "${String(value)}", falling back to "${fallback}"`,
    );
  }
  return fallback;
}

// The portal's object read field by field; a value that is not a finite number gives the default.
export function readBillingSettings(reply: Reply, fetchedAt: number): BillingSettings {
  const settings: BillingSettings = { ...defaultBillingSettings, fetchedAt };
  for (const [field, key] of Object.entries(PORTAL_KEYS) as [NumberField, string][]) {
    const value = member(reply, key);
    if (typeof value === 'number' && Number.isFinite(value)) settings[field] = value;
  }
  settings.customerType = pickCustomerType(reply, defaultBillingSettings.customerType);
  return settings;
}

// --- the cache --------------------------------------------------------------------------------

let cached: BillingSettings | null = null;
let pending: Promise<BillingSettings> | null = null;
const listeners = new Set<() => void>();

function setCache(value: BillingSettings | null): void {
  cached = value;
  for (const listener of [...listeners]) listener();
}

export function invalidateBillingSettings(): void {
  setCache(null);
}

// The cached settings, or the defaults, at once.
export function getCachedBillingSettings(): BillingSettings {
  return cached ?? defaultBillingSettings;
}

async function fetchBillingSettingsFrom(path: string, token: string): Promise<Reply | null> {
  try {
    const reply = await hostHttpRequest({
      url: `${getPortalOrigin()}${path}`,
      method: 'GET',
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
      body: null,
    });
    if (reply.status !== 200) return null;
    const parsed: unknown = JSON.parse(reply.body);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
      ? (parsed as Reply)
      : null;
  } catch {
    return null;
  }
}

async function requestBillingSettings(): Promise<BillingSettings> {
  try {
    const token = await getAccessToken();
    if (!token) return defaultBillingSettings;
    const reply =
      (await fetchBillingSettingsFrom('/api/me/billing-settings', token)) ??
      (await fetchBillingSettingsFrom('/api/billing/settings', token));
    if (reply === null) return defaultBillingSettings;
    const settings = readBillingSettings(reply, Date.now());
    setCache(settings);
    return settings;
  } catch (error) {
    console.warn('[billingSettings] read failed, using the defaults:', error);
    return defaultBillingSettings;
  }
}

// The portal's billing settings (cached for an hour), or the defaults when they cannot be read.
// Forcing drops the cache and any request under way.
export function getBillingSettings(force = false): Promise<BillingSettings> {
  if (force) {
    cached = null;
    pending = null;
  } else {
    if (cached !== null && Date.now() - cached.fetchedAt < BILLING_SETTINGS_TTL_MS) {
      return Promise.resolve(cached);
    }
    if (pending !== null) return pending;
  }
  const request = requestBillingSettings().finally(() => {
    if (pending === request) pending = null;
  });
  pending = request;
  return request;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The cached settings (or the defaults) at first, and the fetched ones once they arrive.
export function useBillingSettings(): BillingSettings {
  useEffect(() => {
    void getBillingSettings();
  }, []);
  return useSyncExternalStore(subscribe, getCachedBillingSettings);
}

// --- the customer type ----------------------------------------------------------------------------

// PUT of the new customer type; true on any 2xx answer, false otherwise (also without a token).
export async function putCustomerType(type: CustomerType): Promise<boolean> {
  try {
    const token = await getAccessToken();
    if (!token) return false;
    const reply = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/me/customer-type`,
      method: 'PUT',
      headers: {
        Authorization: `Bearer ${token}`,
        'Content-Type': 'application/json',
        Accept: 'application/json',
      },
      body: JSON.stringify({ customer_type: type }),
    });
    return reply.status >= 200 && reply.status < 300;
  } catch (error) {
    console.warn('[customerType] switch failed:', error);
    return false;
  }
}

// --- the balance against the thresholds --------------------------------------------------------

export type BalanceTone = 'danger' | 'warning' | 'success';

const isThreshold = (value: number | null): value is number =>
  value !== null && Number.isFinite(value);

// Danger below the critical threshold, warning from it to below the warn threshold (both known),
// success otherwise. A negative amount is owed money and is never shown as healthy, whatever
// thresholds are known.
export function thresholdTone(
  amount: number,
  lowBalanceCriticalUsd: number | null,
  lowBalanceWarnUsd: number | null,
): BalanceTone {
  if (amount < 0) return 'danger';
  if (isThreshold(lowBalanceCriticalUsd) && amount < lowBalanceCriticalUsd) return 'danger';
  if (
    isThreshold(lowBalanceCriticalUsd) &&
    isThreshold(lowBalanceWarnUsd) &&
    amount < lowBalanceWarnUsd
  ) {
    return 'warning';
  }
  return 'success';
}

// The balance chips' colour: the amount is the total available when above 0, else the credit
// balance.
export function balanceTone(
  creditBalance: number,
  totalAvailableUsd: number,
  lowBalanceCriticalUsd: number | null,
  lowBalanceWarnUsd: number | null,
): BalanceTone {
  const amount = totalAvailableUsd > 0 ? totalAvailableUsd : creditBalance;
  return thresholdTone(amount, lowBalanceCriticalUsd, lowBalanceWarnUsd);
}
