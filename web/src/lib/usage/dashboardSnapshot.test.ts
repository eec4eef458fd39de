import { afterEach, describe, expect, test, vi } from 'vitest';
import { silenceConsole } from '../../test/console';
import { fakeHost, jsonAnswer, type SentRequest } from '../../test/fakeHost';
import {
  fetchApiKeyCount,
  getDashboardSnapshot,
  loadBillingOverview,
  readBillingHistory,
  readEmployees,
  readPlan,
} from './dashboardSnapshot';
import { clearFormulasCache } from './greenAiFormulas';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());
vi.mock('../auth/auth', () => ({ getAccessToken: async () => 'access-1' }));

const savedTz = process.env.TZ;

afterEach(() => {
  fakeHost.reset();
  clearFormulasCache();
  process.env.TZ = savedTz;
  vi.useRealTimers();
});

const pathOf = (req: SentRequest) => new URL(req.url).pathname;

describe('plan and employees', () => {
  test.each([
    {
      reply: { plan_code: 'team', plan_name: 'Team', employee_count: 12, company_name: 'Fjord AS' },
      plan: { planCode: 'team', planName: 'Team', employeeCount: 12, companyName: 'Fjord AS' },
    },
    {
      reply: { planCode: 'pro', planName: 'Pro', employeeCount: 3, companyName: 'Vik & Co' },
      plan: { planCode: 'pro', planName: 'Pro', employeeCount: 3, companyName: 'Vik & Co' },
    },
    {
      reply: { plan: 'starter' },
      plan: { planCode: 'starter', planName: 'starter', employeeCount: 1, companyName: null },
    },
    { reply: {}, plan: { planCode: 'free-plan', planName: 'Free plan', employeeCount: 1, companyName: null } },
    { reply: { employee_count: 'many', company_name: 7 }, plan: { planCode: 'free-plan', planName: 'Free plan', employeeCount: 1, companyName: null } },
    { reply: [], plan: null },
    { reply: 'plan', plan: null },
  ])('plan $reply', ({ reply, plan }) => {
    expect(readPlan(reply)).toEqual(plan);
  });

  test.each([
    {
      reply: {
        employees: [
          { name: 'Kari', email: 'kari@fjord.no', role: 'Owner', active: true },
          { full_name: 'Ola Nordmann', is_active: false },
          'not an object',
          {},
        ],
      },
      list: [
        { name: 'Kari', email: 'kari@fjord.no', role: 'Owner', active: true },
        { name: 'Ola Nordmann', email: '', role: 'Member', active: false },
        { name: '', email: '', role: 'Member', active: true },
      ],
    },
    { reply: { employees: {} }, list: null },
    { reply: null, list: null },
  ])('employees %#', ({ reply, list }) => {
    expect(readEmployees(reply)).toEqual(list);
  });
});

describe('the API-key count', () => {
  test.each([
    { name: 'the summary count', summary: jsonAnswer(200, { count: 2, total: 9 }), keys: null, held: false, want: 2 },
    { name: 'the first finite of the three', summary: jsonAnswer(200, { count: 'x', active_count: 5 }), keys: null, held: false, want: 5 },
    {
      name: 'a summary without a count falls back to the provider keys plus the proxy key',
      summary: jsonAnswer(200, {}),
      keys: jsonAnswer(200, { keys: [{}, {}, {}] }),
      held: true,
      want: 4,
    },
    { name: 'no proxy key held', summary: jsonAnswer(404, {}), keys: jsonAnswer(200, { keys: [{}] }), held: false, want: 1 },
    { name: 'neither answers', summary: jsonAnswer(500, {}), keys: jsonAnswer(403, {}), held: true, want: null },
  ])('$name', async ({ summary, keys, held, want }) => {
    fakeHost.route = (req) =>
      pathOf(req) === '/api/me/api-keys-summary' ? summary : (keys ?? jsonAnswer(404, {}));
    expect(await fetchApiKeyCount(held)).toBe(want);
    expect(fakeHost.requests[0]?.headers).toEqual({ Authorization: 'Bearer access-1', Accept: 'application/json' });
  });
});

