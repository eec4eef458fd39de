// The account figures the dashboard and the reports read: the plan, the employees, the key
// summary and provider keys, the usage history and the green-AI formulas. The history is made up
// from the calendar day alone (the same day always gives the same figures), so every card and
// chart of the interface has something to show.
import type { Env } from '../env';
import { BadRequest, json, reply, type Ctx, type Reply, Router } from '../http';
import type { User } from '../state';
import { withUser } from './account';

const DAY_MS = 86_400_000;
const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The made-up usage of one calendar day (days since 1970-01-01). */
export function dayFigures(day: number) {
  const requests = 3 + ((day * 7) % 11);
  const tokensUsed = requests * (1200 + ((day * 13) % 900));
  const charge = Number((tokensUsed * 0.000002).toFixed(8));
  const gross = Number((charge * 0.9).toFixed(8));
  const customer = Number((gross * 0.6).toFixed(8));
  return {
    requests,
    tokensUsed,
    tokensSaved: Math.round(tokensUsed * 0.9),
    charge,
    gross,
    customer,
    profit: Number((gross - customer).toFixed(8)),
  };
}

function dayNumber(date: string): number {
  return Math.floor(Date.parse(`${date}T00:00:00Z`) / DAY_MS);
}

function dateOf(day: number): string {
  return new Date(day * DAY_MS).toISOString().slice(0, 10);
}

function dateParam(ctx: Ctx, name: string): string {
  const value = ctx.query.get(name);
  if (value === null || !DATE.test(value) || Number.isNaN(Date.parse(value))) {
    throw new BadRequest(`${name} must be a date as YYYY-MM-DD`);
  }
  return value;
}

const MODELS = [
  { provider: 'openai', model: 'gpt-4o-mini' },
  { provider: 'anthropic', model: 'claude-3-5-haiku' },
  { provider: 'mistral', model: 'mistral-small' },
];

function round(n: number): number {
  return Number(n.toFixed(8));
}

// What the saved tokens spared, by the formulas the portal publishes: the same account totals
// that the dashboard, the climate report and the compliance export show.
function environmentTotals(tokensSaved: number): Record<string, number> {
  const energyKwh = tokensSaved / FORMULAS['tokens-per-kwh'];
  return {
    totalEnergyKwh: round(energyKwh),
    totalCo2Kg: round(tokensSaved / FORMULAS['tokens-per-kg-co2']),
    totalWaterLiters: round(tokensSaved / FORMULAS['tokens-per-liter-water']),
    totalGpuHours: round(tokensSaved / FORMULAS['tokens-per-gpu-hour']),
    totalDatacenterAreaM2: round(energyKwh * FORMULAS['datacenter-m2-per-kwh']),
  };
}

