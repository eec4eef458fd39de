// Test-only: the portal's billing settings as the scripted host answers them. A test mocks
// `lib/auth/auth` with a token, routes `http_request` to `billingAnswer` and loads the window's cache
// with `getBillingSettings(true)`; `invalidateBillingSettings` empties it again.
import type { HttpResult } from '../shell/http';
import type { SentRequest } from './fakeHost';

export function billingAnswer(req: SentRequest | undefined, reply: Record<string, unknown>): HttpResult {
  if (req?.url.endsWith('/api/me/billing-settings')) {
    return { status: 200, body: JSON.stringify(reply), headers: {} };
  }
  return { status: 404, body: '', headers: {} };
}

export function thresholdsReply(warn: number | null, critical: number | null, customerType = 'credit') {
  return {
    customer_type: customerType,
    balance_warn_threshold_usd: warn,
    balance_critical_threshold_usd: critical,
  };
}
