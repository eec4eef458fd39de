// The account's figures from the portal for the dashboard, the reports and the chat page: the
// plan, the employees, the number of API keys and the usage history, which the portal sums. Every
// read answers null (or a zero summary) on any failure, so a snapshot is always built from what
// could be read.
import { hostHttpRequest, type HttpResult } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getFormulas, type GreenAiFormulas } from './greenAiFormulas';
import { getPortalOrigin } from '../portalAddress';

export interface Plan {
  planCode: string;
  planName: string;
  employeeCount: number;
  companyName: string | null;
}

export interface Employee {
  name: string;
  email: string;
  role: string;
  active: boolean;
}

export interface EnvironmentFigures {
  energyKwh: number;
  co2Kg: number;
  waterLiters: number;
  gpuHours: number;
  datacenterAreaM2: number;
}

const ENVIRONMENT_FIELDS = ['energyKwh', 'co2Kg', 'waterLiters', 'gpuHours', 'datacenterAreaM2'] as const;

export interface BillingSummary extends Partial<EnvironmentFigures> {
  customerSavingsUsd: number;
  grossSavingsUsd: number;
  customerChargeUsd: number;
  tokensUsed: number;
  tokensSaved: number;
  requestCount: number;
  savingsPct: number;
}

export interface DailyRow {
  date: string;
  customerChargeUsd: number;
  tokensUsed: number;
  customerSavingsUsd: number;
  requestCount: number;
}

export interface HistoryEntry {
  timestamp: string;
  provider: string;
  model: string;
  tokens_input_sent: number;
  tokens_output: number;
  tokens_input_saved: number;
  customer_charge_usd: number;
  gross_savings_usd: number;
  customer_savings_usd: number;
  ombrix_profit_usd: number;
  balance_after_usd: number;
}

export interface HistoryPeriod {
  date: string;
  customer_charge_usd: number;
  gross_savings_usd: number;
  customer_savings_usd: number;
  ombrix_profit_usd: number;
  request_count: number;
  tokens_used: number;
}

export interface HistoryIntegrity {
  sum_drift_usd: number;
  sum_ok: boolean;
  tokens_ok: boolean;
}

export interface HistorySummary {
  totalSpentUsd: number;
  totalSavingsUsd: number;
  totalCustomerSavingsUsd: number;
  totalOmbrixProfitUsd: number;
  totalTokensSaved: number;
  totalTokensUsed: number;
  totalRequests: number;
  totalSavingsPct: number;
  totalEnergyKwh?: number;
  totalCo2Kg?: number;
  totalWaterLiters?: number;
  totalGpuHours?: number;
  totalDatacenterAreaM2?: number;
  integrity?: HistoryIntegrity;
}

export interface BillingHistory {
  entries: HistoryEntry[];
  periods?: HistoryPeriod[];
  summary: HistorySummary;
}

export interface BillingOverview {
  today: BillingSummary;
  month: BillingSummary;
  total: BillingSummary;
  // False when the total's history could not be read: the total then holds zeros, not figures.
  totalRead: boolean;
  daily30: DailyRow[];
  recentEntries: HistoryEntry[];
}

