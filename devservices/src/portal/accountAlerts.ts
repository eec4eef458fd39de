// The account's standing and the settings that act on it: "/api/me/account-status" (age,
// arrears, suspension, collections, bonus grants; tests set them per user), the auto top-up switch,
// the e-mail alert choices and the refund of the unspent purchased balance. A repeated write with
// the same Idempotency-Key is answered with the first reply by the portal's front (services.ts).
import { randomBytes } from 'node:crypto';
import type { Env } from '../env';
import { BadRequest, bodyObject, json, Router, type Ctx, type Reply } from '../http';
import type { User } from '../state';
import { withUser } from './account';

const DAY_MS = 86_400_000;

export function accountAgeDays(user: User, now = Date.now()): number {
  return Math.max(0, Math.floor((now - Date.parse(user.createdAt)) / DAY_MS));
}

function round6(value: number): number {
  return Number(value.toFixed(6));
}

export function accountStatusOf(user: User): Record<string, unknown> {
  const s = user.accountStatus;
  const signupBonus = 1;
  const remaining = Math.min(signupBonus, Math.max(0, user.bonusRemainingUsd));
  return {
    account_age_days: s.accountAgeDays ?? accountAgeDays(user),
    arrears_usd: s.arrearsUsd ?? 0,
    suspended: s.suspended ?? false,
    in_collections: s.inCollections ?? false,
    bonus_grants: s.bonusGrants ?? [
      {
        bonus_type: 'credit',
        granted_usd: signupBonus,
        consumed_usd: round6(signupBonus - remaining),
        remaining_usd: round6(remaining),
        fully_consumed: remaining <= 0,
      },
    ],
  };
}

function autoTopupOf(user: User): Record<string, unknown> {
  return {
    enabled: user.autoTopup.enabled,
    trigger_usd: user.autoTopup.triggerUsd,
    last_purchase_usd: user.autoTopup.lastPurchaseUsd,
  };
}

function putAutoTopup(user: User, ctx: Ctx): Reply {
  const enabled = bodyObject(ctx)['enabled'];
  if (typeof enabled !== 'boolean') throw new BadRequest('enabled must be a boolean');
  if (enabled && user.autoTopup.lastPurchaseUsd === null) {
    return json(400, {
      error: 'no_prior_purchase',
      message: 'Auto top-up needs a card from an earlier purchase.',
    });
  }
  user.autoTopup.enabled = enabled;
  return json(200, autoTopupOf(user));
}

const PREFERENCE_FIELDS = ['emailWarn', 'emailCritical', 'emailEmpty', 'emailBonusHalfBurned'] as const;
const DEFAULT_PREFERENCES: Record<string, boolean> = {
  emailWarn: true,
  emailCritical: true,
  emailEmpty: true,
  emailBonusHalfBurned: false,
};

function putPreferences(user: User, ctx: Ctx): Reply {
  const body = bodyObject(ctx);
  const stored: Record<string, boolean> = {};
  for (const field of PREFERENCE_FIELDS) {
    const value = body[field];
    if (typeof value !== 'boolean') throw new BadRequest(`${field} must be a boolean`);
    stored[field] = value;
  }
  user.notificationPreferences = stored;
  return json(200, stored);
}

function requestRefund(user: User, ctx: Ctx): Reply {
  const body = bodyObject(ctx);
  if (Object.keys(body).length > 0) throw new BadRequest('the refund takes an empty object');
  if (user.refundMode === 'missing') return json(404, { error: 'not_found' });
  if (user.refundMode === 'expired') return json(410, { error: 'expired', message: 'The refund period has ended.' });
  if (user.refundMode === 'used' || user.refunds.length > 0) {
    return json(409, { error: 'used', message: 'A refund has already been made.' });
  }
  const amountUsd = round6(Math.max(0, user.balance - user.bonusRemainingUsd));
  if (amountUsd <= 0) return json(409, { error: 'nothing_to_refund', message: 'No purchased credit is left.' });
  const refundId = `rf_${randomBytes(8).toString('hex')}`;
  user.balance = round6(user.balance - amountUsd);
  user.refunds.push({ refundId, amountUsd });
  return json(200, { amount_usd: amountUsd, refund_id: refundId });
}

export function addAccountAlertRoutes(router: Router, env: Env): void {
  router
    .add('GET', '/api/me/account-status', withUser(env, (user) => json(200, accountStatusOf(user))))
    .add('GET', '/api/me/autotopup', withUser(env, (user) => json(200, autoTopupOf(user))))
    .add('PUT', '/api/me/autotopup', withUser(env, putAutoTopup))
    .add(
      'GET',
      '/api/me/notification-preferences',
      withUser(env, (user) => json(200, user.notificationPreferences ?? DEFAULT_PREFERENCES)),
    )
    .add('PUT', '/api/me/notification-preferences', withUser(env, putPreferences))
    .add('POST', '/api/refund/request', withUser(env, requestRefund));
}