describe('the usage history', () => {
  const zero = {
    totalSpentUsd: 0,
    totalSavingsUsd: 0,
    totalCustomerSavingsUsd: 0,
    totalOmbrixProfitUsd: 0,
    totalTokensSaved: 0,
    totalTokensUsed: 0,
    totalRequests: 0,
    totalSavingsPct: 0,
  };

  test.each([
    {
      name: 'a summary of zeros with charged periods is summed from the periods',
      reply: {
        periods: [
          { date: '2025-03-01', customer_charge_usd: 2, gross_savings_usd: 1, customer_savings_usd: 0.5, ombrix_profit_usd: 0.5, request_count: 3 },
          { period_start: '2025-03-02', customer_charge_usd: 5, gross_savings_usd: 2, customer_savings_usd: 1.25, ombrix_profit_usd: 0.75, request_count: 4 },
        ],
        summary: { totalSpentUsd: 0, totalSavingsUsd: 0, totalTokensUsed: 900 },
      },
      summary: { totalSpentUsd: 7, totalSavingsUsd: 3, totalCustomerSavingsUsd: 1.75, totalOmbrixProfitUsd: 1.25, totalRequests: 7, totalTokensUsed: 900, totalSavingsPct: 30 },
    },
    {
      name: 'only entries: the request count is the number of entries, the tokens input plus output',
      reply: {
        entries: [
          { ts: '2025-03-01T10:00:00Z', input_tokens: 100, outputTokens: 20, tokens_saved: 50, customer_charge_usd: 0.5, gross_savings_usd: 0.25 },
          { timestamp: '2025-03-01T11:00:00Z', tokensInputSent: 200, tokens_out: 30, tokensInputSaved: 70, customer_charge_usd: 0.5, gross_savings_usd: 0.25 },
          7,
        ],
      },
      summary: { totalRequests: 2, totalTokensUsed: 350, totalTokensSaved: 120, totalSpentUsd: 1, totalSavingsUsd: 0.5, totalSavingsPct: 33 },
    },
    {
      name: 'the portal totals under snake_case and camelCase names, its percentage and integrity',
      reply: {
        entries: [{}],
        summary: {
          total_spent_usd: 7,
          totalSavingsUsd: 3,
          total_tokens: 1234,
          total_requests: 9,
          total_savings_pct: 41.5,
          total_energy_kwh: 0.5,
          totalCo2Kg: 0.1,
          _integrity: { sum_drift_usd: 0.002, sum_ok: true, tokens_ok: false },
        },
      },
      summary: {
        totalSpentUsd: 7,
        totalSavingsUsd: 3,
        totalTokensUsed: 1234,
        totalRequests: 9,
        totalSavingsPct: 41.5,
        totalEnergyKwh: 0.5,
        totalCo2Kg: 0.1,
        integrity: { sum_drift_usd: 0.002, sum_ok: true, tokens_ok: false },
      },
    },
    {
      name: 'a savings of 3 and a charge of 7 without a percentage give 30',
      reply: { entries: [{}], summary: { totalSpentUsd: 7, totalSavingsUsd: 3, totalRequests: 1 } },
      summary: { totalSavingsPct: 30, totalRequests: 1 },
    },
    {
      name: 'numbers that are not finite count 0',
      reply: { periods: [{ date: 'd', customer_charge_usd: '2', request_count: null }], summary: { totalSpentUsd: 'x' } },
      summary: { totalSpentUsd: 0, totalRequests: 0, totalSavingsPct: 0 },
    },
  ])('$name', ({ reply, summary }) => {
    expect(readBillingHistory(reply)?.summary).toMatchObject(summary);
  });

  test('neither entries nor periods: the summary is all zeros whatever the portal said', () => {
    expect(readBillingHistory({ entries: [], summary: { totalSpentUsd: 9, totalTokensUsed: 5 } })).toEqual({
      entries: [],
      summary: zero,
    });
    expect(readBillingHistory({ periods: [] })).toEqual({ entries: [], periods: [], summary: zero });
  });

  test('the environment totals are only there when the portal sent numbers', () => {
    const summary = readBillingHistory({ entries: [{}], summary: { totalEnergyKwh: 1, totalWaterLiters: null } })!.summary;
    expect(Object.keys(summary)).toContain('totalEnergyKwh');
    expect(Object.keys(summary)).not.toContain('totalWaterLiters');
  });
});