export interface DashboardSnapshot {
  plan: Plan | null;
  employees: Employee[] | null;
  apiKeyCount: number | null;
  billing: BillingOverview;
  environment: EnvironmentFigures;
  fetchedAtMs: number;
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A value that is not a finite number counts 0.
function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

// The value of the first name present.
function first(record: Json, names: readonly string[]): unknown {
  for (const name of names) if (Object.hasOwn(record, name)) return record[name];
  return undefined;
}

function text(value: unknown, fallback: string): string {
  return typeof value === 'string' ? value : fallback;
}

function parseJson(reply: HttpResult): unknown {
  try {
    return JSON.parse(reply.body) as unknown;
  } catch {
    return undefined;
  }
}

// --- dates ------------------------------------------------------------------------------------

const pad = (n: number) => String(n).padStart(2, '0');

export function localDate(at: Date): string {
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
}

export function localMonthStart(at: Date): string {
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-01`;
}

export function utcDate(at: Date): string {
  return at.toISOString().slice(0, 10);
}

export function utcDaysBack(now: Date, days: number): string {
  return utcDate(new Date(now.getTime() - days * 86_400_000));
}

function timeZoneName(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

// --- the portal's account reads -----------------------------------------------------------------

// One authorised GET of a portal path; null without a token or on any failure.
export async function portalGet(path: string): Promise<HttpResult | null> {
  try {
    const token = await getAccessToken();
    if (!token) return null;
    return await hostHttpRequest({
      url: `${getPortalOrigin()}${path}`,
      method: 'GET',
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
      body: null,
    });
  } catch {
    return null;
  }
}

async function portalJson(path: string): Promise<unknown> {
  const reply = await portalGet(path);
  return reply !== null && reply.status === 200 ? parseJson(reply) : undefined;
}

export function readPlan(reply: unknown): Plan | null {
  if (!isObject(reply)) return null;
  const count = first(reply, ['employee_count', 'employeeCount']);
  const company = first(reply, ['company_name', 'companyName']);
  return {
    planCode: text(first(reply, ['plan_code', 'planCode', 'plan']), 'free-plan'),
    planName: text(first(reply, ['plan_name', 'planName', 'plan']), 'Free plan'),
    employeeCount: typeof count === 'number' && Number.isFinite(count) ? count : 1,
    companyName: typeof company === 'string' ? company : null,
  };
}

export async function fetchPlan(): Promise<Plan | null> {
  return readPlan(await portalJson('/api/me/plan'));
}

export function readEmployees(reply: unknown): Employee[] | null {
  if (!isObject(reply) || !Array.isArray(reply.employees)) return null;
  return reply.employees.filter(isObject).map((e) => {
    const active = first(e, ['active', 'is_active']);
    return {
      name: text(first(e, ['name', 'full_name']), ''),
      email: text(e.email, ''),
      role: text(e.role, 'Member'),
      active: typeof active === 'boolean' ? active : true,
    };
  });
}

export async function fetchEmployees(): Promise<Employee[] | null> {
  return readEmployees(await portalJson('/api/me/employees'));
}

// The key summary's count, else the provider keys plus the proxy key when one is held.
export async function fetchApiKeyCount(proxyKeyHeld: boolean): Promise<number | null> {
  const summary = await portalJson('/api/me/api-keys-summary');
  if (isObject(summary)) {
    for (const name of ['count', 'total', 'active_count']) {
      const value = summary[name];
      if (typeof value === 'number' && Number.isFinite(value)) return value;
    }
  }
  const keys = await portalJson('/api/me/provider-keys');
  if (isObject(keys) && Array.isArray(keys.keys)) return keys.keys.length + (proxyKeyHeld ? 1 : 0);
  return null;
}

// --- usage history ------------------------------------------------------------------------------

function readEntry(e: Json): HistoryEntry {
  return {
    timestamp: text(first(e, ['timestamp', 'ts']), ''),
    provider: text(e.provider, ''),
    model: text(e.model, ''),
    tokens_input_sent: num(
      first(e, ['tokens_input_sent', 'tokensInputSent', 'tokens_in', 'input_tokens', 'inputTokens', 'tokens_input']),
    ),
    tokens_output: num(first(e, ['tokens_output', 'tokensOutput', 'tokens_out', 'output_tokens', 'outputTokens'])),
    tokens_input_saved: num(first(e, ['tokens_input_saved', 'tokensInputSaved', 'tokens_saved', 'tokensSaved'])),
    customer_charge_usd: num(e.customer_charge_usd),
    gross_savings_usd: num(e.gross_savings_usd),
    customer_savings_usd: num(e.customer_savings_usd),
    ombrix_profit_usd: num(e.ombrix_profit_usd),
    balance_after_usd: num(e.balance_after_usd),
  };
}

function readPeriod(p: Json): HistoryPeriod {
  return {
    date: text(first(p, ['date', 'period_start']), ''),
    customer_charge_usd: num(p.customer_charge_usd),
    gross_savings_usd: num(p.gross_savings_usd),
    customer_savings_usd: num(p.customer_savings_usd),
    ombrix_profit_usd: num(p.ombrix_profit_usd),
    request_count: num(p.request_count),
    tokens_used: num(first(p, ['tokens_used', 'tokensUsed', 'total_tokens_used'])),
  };
}

export function zeroHistorySummary(): HistorySummary {
  return {
    totalSpentUsd: 0,
    totalSavingsUsd: 0,
    totalCustomerSavingsUsd: 0,
    totalOmbrixProfitUsd: 0,
    totalTokensSaved: 0,
    totalTokensUsed: 0,
    totalRequests: 0,
    totalSavingsPct: 0,
  };
}

// "totalSpentUsd" → "total_spent_usd".
function snakeCase(camel: string): string {
  return camel.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

function total(summary: Json, camel: string, extra: readonly string[] = []): unknown {
  return first(summary, [snakeCase(camel), camel, ...extra]);
}

const ENVIRONMENT_TOTALS = [
  'totalEnergyKwh',
  'totalCo2Kg',
  'totalWaterLiters',
  'totalGpuHours',
  'totalDatacenterAreaM2',
] as const;

function readIntegrity(value: unknown): HistoryIntegrity | undefined {
  if (!isObject(value)) return undefined;
  return {
    sum_drift_usd: num(value.sum_drift_usd),
    sum_ok: value.sum_ok === true,
    tokens_ok: value.tokens_ok === true,
  };
}

// The answer of "/api/usage/history" read leniently; null when it is not an object.
export function readBillingHistory(reply: unknown): BillingHistory | null {
  if (!isObject(reply)) return null;
  const entries = Array.isArray(reply.entries) ? reply.entries.filter(isObject).map(readEntry) : [];
  const periods = Array.isArray(reply.periods) ? reply.periods.filter(isObject).map(readPeriod) : undefined;
  if (entries.length === 0 && (periods === undefined || periods.length === 0)) {
    return { entries: [], ...(periods ? { periods } : {}), summary: zeroHistorySummary() };
  }

  const raw = isObject(reply.summary) ? reply.summary : {};
  const summary: HistorySummary = {
    totalSpentUsd: num(total(raw, 'totalSpentUsd')),
    totalSavingsUsd: num(total(raw, 'totalSavingsUsd')),
    totalCustomerSavingsUsd: num(total(raw, 'totalCustomerSavingsUsd')),
    totalOmbrixProfitUsd: num(total(raw, 'totalOmbrixProfitUsd')),
    totalTokensSaved: num(total(raw, 'totalTokensSaved')),
    totalTokensUsed: num(
      total(raw, 'totalTokensUsed', ['total_tokens', 'totalTokens', 'tokens_used', 'tokensUsed']),
    ),
    totalRequests: num(total(raw, 'totalRequests')),
    totalSavingsPct: 0,
  };
  if (summary.totalRequests === 0) summary.totalRequests = entries.length;
  const pct = total(raw, 'totalSavingsPct');
  const hasPct = typeof pct === 'number' && Number.isFinite(pct);
  if (hasPct) summary.totalSavingsPct = pct;
  for (const name of ENVIRONMENT_TOTALS) {
    const value = total(raw, name);
    if (typeof value === 'number') summary[name] = value;
  }
  const integrity = readIntegrity(raw._integrity ?? reply._integrity);
  if (integrity) summary.integrity = integrity;

  if (summary.totalSpentUsd === 0 && summary.totalSavingsUsd === 0 && periods && periods.length > 0) {
    for (const p of periods) {
      summary.totalSpentUsd += p.customer_charge_usd;
      summary.totalSavingsUsd += p.gross_savings_usd;
      summary.totalCustomerSavingsUsd += p.customer_savings_usd;
      summary.totalOmbrixProfitUsd += p.ombrix_profit_usd;
      summary.totalRequests += p.request_count;
    }
  }
  if (summary.totalSpentUsd === 0 && summary.totalSavingsUsd === 0 && entries.length > 0) {
    for (const e of entries) {
      summary.totalSpentUsd += e.customer_charge_usd;
      summary.totalSavingsUsd += e.gross_savings_usd;
      summary.totalCustomerSavingsUsd += e.customer_savings_usd;
      summary.totalOmbrixProfitUsd += e.ombrix_profit_usd;
      summary.totalTokensSaved += e.tokens_input_saved;
    }
    summary.totalRequests = entries.length;
  }
  if (summary.totalTokensUsed === 0 && entries.length > 0) {
    summary.totalTokensUsed = entries.reduce((sum, e) => sum + e.tokens_input_sent + e.tokens_output, 0);
  }
  if (!hasPct) {
    const base = summary.totalSavingsUsd + summary.totalSpentUsd;
    summary.totalSavingsPct = base === 0 ? 0 : Math.round((summary.totalSavingsUsd / base) * 100);
  }
  return { entries, ...(periods ? { periods } : {}), summary };
}

export type HistoryPeriodKind = 'day' | 'month';

export async function getBillingHistory(
  from: string,
  to: string,
  limit = 100,
  period: HistoryPeriodKind = 'day',
): Promise<BillingHistory | null> {
  try {
    const token = await getAccessToken();
    if (!token) return null;
    const query = [
      ['period', period],
      ['from', from],
      ['to', to],
      ['limit', String(limit)],
      ['tz', timeZoneName()],
    ]
      .map(([name, value]) => `${name}=${encodeURIComponent(value!)}`)
      .join('&');
    const reply = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/usage/history?${query}`,
      method: 'GET',
      headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
      body: null,
    });
    if (reply.status !== 200 || reply.body === '') return null;
    return readBillingHistory(JSON.parse(reply.body) as unknown);
  } catch {
    return null;
  }
}

