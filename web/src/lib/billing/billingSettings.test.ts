import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeHost, jsonAnswer } from '../../test/fakeHost';
import {
  BILLING_SETTINGS_TTL_MS,
  balanceTone,
  defaultBillingSettings,
  getBillingSettings,
  getCachedBillingSettings,
  invalidateBillingSettings,
  pickCustomerType,
  readBillingSettings,
} from './billingSettings';
import { createCheckoutSession } from './billingCheckout';
import { browserPageAddress as checkoutAddress } from '../browser/browserPage';
import { formatUsdAmount } from '../format/currency';
import { readUsdRates } from './exchangeRates';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

// Sign-in is another service; these tests only choose whether a token exists.
const auth = vi.hoisted(() => ({ token: 'access-1' as string | null }));
vi.mock('../auth/auth', () => ({ getAccessToken: async () => auth.token }));

const warnings = () => vi.mocked(console.warn).mock.calls.map((c) => c.map(String).join(' '));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-06-01T12:00:00.000Z'));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fakeHost.reset();
  invalidateBillingSettings();
  auth.token = 'access-1';
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('reading the billing settings', () => {
  test.each([
    { what: 'PascalCase without snake_case', reply: { SavingsShareOmbrix: 0.3 }, field: 'savingsShareOmbrix', value: 0.3 },
    { what: 'snake_case wins over PascalCase', reply: { savings_share_ombrix: 0.2, SavingsShareOmbrix: 0.3 }, field: 'savingsShareOmbrix', value: 0.2 },
    { what: 'a number as text gives the default', reply: { savings_share_ombrix: '0.3' }, field: 'savingsShareOmbrix', value: 0.4 },
    { what: 'a non-finite number gives the default', reply: { min_credit_purchase_usd: Infinity }, field: 'minCreditPurchaseUsd', value: 5 },
    { what: 'the warn threshold under its portal name', reply: { balance_warn_threshold_usd: 2 }, field: 'lowBalanceWarnUsd', value: 2 },
    { what: 'the critical threshold in PascalCase', reply: { BalanceCriticalThresholdUsd: 0.5 }, field: 'lowBalanceCriticalUsd', value: 0.5 },
    { what: 'an absent threshold is null', reply: {}, field: 'lowBalanceWarnUsd', value: null },
    { what: 'a threshold that is null stays null', reply: { balance_critical_threshold_usd: null }, field: 'lowBalanceCriticalUsd', value: null },
    { what: 'the customer type in PascalCase', reply: { CustomerType: 'api' }, field: 'customerType', value: 'api' },
  ])('$what', ({ reply, field, value }) => {
    const settings = readBillingSettings(reply, 123);
    expect(settings[field as keyof typeof settings]).toBe(value);
    expect(settings.fetchedAt).toBe(123);
  });

  test.each([
    { value: 'enterprise', type: 'credit', warned: true },
    { value: 'API', type: 'credit', warned: true },
    { value: '', type: 'credit', warned: false },
    { value: undefined, type: 'credit', warned: false },
    { value: 'api', type: 'api', warned: false },
  ])('customer_type $value gives $type (warned: $warned)', ({ value, type, warned }) => {
    expect(pickCustomerType(value === undefined ? {} : { customer_type: value }, 'credit')).toBe(type);
    expect(warnings()).toEqual(
      warned ? [`[billingSettings] pickCustomerType: unknown customer_type "${value}", falling back to "credit"`] : [],
    );
  });
});

