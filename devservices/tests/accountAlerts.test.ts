import { describe, expect, test } from 'vitest';
import { bearer, jsonBody, useDevServices } from './support';

const r = useDevServices();
const EMAIL = 'tester@tarvoline.test';

async function token(email?: string): Promise<string> {
  return (await r.control.tokens(email)).access_token;
}

async function get(path: string, t: string) {
  const res = await r.portal(path, { headers: bearer(t) });
  return { status: res.status, body: res.json<Record<string, unknown>>() };
}

describe('account status', () => {
  // Every page reads the same account: one that has bought credits, whose first purchase
  // replaced the rest of its sign-up bonus, so that the whole balance is purchased credit.
  test('an established account in good standing that has bought credits and used its sign-up bonus', async () => {
    const t = await token();
    const { status, body } = await get('/api/me/account-status', t);
    expect(status).toBe(200);
    expect(body).toMatchObject({ arrears_usd: 0, suspended: false, in_collections: false });
    expect(body['account_age_days']).toBeGreaterThan(30);
    expect(body['bonus_grants']).toEqual([
      { bonus_type: 'credit', granted_usd: 1, consumed_usd: 1, remaining_usd: 0, fully_consumed: true },
    ]);
    const me = (await get('/api/me', t)).body as { credits: Record<string, number>; firstPurchaseAt: string | null; createdAt: string };
    expect(Date.parse(me.firstPurchaseAt ?? '')).toBeGreaterThan(Date.parse(me.createdAt));
    expect(me.credits).toMatchObject({ balance: 25, bonusRemainingUsd: 0, totalAvailableUsd: 25 });
  });

  test.each([
    ['a new account in arrears', { accountAgeDays: 10, arrearsUsd: 5 }, { account_age_days: 10, arrears_usd: 5 }],
    ['a suspended account', { suspended: true, arrearsUsd: 60 }, { suspended: true, arrears_usd: 60 }],
    ['an account in collections', { inCollections: true }, { in_collections: true }],
    [
      'its own bonus grants',
      { bonusGrants: [{ bonus_type: 'api', granted_usd: 10, consumed_usd: 4 }] },
      { bonus_grants: [{ bonus_type: 'api', granted_usd: 10, consumed_usd: 4 }] },
    ],
  ])('%s, as a test sets it', async (_name, switches, expected) => {
    await r.control.putUser(EMAIL, { accountStatus: switches });
    expect((await get('/api/me/account-status', await token())).body).toMatchObject(expected);
  });

  test.each([
    [{ arrearsUsd: -1 }],
    [{ suspended: 'yes' }],
    [{ bonusGrants: 'none' }],
    [{ age: 3 }],
  ])('a switch %j is refused', async (switches) => {
    await expect(r.control.putUser(EMAIL, { accountStatus: switches })).rejects.toThrow(/400/);
  });

  test('needs a token', async () => {
    expect((await r.portal('/api/me/account-status')).status).toBe(401);
  });
});

describe('auto top-up', () => {
  test('off until a purchase exists; then it turns on and reads back', async () => {
    const t = await token();
    expect((await get('/api/me/autotopup', t)).body).toEqual({ enabled: false, trigger_usd: 5, last_purchase_usd: null });
    const refused = await r.portal('/api/me/autotopup', jsonBody('PUT', { enabled: true }, bearer(t)));
    expect(refused.status).toBe(400);
    expect(refused.json()).toMatchObject({ error: 'no_prior_purchase' });

    await r.control.putUser(EMAIL, { autoTopup: { lastPurchaseUsd: 15 } });
    const on = await r.portal('/api/me/autotopup', jsonBody('PUT', { enabled: true }, bearer(t)));
    expect(on.status).toBe(200);
    expect((await get('/api/me/autotopup', t)).body).toMatchObject({ enabled: true, last_purchase_usd: 15 });
  });

  test('a repeat with the same Idempotency-Key answers the first result and changes nothing', async () => {
    await r.control.putUser(EMAIL, { autoTopup: { lastPurchaseUsd: 15 } });
    const t = await token();
    const put = (enabled: boolean, key: string) =>
      r.portal('/api/me/autotopup', jsonBody('PUT', { enabled }, { ...bearer(t), 'Idempotency-Key': key }));
    const first = await put(true, 'action-1');
    await r.control.putUser(EMAIL, { autoTopup: { enabled: false } });
    const again = await put(true, 'action-1');
    expect(again.status).toBe(first.status);
    expect(again.headers['idempotent-replayed']).toBe('true');
    expect(again.json()).toEqual(first.json());
    expect((await get('/api/me/autotopup', t)).body['enabled']).toBe(false);
    expect((await put(false, 'action-1')).status).toBe(422);
  });

  test.each([[{}], [{ enabled: 'yes' }]])('a body %j is refused', async (body) => {
    const res = await r.portal('/api/me/autotopup', jsonBody('PUT', body, bearer(await token())));
    expect(res.status).toBe(400);
  });
});

describe('e-mail notification preferences', () => {
  test('the defaults, then what was saved', async () => {
    const t = await token();
    expect((await get('/api/me/notification-preferences', t)).body).toEqual({
      emailWarn: true,
      emailCritical: true,
      emailEmpty: true,
      emailBonusHalfBurned: false,
    });
    const saved = { emailWarn: false, emailCritical: true, emailEmpty: false, emailBonusHalfBurned: true };
    expect((await r.portal('/api/me/notification-preferences', jsonBody('PUT', saved, bearer(t)))).status).toBe(200);
    expect((await get('/api/me/notification-preferences', t)).body).toEqual(saved);
  });

  test('a save without all four booleans is refused and stores nothing', async () => {
    const t = await token();
    const res = await r.portal('/api/me/notification-preferences', jsonBody('PUT', { emailWarn: false }, bearer(t)));
    expect(res.status).toBe(400);
    expect((await get('/api/me/notification-preferences', t)).body['emailWarn']).toBe(true);
  });
});

describe('refund', () => {
  const refund = async (t: string) => {
    const res = await r.portal('/api/refund/request', jsonBody('POST', {}, bearer(t)));
    return { status: res.status, body: res.json<Record<string, unknown>>() };
  };

  test('refunds the balance less the bonus once; a second request is refused as used', async () => {
    await r.control.putUser(EMAIL, { balance: 12, bonusRemainingUsd: 1 });
    const t = await token();
    const first = await refund(t);
    expect(first.status).toBe(200);
    expect(first.body['amount_usd']).toBe(11);
    expect(first.body['refund_id']).toMatch(/^rf_[0-9a-f]{16}$/);
    const me = (await get('/api/me', t)).body as { credits: { balance: number } };
    expect(me.credits.balance).toBe(1);
    expect((await refund(t)).status).toBe(409);
    const user = await r.control.user(EMAIL);
    expect(user['refunds']).toEqual([{ refundId: first.body['refund_id'], amountUsd: 11 }]);
  });

  test.each([
    ['expired', 410],
    ['used', 409],
    ['missing', 404],
  ])('a purchase switched to %s answers %i', async (mode, status) => {
    await r.control.putUser(EMAIL, { refundMode: mode });
    expect((await refund(await token())).status).toBe(status);
  });

  test('nothing purchased left is refused', async () => {
    await r.control.putUser(EMAIL, { balance: 1, bonusRemainingUsd: 1 });
    expect((await refund(await token())).body).toMatchObject({ error: 'nothing_to_refund' });
  });
});