// --- the overview and the snapshot ----------------------------------------------------------------

export function billingSummary(history: BillingHistory | null): BillingSummary {
  const s = history?.summary ?? zeroHistorySummary();
  const summary: BillingSummary = {
    customerSavingsUsd: s.totalCustomerSavingsUsd,
    grossSavingsUsd: s.totalSavingsUsd,
    customerChargeUsd: s.totalSpentUsd,
    tokensUsed: s.totalTokensUsed,
    tokensSaved: s.totalTokensSaved,
    requestCount: s.totalRequests,
    savingsPct: s.totalSavingsPct,
  };
  ENVIRONMENT_FIELDS.forEach((field, i) => {
    const value = s[ENVIRONMENT_TOTALS[i]!];
    if (value !== undefined) summary[field] = value;
  });
  return summary;
}

function dailyRow(p: HistoryPeriod): DailyRow {
  return {
    date: p.date,
    customerChargeUsd: p.customer_charge_usd,
    tokensUsed: p.tokens_used,
    customerSavingsUsd: p.customer_savings_usd,
    requestCount: p.request_count,
  };
}

// Today and the month start as local calendar dates, the 365 and 30 days back as UTC dates.
export async function loadBillingOverview(now = new Date()): Promise<BillingOverview> {
  const today = localDate(now);
  const [day, month, year, daily] = await Promise.all([
    getBillingHistory(today, today, 100, 'day'),
    getBillingHistory(localMonthStart(now), today, 500, 'day'),
    getBillingHistory(utcDaysBack(now, 365), today, 500, 'month'),
    getBillingHistory(utcDaysBack(now, 30), today, 500, 'day'),
  ]);
  return {
    today: billingSummary(day),
    month: billingSummary(month),
    total: billingSummary(year),
    totalRead: year !== null,
    daily30: (daily?.periods ?? []).map(dailyRow),
    recentEntries: (month?.entries ?? []).slice(0, 10),
  };
}