describe('the billing-settings cache', () => {
  test('the second address fills the cache when the first answers 404; the next call asks nobody', async () => {
    fakeHost.route = (req) =>
      req.url.endsWith('/api/billing/settings') ? jsonAnswer(200, { min_credit_purchase_usd: 7 }) : jsonAnswer(404, {});
    expect((await getBillingSettings()).minCreditPurchaseUsd).toBe(7);
    expect(fakeHost.requests.map((r) => new URL(r.url).pathname)).toEqual(['/api/me/billing-settings', '/api/billing/settings']);
    expect(fakeHost.requests[0]?.headers).toEqual({ Authorization: 'Bearer access-1', Accept: 'application/json' });
    expect(getCachedBillingSettings()).toMatchObject({ minCreditPurchaseUsd: 7, fetchedAt: Date.now() });
    await getBillingSettings();
    expect(fakeHost.requests).toHaveLength(2);
  });

  test('after an hour the portal is asked again', async () => {
    fakeHost.route = () => jsonAnswer(200, { min_credit_purchase_usd: 7 });
    await getBillingSettings();
    vi.setSystemTime(Date.now() + BILLING_SETTINGS_TTL_MS);
    await getBillingSettings();
    expect(fakeHost.requests).toHaveLength(2);
  });

  test.each([
    { what: 'no access token', token: null, route: () => jsonAnswer(200, { min_credit_purchase_usd: 7 }) },
    { what: 'both addresses failing', token: 'access-1', route: () => jsonAnswer(500, {}) },
    { what: 'a body that is not JSON', token: 'access-1', route: () => ({ status: 200, body: '{', headers: {} }) },
    {
      what: 'a rejected command',
      token: 'access-1',
      route: () => {
        throw 'Request failed: offline';
      },
    },
  ])('$what: the defaults, not cached, so the next call asks again', async ({ token, route }) => {
    auth.token = token;
    fakeHost.route = route;
    expect(await getBillingSettings()).toEqual(defaultBillingSettings);
    const asked = fakeHost.requests.length;
    await getBillingSettings();
    expect(fakeHost.requests.length).toBe(asked * 2);
    expect(getCachedBillingSettings()).toBe(defaultBillingSettings);
  });

  test('callers during one request share it; a forced call starts its own', async () => {
    let release: () => void = () => {};
    fakeHost.route = () =>
      new Promise((resolve) => {
        release = () => resolve(jsonAnswer(200, { customer_type: 'api' }));
      });
    const first = getBillingSettings();
    const second = getBillingSettings();
    await vi.waitFor(() => expect(fakeHost.requests).toHaveLength(1));
    release();
    expect((await first).customerType).toBe('api');
    expect(await second).toBe(await first);
    fakeHost.route = () => jsonAnswer(200, { customer_type: 'credit' });
    expect((await getBillingSettings(true)).customerType).toBe('credit');
    expect(fakeHost.requests).toHaveLength(2);
  });
});

describe('exchange rates', () => {
  test.each([
    { what: 'only entries from EUR', reply: { rates: [{ from: 'EUR', to: 'NOK', rate: 11 }] }, rates: {} },
    { what: 'a lower-case target', reply: { rates: [{ from: 'USD', to: 'sek', rate: 10 }] }, rates: { SEK: 10 } },
    {
      what: 'rates not above 0, not numbers, no target',
      reply: { rates: [{ from: 'USD', to: 'NOK', rate: 0 }, { from: 'USD', to: 'DKK', rate: '6' }, { from: 'USD', rate: 2 }, null] },
      rates: {},
    },
    { what: 'no list', reply: { rates: 'NOK' }, rates: {} },
  ])('$what', ({ reply, rates }) => {
    expect(readUsdRates(reply)).toEqual(rates);
  });
});

