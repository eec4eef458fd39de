import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { silenceConsole } from '../../test/console';
import { fakeHost, jsonAnswer } from '../../test/fakeHost';
import { fetchAccountStatus, readAccountStatus, suspensionNotice, type AccountStatus } from './accountStatus';
import { defaultBillingSettings } from './billingSettings';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

const TOKEN = 'tvqat_status-token';
let signedIn = true;

beforeEach(() => {
  silenceConsole('warn');
  fakeHost.reset();
  signedIn = true;
  fakeHost.commands.set('get_credential', (args) => (signedIn && args.key === 'AUTH_TOKEN' ? TOKEN : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
});
afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('reading the account status', () => {
  test.each([
    {
      name: 'snake_case members',
      reply: { account_age_days: 12, arrears_usd: 4.5, suspended: true, in_collections: false },
      fields: { accountAgeDays: 12, arrearsUsd: 4.5, suspended: true, inCollections: false, bonusGrants: [] },
    },
    {
      name: 'PascalCase members',
      reply: { AccountAgeDays: 40, ArrearsUsd: 2, Suspended: false, InCollections: true },
      fields: { accountAgeDays: 40, arrearsUsd: 2, suspended: false, inCollections: true },
    },
    {
      name: 'an empty reply takes every default',
      reply: {},
      fields: { accountAgeDays: 0, arrearsUsd: 0, suspended: false, inCollections: false, bonusGrants: [] },
    },
    {
      name: 'members of the wrong type take their defaults',
      reply: { arrears_usd: '7', suspended: 'yes', in_collections: 1 },
      fields: { arrearsUsd: 0, suspended: false, inCollections: false },
    },
    {
      name: 'both grant lists joined; unknown types dropped; amounts derived',
      reply: {
        bonus_grants: [
          { bonus_type: 'CREDIT', granted_usd: 1, consumed_usd: 0.25 },
          { bonus_type: 'referral', granted_usd: 5 },
        ],
        BonusGrants: [{ BonusType: 'api', GrantedUsd: 10, ConsumedUsd: 12 }],
      },
      fields: {
        bonusGrants: [
          { bonusType: 'credit', grantedUsd: 1, consumedUsd: 0.25, remainingUsd: 0.75, fullyConsumed: false },
          { bonusType: 'api', grantedUsd: 10, consumedUsd: 12, remainingUsd: 0, fullyConsumed: true },
        ],
      },
    },
    {
      name: 'a grant keeps the remaining amount and the consumed flag it was given',
      reply: { bonus_grants: [{ bonus_type: 'api', granted_usd: 10, remaining_usd: 3, fully_consumed: true }] },
      fields: {
        bonusGrants: [{ bonusType: 'api', grantedUsd: 10, consumedUsd: 0, remainingUsd: 3, fullyConsumed: true }],
      },
    },
  ])('$name', ({ reply, fields }) => {
    expect(readAccountStatus(reply, 77)).toEqual(expect.objectContaining({ ...fields, fetchedAt: 77 }));
  });

  test.each([{ age: 'ten' }, { age: null }, { age: Number.NaN }])(
    'an account age of $age makes the reply unusable',
    ({ age }) => {
      expect(readAccountStatus({ account_age_days: age, arrears_usd: 99 }, 1)).toBeNull();
    },
  );
});

describe('fetching the account status', () => {
  test('asks the portal with the bearer token and reads the answer', async () => {
    fakeHost.route = () => jsonAnswer(200, { account_age_days: 3, suspended: true });
    const status = await fetchAccountStatus();
    expect(status).toMatchObject({ accountAgeDays: 3, suspended: true });
    const sent = fakeHost.requests[0]!;
    expect(sent.url).toMatch(/\/api\/me\/account-status$/);
    expect(sent.method).toBe('GET');
    expect(sent.headers).toMatchObject({ Authorization: `Bearer ${TOKEN}`, Accept: 'application/json' });
  });

  test.each([
    { name: '404', route: () => ({ status: 404, body: '{}', headers: {} }) },
    { name: '500', route: () => ({ status: 500, body: '{}', headers: {} }) },
    { name: 'a body that is not JSON', route: () => ({ status: 200, body: '<html>', headers: {} }) },
    { name: 'a JSON list', route: () => jsonAnswer(200, []) },
    {
      name: 'a rejected command',
      route: () => {
        throw 'connection refused';
      },
    },
  ])('answers null for $name', async ({ route }) => {
    fakeHost.route = route;
    expect(await fetchAccountStatus()).toBeNull();
  });

  test('sends nothing without a token', async () => {
    signedIn = false;
    expect(await fetchAccountStatus()).toBeNull();
    expect(fakeHost.requests).toEqual([]);
  });
});

describe('the suspension banner table', () => {
  const status = (fields: Partial<AccountStatus>): AccountStatus => ({
    accountAgeDays: 100,
    arrearsUsd: 0,
    suspended: false,
    inCollections: false,
    bonusGrants: [],
    fetchedAt: 0,
    ...fields,
  });
  const defaults = defaultBillingSettings;

  test.each([
    { name: 'no status read yet', status: null, notice: null },
    { name: 'nothing owed', status: status({}), notice: null },
    { name: 'new account, arrears 3 of 10', status: status({ accountAgeDays: 10, arrearsUsd: 3 }), notice: null },
    {
      name: 'new account, arrears 5 of 10',
      status: status({ accountAgeDays: 10, arrearsUsd: 5 }),
      notice: { severity: 'warn', titleKey: 'billing.suspension.newWarnTitle', bodyKey: 'billing.suspension.newWarnBody', amountUsd: 10, days: 14 },
    },
    {
      name: 'established account, arrears 24.99 of 50',
      status: status({ arrearsUsd: 24.99 }),
      notice: null,
    },
    {
      name: 'established account, arrears 25 of 50',
      status: status({ arrearsUsd: 25 }),
      notice: { severity: 'warn', titleKey: 'billing.suspension.estWarnTitle', bodyKey: 'billing.suspension.estWarnBody', amountUsd: 50, days: 30 },
    },
    {
      name: 'a suspended new account without arrears',
      status: status({ accountAgeDays: 29, suspended: true }),
      notice: { severity: 'suspended', titleKey: 'billing.suspension.newSuspendedTitle', bodyKey: 'billing.suspension.newSuspendedBody', amountUsd: 10, days: 14 },
    },
    {
      name: 'a suspended account aged exactly the new-account limit is established',
      status: status({ accountAgeDays: 30, suspended: true, arrearsUsd: 1 }),
      notice: { severity: 'suspended', titleKey: 'billing.suspension.estSuspendedTitle', bodyKey: 'billing.suspension.estSuspendedBody', amountUsd: 50, days: 30 },
    },
    {
      name: 'a suspended account in collections',
      status: status({ accountAgeDays: 5, suspended: true, inCollections: true }),
      notice: { severity: 'collections', titleKey: 'billing.suspension.estCollectTitle', bodyKey: 'billing.suspension.estCollectBody', amountUsd: 100, days: 60 },
    },
  ])('$name', ({ status: given, notice }) => {
    expect(suspensionNotice(given, defaults)).toEqual(notice);
  });

  test('the portal\u2019s thresholds decide what is new and what is owed', () => {
    const billing = { ...defaults, newAccountAgeDays: 5, estAccountSuspendUsd: 8, estAccountSuspendDays: 3 };
    expect(suspensionNotice(status({ accountAgeDays: 10, arrearsUsd: 4 }), billing)).toMatchObject({
      titleKey: 'billing.suspension.estWarnTitle',
      amountUsd: 8,
      days: 3,
    });
  });
});
