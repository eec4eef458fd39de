import { describe, expect, test } from 'vitest';
import { bearer, jsonBody, useDevServices } from './support';

const r = useDevServices();

async function token(): Promise<string> {
  return (await r.control.tokens()).access_token;
}

async function checkout(amount: unknown, t?: string) {
  const headers = t === undefined ? {} : bearer(t);
  return r.portal('/api/checkout/create', jsonBody('POST', { amount_usd: amount }, headers));
}

describe('checkout', () => {
  test('a session names its page on this portal, and the page shows the amount', async () => {
    const res = await checkout(25, await token());
    expect(res.status).toBe(200);
    const { url } = res.json<{ url: string }>();
    const address = new URL(url);
    expect(address.origin).toBe(r.dev.portalOrigin);
    expect(address.pathname).toMatch(/^\/checkout\/cs_test_\d+$/);
    const page = await r.portal(address.pathname);
    expect(page.status).toBe(200);
    expect(page.text()).toContain('25.00 USD');
  });

  test.each([
    { amount: 4.99, status: 400, text: 'The minimum purchase is 5.00 USD.' },
    { amount: 10001, status: 400, text: 'The maximum purchase is 10000.00 USD.' },
    { amount: '25', status: 400, text: 'amount_usd must be a number' },
  ])('$amount answers $status', async ({ amount, status, text }) => {
    const res = await checkout(amount, await token());
    expect(res.status).toBe(status);
    expect(res.text()).toContain(text);
  });

  test('the user\'s own minimum applies', async () => {
    await r.control.putUser('tester@tarvoline.test', { billing: { min_credit_purchase_usd: 20 } });
    expect((await checkout(10, await token())).status).toBe(400);
  });

  test('without a token 401; with the switch "missing" 404', async () => {
    expect((await checkout(25)).status).toBe(401);
    await r.control.settings({ checkout: 'missing' });
    expect((await checkout(25, await token())).status).toBe(404);
  });

  test('an unknown session page is 404', async () => {
    expect((await r.portal('/checkout/cs_none')).status).toBe(404);
  });
});
