// The account's standing at the portal ("/api/me/account-status"): arrears, suspension, debt
// collection and the sign-up bonus grants. Read member by member, snake_case or PascalCase.
import { booleanOr, isFiniteNumber, isJsonObject, type JsonObject } from '../account/account';
import { accountPortalRead } from '../account/accountPortal';
import type { BillingSettings } from './billingSettings';

export type BonusType = 'credit' | 'api';

export interface BonusGrant {
  bonusType: BonusType;
  grantedUsd: number;
  consumedUsd: number;
  remainingUsd: number;
  fullyConsumed: boolean;
}

export interface AccountStatus {
  accountAgeDays: number;
  arrearsUsd: number;
  suspended: boolean;
  inCollections: boolean;
  bonusGrants: BonusGrant[];
  // Milliseconds since the epoch of the reading.
  fetchedAt: number;
}

function pascal(snake: string): string {
  return snake
    .split('_')
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join('');
}

// The member under its snake_case name, else under its PascalCase one.
function member(source: JsonObject, snake: string): unknown {
  return snake in source ? source[snake] : source[pascal(snake)];
}

function numberOr(value: unknown, fallback: number): number {
  return isFiniteNumber(value) ? value : fallback;
}

function readBonusGrant(entry: unknown): BonusGrant | null {
  if (!isJsonObject(entry)) return null;
  const type = member(entry, 'bonus_type');
  const bonusType = typeof type === 'string' ? type.toLowerCase() : '';
  if (bonusType !== 'credit' && bonusType !== 'api') return null;
  const grantedUsd = numberOr(member(entry, 'granted_usd'), 0);
  const consumedUsd = numberOr(member(entry, 'consumed_usd'), 0);
  const remainingUsd = numberOr(member(entry, 'remaining_usd'), Math.max(0, grantedUsd - consumedUsd));
  const fullyConsumed = booleanOr(member(entry, 'fully_consumed'), remainingUsd <= 0);
  return { bonusType, grantedUsd, consumedUsd, remainingUsd, fullyConsumed };
}

// The reply as a status, or null when the account's age is given but is no finite number.
export function readAccountStatus(reply: JsonObject, fetchedAt: number): AccountStatus | null {
  const age = member(reply, 'account_age_days');
  let accountAgeDays = 0;
  if (age !== undefined) {
    if (!isFiniteNumber(age)) return null;
    accountAgeDays = age;
  }
  const grants = [reply.bonus_grants, reply.BonusGrants].flatMap((list) => (Array.isArray(list) ? list : []));
  return {
    accountAgeDays,
    arrearsUsd: numberOr(member(reply, 'arrears_usd'), 0),
    suspended: booleanOr(member(reply, 'suspended'), false),
    inCollections: booleanOr(member(reply, 'in_collections'), false),
    bonusGrants: grants.map(readBonusGrant).filter((grant): grant is BonusGrant => grant !== null),
    fetchedAt,
  };
}

export async function fetchAccountStatus(): Promise<AccountStatus | null> {
  const reply = await accountPortalRead('/api/me/account-status', 'accountStatus');
  return isJsonObject(reply) ? readAccountStatus(reply, Date.now()) : null;
}

// --- the suspension banner's choice -------------------------------------------------------------

export type SuspensionSeverity = 'collections' | 'suspended' | 'warn';

export interface SuspensionNotice {
  severity: SuspensionSeverity;
  titleKey: string;
  bodyKey: string;
  amountUsd: number;
  days: number;
}

type SuspensionThresholds = Pick<
  BillingSettings,
  | 'newAccountAgeDays'
  | 'newAccountSuspendUsd'
  | 'newAccountSuspendDays'
  | 'estAccountSuspendUsd'
  | 'estAccountSuspendDays'
  | 'estAccountCollectUsd'
  | 'estAccountCollectDays'
>;

// What the banner says about the status, or null when it shows nothing. The first rule that
// applies decides: collections, suspension (new or established account), arrears below half of
// the suspension amount (nothing), a warning (new or established account).
export function suspensionNotice(
  status: AccountStatus | null,
  billing: SuspensionThresholds,
): SuspensionNotice | null {
  if (status === null) return null;
  if (status.arrearsUsd <= 0 && !status.suspended && !status.inCollections) return null;
  const isNew = status.accountAgeDays < billing.newAccountAgeDays;
  const suspendUsd = isNew ? billing.newAccountSuspendUsd : billing.estAccountSuspendUsd;
  const suspendDays = isNew ? billing.newAccountSuspendDays : billing.estAccountSuspendDays;
  const prefix = isNew ? 'billing.suspension.new' : 'billing.suspension.est';
  if (status.inCollections) {
    return {
      severity: 'collections',
      titleKey: 'billing.suspension.estCollectTitle',
      bodyKey: 'billing.suspension.estCollectBody',
      amountUsd: billing.estAccountCollectUsd,
      days: billing.estAccountCollectDays,
    };
  }
  if (status.suspended) {
    return {
      severity: 'suspended',
      titleKey: `${prefix}SuspendedTitle`,
      bodyKey: `${prefix}SuspendedBody`,
      amountUsd: suspendUsd,
      days: suspendDays,
    };
  }
  if (status.arrearsUsd < suspendUsd / 2) return null;
  return {
    severity: 'warn',
    titleKey: `${prefix}WarnTitle`,
    bodyKey: `${prefix}WarnBody`,
    amountUsd: suspendUsd,
    days: suspendDays,
  };
}
