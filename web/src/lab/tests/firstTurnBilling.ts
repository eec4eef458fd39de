// first-turn-billing: one fresh turn; passes when the billing headers arrive from the first message
// with a clean 60/40 split of the savings and a request id.
import { pickTestModel, resolveTarvoCreds, sendTurn } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'first-turn-billing',
  name: 'First-turn billing integrity',
  nameNb: 'Førsteturs-billing-integritet',
  summary:
    'Sends one fresh chat turn and verifies DRENOX returns billing headers from message #1, including a clean 60/40 split.',
  summaryNb:
    'Sender én ny chattur og bekrefter at DRENOX sender billing-headere fra melding nr. 1, med en ren 60/40-splitt.',
  icon: 'target',
  sortOrder: 300,
  durationEstimate: '~5s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.001,
};

const EXPECTED_SHARE = 0.6;
const TOLERANCE = 0.05;
const MAX_DRIFT_USD = 0.0001;

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, tarvoKey } = await resolveTarvoCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log('');
  ctx.log('Sending one fresh chat turn...');

  const result = await sendTurn(
    baseURL,
    tarvoKey,
    [
      { role: 'system', content: 'You are a brief assistant.' },
      { role: 'user', content: 'Reply with just "OK" and nothing else.' },
    ],
    model,
    {},
    ctx.signal,
  );
  const f = result.tarvo;
  const usd = (n: number) => n.toFixed(8);
  ctx.log(`Reply: ${result.reply.slice(0, 80)}`);
  ctx.log(`Latency: ${result.latencyMs}ms`);
  ctx.log('');
  ctx.log('Billing headers:');
  ctx.log(`  customer_charge_usd:   ${usd(f.customerCharge)}`);
  ctx.log(`  gross_savings_usd:     ${usd(f.grossSavings)}`);
  ctx.log(`  customer_savings_usd:  ${usd(f.customerSavings)}`);
  ctx.log(`  ombrix_profit_usd:     ${usd(f.ombrixProfit)}`);
  ctx.log(`  listprice_usd:         ${usd(f.listpriceUsd)}`);
  ctx.log(`  tier:                  ${f.tier || '(missing)'}`);
  ctx.log(`  request_id:            ${f.requestId || '(missing)'}`);

  ctx.metric('customerChargeUsd', f.customerCharge, 'USD');
  ctx.metric('grossSavingsUsd', f.grossSavings, 'USD');
  ctx.metric('customerSavingsUsd', f.customerSavings, 'USD');
  ctx.metric('ombrixProfitUsd', f.ombrixProfit, 'USD');

  const issues: string[] = [];
  if (!(f.customerCharge > 0 || f.grossSavings > 0 || f.customerSavings > 0 || f.ombrixProfit > 0)) {
    issues.push('No billing signal at all — DRENOX skipped the billing pipeline');
  }
  if (f.grossSavings > 0) {
    const sum = f.customerSavings + f.ombrixProfit;
    const drift = Math.abs(sum - f.grossSavings);
    if (drift > MAX_DRIFT_USD) {
      issues.push(
        `60/40 split drift: customer ${usd(f.customerSavings)} + ombrix ${usd(f.ombrixProfit)} = ${usd(sum)} ≠ gross ${usd(f.grossSavings)} (drift ${usd(drift)})`,
      );
    }
    const share = f.customerSavings / f.grossSavings;
    ctx.metric('customerShareOfGross', share);
    if (share < EXPECTED_SHARE - TOLERANCE || share > EXPECTED_SHARE + TOLERANCE) {
      issues.push(
        `Customer share ${(share * 100).toFixed(1)}% outside expected ${EXPECTED_SHARE * 100}% (±${TOLERANCE * 100}pp)`,
      );
    }
  }
  if (f.requestId === '') {
    issues.push('X-Tarvo-Request-Id missing — no way to correlate this charge in audit logs');
  }

  ctx.log('');
  if (issues.length === 0) {
    ctx.log('All billing invariants OK.');
    return {
      ok: true,
      verdict: 'Billing pipeline fired from turn 1 with a clean 60/40 split',
      verdictNb: 'Billing-pipelinen fyrte fra tur 1 med ren 60/40-splitt',
      output: '',
      metrics: [],
    };
  }
  const one = issues.length === 1;
  ctx.log(`Found ${issues.length} billing issue${one ? '' : 's'}:`);
  for (const issue of issues) ctx.log(`  - ${issue}`);
  return {
    ok: false,
    verdict: `${issues.length} billing issue${one ? '' : 's'} found — see log`,
    verdictNb: `${issues.length} billing-problem${one ? '' : 'er'} funnet — se logg`,
    output: '',
    metrics: [],
  };
}