function history(user: User, ctx: Ctx): Reply {
  const period = ctx.query.get('period') ?? 'day';
  if (period !== 'day' && period !== 'month') throw new BadRequest('period must be day or month');
  const from = dayNumber(dateParam(ctx, 'from'));
  const to = dayNumber(dateParam(ctx, 'to'));
  const limit = Number(ctx.query.get('limit') ?? '100');
  if (!Number.isInteger(limit) || limit < 1 || limit > 1000) throw new BadRequest('limit must be 1..1000');
  ctx.note['tz'] = ctx.query.get('tz') ?? '';
  // The figures stop at today: nothing is used in the future.
  const last = Math.min(to, Math.floor(Date.now() / DAY_MS));
  const days: number[] = [];
  for (let day = Math.max(from, last - 400); day <= last; day += 1) days.push(day);

  const buckets = new Map<string, ReturnType<typeof dayFigures>>();
  for (const day of days) {
    const f = dayFigures(day);
    const key = period === 'day' ? dateOf(day) : `${dateOf(day).slice(0, 7)}-01`;
    const sum = buckets.get(key);
    buckets.set(
      key,
      sum === undefined
        ? { ...f }
        : {
            requests: sum.requests + f.requests,
            tokensUsed: sum.tokensUsed + f.tokensUsed,
            tokensSaved: sum.tokensSaved + f.tokensSaved,
            charge: round(sum.charge + f.charge),
            gross: round(sum.gross + f.gross),
            customer: round(sum.customer + f.customer),
            profit: round(sum.profit + f.profit),
          },
    );
  }
  const periods = [...buckets].map(([date, f]) => ({
    date,
    customer_charge_usd: f.charge,
    gross_savings_usd: f.gross,
    customer_savings_usd: f.customer,
    ombrix_profit_usd: f.profit,
    request_count: f.requests,
    tokens_used: f.tokensUsed,
  }));

  // Newest first, each entry's balance after it is the account's balance today plus what the
  // entries after it charged.
  const entries: Record<string, unknown>[] = [];
  let balanceAfter = user.balance;
  for (let i = days.length - 1; i >= 0 && entries.length < limit; i -= 1) {
    const day = days[i]!;
    const f = dayFigures(day);
    for (let n = 0; n < 2 && entries.length < limit; n += 1) {
      const { provider, model } = MODELS[(day + n) % MODELS.length]!;
      const sent = Math.round(f.tokensUsed / f.requests / 2);
      const charge = round(f.charge / f.requests);
      entries.push({
        timestamp: new Date(day * DAY_MS + (15 - n * 4) * 3_600_000 + 17 * 60_000).toISOString(),
        provider,
        model,
        tokens_input_sent: sent,
        tokens_output: Math.round(sent / 3),
        tokens_input_saved: sent * 4,
        customer_charge_usd: charge,
        gross_savings_usd: round(f.gross / f.requests),
        customer_savings_usd: round(f.customer / f.requests),
        ombrix_profit_usd: round(f.profit / f.requests),
        balance_after_usd: round(balanceAfter),
      });
      balanceAfter += charge;
    }
  }

  const total = [...buckets.values()].reduce(
    (s, f) => ({
      requests: s.requests + f.requests,
      tokensUsed: s.tokensUsed + f.tokensUsed,
      tokensSaved: s.tokensSaved + f.tokensSaved,
      charge: round(s.charge + f.charge),
      gross: round(s.gross + f.gross),
      customer: round(s.customer + f.customer),
      profit: round(s.profit + f.profit),
    }),
    { requests: 0, tokensUsed: 0, tokensSaved: 0, charge: 0, gross: 0, customer: 0, profit: 0 },
  );
  const base = total.gross + total.charge;
  return json(200, {
    entries,
    periods,
    summary: {
      totalSpentUsd: total.charge,
      totalSavingsUsd: total.gross,
      totalCustomerSavingsUsd: total.customer,
      totalOmbrixProfitUsd: total.profit,
      totalTokensSaved: total.tokensSaved,
      totalTokensUsed: total.tokensUsed,
      totalRequests: total.requests,
      totalSavingsPct: base === 0 ? 0 : Number(((total.gross / base) * 100).toFixed(1)),
      ...environmentTotals(total.tokensSaved),
      _integrity: { sum_drift_usd: 0, sum_ok: true, tokens_ok: true },
    },
  });
}

export const FORMULAS = {
  'compression-ratio-default': 0.91,
  'tokens-per-kwh': 1_000_000,
  'tokens-per-liter-water': 217_000,
  'tokens-per-kg-co2': 1_388_889,
  'tokens-per-tree-per-year': 30_555_555,
  'tokens-per-server-unit': 5_000_000_000,
  'servers-per-figure': 16,
  'tokens-per-gpu-hour': 714_286,
  'datacenter-m2-per-kwh': 0.00000625,
};

export const FORMULAS_ETAG = '"green-ai-formulas-1"';

function formulas(ctx: Ctx): Reply {
  const seen = ctx.headers['if-none-match'];
  if (seen === FORMULAS_ETAG) return reply(304, '', { ETag: FORMULAS_ETAG });
  return json(200, { formulas: FORMULAS, updatedAt: '2025-06-01T00:00:00.000Z' }, { ETag: FORMULAS_ETAG });
}

export function addUsageRoutes(router: Router, env: Env): void {
  router
    .add(
      'GET',
      '/api/me/plan',
      withUser(env, () =>
        json(200, { plan_code: 'team', plan_name: 'Team', employee_count: 3, company_name: 'Nordlys Analyse AS' }),
      ),
    )
    .add(
      'GET',
      '/api/me/employees',
      withUser(env, (user) =>
        json(200, {
          employees: [
            { name: user.name, email: user.email, role: 'Owner', active: true },
            { full_name: 'Åse Ødegård', email: 'ase@nordlys.example', role: 'Member', is_active: true },
            { name: 'Per Hansen', email: 'per@nordlys.example', role: 'Member', active: false },
          ],
        }),
      ),
    )
    .add(
      'GET',
      '/api/me/api-keys-summary',
      withUser(env, (user) => json(200, { count: user.providerKeys.length + 1 })),
    )
    .add('GET', '/api/usage/history', withUser(env, history))
    .add('GET', '/api/green-ai/formulas', formulas);
}