describe('the checkout session', () => {
  test.each([
    { what: 'a 2xx with url', answer: jsonAnswer(201, { url: 'https://pay.example/s/1' }), result: { ok: true, url: 'https://pay.example/s/1' } },
    { what: 'the first present member wins', answer: jsonAnswer(200, { session_url: 'https://b', Url: 'https://a' }), result: { ok: true, url: 'https://a' } },
    { what: 'SessionUrl', answer: jsonAnswer(200, { SessionUrl: 'https://c' }), result: { ok: true, url: 'https://c' } },
    { what: '404', answer: jsonAnswer(404, {}), result: { ok: false, code: 'endpoint_missing' } },
    { what: '400 with its reason', answer: { status: 400, body: 'Minimum is 5 USD', headers: {} }, result: { ok: false, code: 'under_min', message: 'Minimum is 5 USD' } },
    { what: '500', answer: jsonAnswer(500, {}), result: { ok: false, code: 'server', message: 'HTTP 500' } },
    { what: '302', answer: jsonAnswer(302, {}), result: { ok: false, code: 'server', message: 'HTTP 302' } },
    { what: 'a 2xx without an address', answer: jsonAnswer(200, { id: 'cs_1' }), result: { ok: false, code: 'server', message: 'no url in response' } },
    { what: 'a 2xx body that is not JSON', answer: { status: 200, body: '<html>', headers: {} }, result: { ok: false, code: 'network' } },
  ])('$what', async ({ answer, result }) => {
    fakeHost.route = () => answer;
    expect(await createCheckoutSession(25)).toMatchObject(result);
    const [sent] = fakeHost.requests;
    expect(sent).toMatchObject({ method: 'POST', body: '{"amount_usd":25}' });
    expect(new URL(sent?.url ?? '').pathname).toBe('/api/checkout/create');
    expect(sent?.headers).toMatchObject({ Authorization: 'Bearer access-1', 'Content-Type': 'application/json' });
  });

  test('a rejected command is a network failure with its text; no token asks nobody', async () => {
    fakeHost.route = () => {
      throw 'Request failed: reset';
    };
    expect(await createCheckoutSession(10)).toEqual({ ok: false, code: 'network', message: 'Request failed: reset' });
    auth.token = null;
    fakeHost.requests.length = 0;
    expect(await createCheckoutSession(10)).toEqual({ ok: false, code: 'unauthenticated' });
    expect(fakeHost.requests).toEqual([]);
  });

  const dev = { devBuild: true, siteOrigin: 'https://portal.localhost:47443' };
  const release = { devBuild: false, siteOrigin: 'https://ombrix.example' };
  test.each([
    { address: 'https://checkout.pay.example/c/cs_1', build: release, opens: true },
    { address: 'https://portal.localhost:47443/checkout/cs_1', build: dev, opens: true },
    { address: 'https://portal.localhost:47443/checkout/cs_1', build: release, opens: false },
    { address: 'https://portal.localhost:9999/checkout', build: dev, opens: false },
    { address: 'https://127.0.0.1/checkout', build: dev, opens: false },
    { address: 'http://checkout.pay.example/c', build: release, opens: false },
    { address: 'javascript:alert(1)', build: dev, opens: false },
    { address: 'file:///etc/passwd', build: dev, opens: false },
    { address: '/checkout/cs_1', build: dev, opens: false },
    { address: 'https://user:pw@pay.example/c', build: release, opens: false },
    { address: 'https://user@pay.example/c', build: release, opens: false },
    { address: 'https://:pw@pay.example/c', build: release, opens: false },
    { address: 'not a url', build: release, opens: false },
  ])('$address in a development build $build.devBuild: opened $opens', ({ address, build, opens }) => {
    expect(checkoutAddress(address, build) !== null).toBe(opens);
  });
});

test.each([
  [1, '1.0000 USD'],
  [10000, '10000.0000 USD'],
  [0.999999, '0.999999 USD'],
  [0.5, '0.500000 USD'],
  [0, '0.000000 USD'],
  [-2, '-2.0000 USD'],
  [-0.25, '-0.250000 USD'],
])('formatUsdAmount(%s) is %s', (amount, text) => {
  expect(formatUsdAmount(amount)).toBe(text);
});

describe('balance colour', () => {
  test.each([
    { case: '0 with a critical threshold', credit: 0, total: 0, critical: 1, warn: null, tone: 'danger' },
    { case: 'below critical', credit: 0.5, total: 0, critical: 1, warn: 5, tone: 'danger' },
    { case: 'at critical, below warn', credit: 1, total: 0, critical: 1, warn: 5, tone: 'warning' },
    { case: 'at warn', credit: 5, total: 0, critical: 1, warn: 5, tone: 'success' },
    { case: 'between, warn unknown', credit: 3, total: 0, critical: 1, warn: null, tone: 'success' },
    { case: 'below warn, critical unknown', credit: 3, total: 0, critical: null, warn: 5, tone: 'success' },
    { case: 'no thresholds, 0', credit: 0, total: 0, critical: null, warn: null, tone: 'success' },
    { case: 'total available above 0 wins', credit: 0, total: 8, critical: 1, warn: 5, tone: 'success' },
    { case: 'total in the warn band', credit: 20, total: 2, critical: 1, warn: 5, tone: 'warning' },
    { case: 'total 0 falls back to the balance', credit: 0.2, total: 0, critical: 1, warn: 5, tone: 'danger' },
    { case: 'negative, no thresholds', credit: -0.01, total: 0, critical: null, warn: null, tone: 'danger' },
    { case: 'negative with thresholds', credit: -3, total: 0, critical: 1, warn: 5, tone: 'danger' },
    { case: 'negative total falls back to a negative balance', credit: -1, total: -1, critical: null, warn: null, tone: 'danger' },
  ] as const)('$case → $tone', ({ credit, total, critical, warn, tone }) => {
    expect(balanceTone(credit, total, critical, warn)).toBe(tone);
  });
});

