import { describe, expect, test } from 'vitest';
import { FORMULAS } from '../src/portal/usage';
import { bearer, useDevServices } from './support';

const r = useDevServices();

async function token(): Promise<string> {
  return (await r.control.tokens()).access_token;
}

const DAY_MS = 86_400_000;
const daysBack = (n: number) => new Date(Date.now() - n * DAY_MS).toISOString().slice(0, 10);

interface History {
  entries: Record<string, unknown>[];
  periods: { date: string; customer_charge_usd: number; request_count: number; tokens_used: number }[];
  summary: Record<string, unknown> & { totalRequests: number; totalSpentUsd: number };
}

async function history(query: string): Promise<History> {
  const res = await r.portal(`/api/usage/history?${query}`, { headers: bearer(await token()) });
  expect(res.status).toBe(200);
  return res.json<History>();
}

describe('the account figures', () => {
  test.each(['/api/me/plan', '/api/me/employees', '/api/me/api-keys-summary', '/api/me/provider-keys', '/api/usage/history?from=2025-01-01&to=2025-01-02'])(
    '%s needs a token',
    async (path) => {
      expect((await r.portal(path)).status).toBe(401);
    },
  );

  test('plan, employees and the key summary have the members the interface reads', async () => {
    const h = { headers: bearer(await token()) };
    expect((await r.portal('/api/me/plan', h)).json()).toMatchObject({ plan_code: 'team', employee_count: 3 });
    const employees = (await r.portal('/api/me/employees', h)).json<{ employees: unknown[] }>().employees;
    expect(employees).toHaveLength(3);
    expect((await r.portal('/api/me/api-keys-summary', h)).json()).toEqual({ count: expect.any(Number) });
    expect((await r.portal('/api/me/provider-keys', h)).json()).toEqual({ keys: expect.any(Array) });
  });
});

describe('the usage history', () => {
  test('a year by month: the periods add up to the summary, which carries its integrity', async () => {
    const h = await history(`period=month&from=${daysBack(365)}&to=${daysBack(0)}&limit=500&tz=Europe%2FOslo`);
    expect(h.periods.length).toBeGreaterThanOrEqual(12);
    expect(h.periods.every((p) => p.date.endsWith('-01'))).toBe(true);
    const requests = h.periods.reduce((s, p) => s + p.request_count, 0);
    const spent = h.periods.reduce((s, p) => s + p.customer_charge_usd, 0);
    expect(h.summary.totalRequests).toBe(requests);
    expect(h.summary.totalSpentUsd).toBeCloseTo(spent, 6);
    expect(h.summary['_integrity']).toEqual({ sum_drift_usd: 0, sum_ok: true, tokens_ok: true });
  });

  test('30 days by day, the entries newest first and held to the limit', async () => {
    const h = await history(`period=day&from=${daysBack(30)}&to=${daysBack(0)}&limit=10`);
    expect(h.periods.map((p) => p.date)).toEqual(Array.from({ length: 31 }, (_, i) => daysBack(30 - i)));
    expect(h.periods.every((p) => p.customer_charge_usd > 0 && p.tokens_used > 0)).toBe(true);
    expect(h.entries).toHaveLength(10);
    const times = h.entries.map((e) => String(e['timestamp']));
    expect([...times].sort().reverse()).toEqual(times);
  });

  test('one account story: the environment comes from the tokens saved, the entries end at the balance', async () => {
    const h = await history(`period=day&from=${daysBack(30)}&to=${daysBack(0)}&limit=10`);
    const saved = Number(h.summary['totalTokensSaved']);
    expect(saved).toBeGreaterThan(0);
    expect(h.summary['totalCo2Kg']).toBeCloseTo(saved / FORMULAS['tokens-per-kg-co2'], 6);
    expect(h.summary['totalEnergyKwh']).toBeCloseTo(saved / FORMULAS['tokens-per-kwh'], 6);
    const me = (await r.portal('/api/me', { headers: bearer(await token()) })).json<{ credits: { balance: number } }>();
    // Newest first: the latest entry leaves today's balance, each older one what its successor
    // then charged more.
    expect(h.entries[0]!['balance_after_usd']).toBe(me.credits.balance);
    for (let i = 1; i < h.entries.length; i += 1) {
      const newer = h.entries[i - 1]!;
      expect(Number(h.entries[i]!['balance_after_usd'])).toBeCloseTo(
        Number(newer['balance_after_usd']) + Number(newer['customer_charge_usd']),
        6,
      );
    }
  });

  test('nothing after today', async () => {
    const tomorrow = new Date(Date.now() + DAY_MS).toISOString().slice(0, 10);
    const h = await history(`period=day&from=${tomorrow}&to=${tomorrow}&limit=100`);
    expect(h).toMatchObject({ entries: [], periods: [], summary: { totalRequests: 0 } });
  });

  test.each(['period=week&from=2025-01-01&to=2025-01-02', 'from=2025-1-1&to=2025-01-02', 'from=2025-01-01&to=2025-01-02&limit=0'])(
    '%s is refused',
    async (query) => {
      const res = await r.portal(`/api/usage/history?${query}`, { headers: bearer(await token()) });
      expect(res.status).toBe(400);
    },
  );
});

test('the green-AI formulas: no token needed, revalidated with their ETag', async () => {
  const first = await r.portal('/api/green-ai/formulas');
  expect(first.status).toBe(200);
  expect(first.json()).toMatchObject({ formulas: { 'tokens-per-kwh': 1_000_000 } });
  const etag = first.headers['etag'];
  expect(etag).toBeTruthy();
  const again = await r.portal('/api/green-ai/formulas', { headers: { 'If-None-Match': String(etag) } });
  expect(again.status).toBe(304);
});