describe('the overview', () => {
  test('in a time zone east of UTC shortly after midnight on the first of a month', async () => {
    process.env.TZ = 'Europe/Oslo';
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-02-28T23:30:00Z'));
    fakeHost.route = () => jsonAnswer(500, {});
    expect((await loadBillingOverview()).totalRead).toBe(false);
    const queries = fakeHost.requests.map((r) => Object.fromEntries(new URL(r.url).searchParams));
    expect(queries).toEqual([
      { period: 'day', from: '2025-03-01', to: '2025-03-01', limit: '100', tz: 'Europe/Oslo' },
      { period: 'day', from: '2025-03-01', to: '2025-03-01', limit: '500', tz: 'Europe/Oslo' },
      { period: 'month', from: '2024-02-29', to: '2025-03-01', limit: '500', tz: 'Europe/Oslo' },
      { period: 'day', from: '2025-01-29', to: '2025-03-01', limit: '500', tz: 'Europe/Oslo' },
    ]);
  });

  test('summaries, the daily rows and the first ten entries of the month', async () => {
    const entries = Array.from({ length: 12 }, (_, i) => ({ model: `m${i}`, customer_charge_usd: 0.01 }));
    fakeHost.route = (req) => {
      const q = new URL(req.url).searchParams;
      if (q.get('period') === 'month') return jsonAnswer(200, { entries, summary: { totalTokensUsed: 5000, totalCustomerSavingsUsd: 4 } });
      if (q.get('limit') === '100') return jsonAnswer(200, { entries: [{}], summary: { totalCustomerSavingsUsd: 0.5, totalSavingsPct: -3 } });
      return jsonAnswer(200, {
        entries,
        periods: [{ date: '2025-03-02', customer_charge_usd: 0.25, tokens_used: 40, customer_savings_usd: 0.1 }],
      });
    };
    const overview = await loadBillingOverview();
    expect(overview.today).toMatchObject({ customerSavingsUsd: 0.5, savingsPct: -3 });
    expect(overview.total).toMatchObject({ tokensUsed: 5000, customerSavingsUsd: 4 });
    expect(overview.totalRead).toBe(true);
    expect(overview.daily30).toEqual([
      { date: '2025-03-02', customerChargeUsd: 0.25, tokensUsed: 40, customerSavingsUsd: 0.1, requestCount: 0 },
    ]);
    expect(overview.recentEntries.map((e) => e.model)).toEqual(entries.slice(0, 10).map((e) => e.model));
  });
});

describe('the snapshot', () => {
  test('every read failing gives zeros, nulls and the environment of 0 tokens', async () => {
    silenceConsole('warn');
    fakeHost.route = () => {
      throw 'Request failed: connection refused';
    };
    const snapshot = await getDashboardSnapshot({ proxyKeyHeld: true });
    expect(snapshot).toMatchObject({ plan: null, employees: null, apiKeyCount: null });
    expect(snapshot.billing.total).toEqual({
      customerSavingsUsd: 0,
      grossSavingsUsd: 0,
      customerChargeUsd: 0,
      tokensUsed: 0,
      tokensSaved: 0,
      requestCount: 0,
      savingsPct: 0,
    });
    expect(snapshot.environment).toEqual({ energyKwh: 0, co2Kg: 0, waterLiters: 0, gpuHours: 0, datacenterAreaM2: 0 });
  });

  test.each([
    {
      name: 'the portal’s environment totals, a missing one 0',
      summary: { totalTokensUsed: 2_000_000, totalEnergyKwh: 0.4, totalGpuHours: 0.02 },
      environment: { energyKwh: 0.4, co2Kg: 0, waterLiters: 0, gpuHours: 0.02, datacenterAreaM2: 0 },
    },
    {
      name: 'without them, derived from the tokens with the portal’s formulas',
      summary: { totalTokensUsed: 2_000_000 },
      environment: { energyKwh: 1, co2Kg: 2_000_000 / 1_388_889, waterLiters: 2_000_000 / 217_000, gpuHours: 2_000_000 / 714_286, datacenterAreaM2: 0.5 },
    },
  ])('$name', async ({ summary, environment }) => {
    fakeHost.route = (req) => {
      if (pathOf(req) === '/api/green-ai/formulas') {
        return jsonAnswer(200, { formulas: { 'tokens-per-kwh': 2_000_000, 'datacenter-m2-per-kwh': 0.5 } });
      }
      if (pathOf(req) === '/api/usage/history' && req.url.includes('period=month')) {
        return jsonAnswer(200, { entries: [{}], summary });
      }
      return jsonAnswer(404, {});
    };
    const snapshot = await getDashboardSnapshot({ proxyKeyHeld: false });
    for (const [field, value] of Object.entries(environment)) {
      expect(snapshot.environment[field as keyof typeof environment]).toBeCloseTo(value, 12);
    }
    expect(fakeHost.sentTo('/api/green-ai/formulas')).toHaveLength('totalEnergyKwh' in summary ? 0 : 1);
  });
});