export function environmentFromTokens(tokens: number, formulas: GreenAiFormulas): EnvironmentFigures {
  const energyKwh = tokens / formulas.tokensPerKwh;
  return {
    energyKwh,
    co2Kg: tokens / formulas.tokensPerKgCo2,
    waterLiters: tokens / formulas.tokensPerLiterWater,
    gpuHours: tokens / formulas.tokensPerGpuHour,
    datacenterAreaM2: energyKwh * formulas.datacenterM2PerKwh,
  };
}

// The portal's environment totals when it sent any (a missing one is 0), else derived from the
// total's tokens with the current formulas.
async function environmentOf(total: BillingSummary): Promise<EnvironmentFigures> {
  if (ENVIRONMENT_FIELDS.some((field) => total[field] !== undefined)) {
    return {
      energyKwh: num(total.energyKwh),
      co2Kg: num(total.co2Kg),
      waterLiters: num(total.waterLiters),
      gpuHours: num(total.gpuHours),
      datacenterAreaM2: num(total.datacenterAreaM2),
    };
  }
  return environmentFromTokens(total.tokensUsed, await getFormulas());
}

export async function getDashboardSnapshot(options: { proxyKeyHeld: boolean }): Promise<DashboardSnapshot> {
  const [plan, employees, apiKeyCount, billing] = await Promise.all([
    fetchPlan(),
    fetchEmployees(),
    fetchApiKeyCount(options.proxyKeyHeld),
    loadBillingOverview(),
  ]);
  return {
    plan,
    employees,
    apiKeyCount,
    billing,
    environment: await environmentOf(billing.total),
    fetchedAtMs: Date.now(),
  };
}
