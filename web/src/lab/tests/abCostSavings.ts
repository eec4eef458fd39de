// ab-cost-savings: the same 8 turns sent twice, with QUARN and with QUARN bypassed
// ("X-Tarvo-Bypass: true"); passes when the run with QUARN was charged less.
import { pad, pause, pickTestModel, resolveTarvoCreds, sendTurn } from '../helpers';
import { cancelledResult, type ChatTurn, type LabTestContext, type LabTestMeta, type LabTestResult, type TurnResult } from '../types';

export const meta: LabTestMeta = {
  id: 'ab-cost-savings',
  name: 'A/B cost savings (real)',
  nameNb: 'A/B kost-besparelse (ekte)',
  summary:
    'Sends the same 8-turn prompt with QUARN on, then with QUARN bypassed. Compares the actual customer-charge totals. Real measurement, not calculation.',
  summaryNb:
    'Sender den samme samtalen på 8 turer med QUARN på, og deretter med QUARN forbikoblet. Sammenligner de faktiske belastningene. Ekte måling, ikke beregning.',
  icon: 'sliders-horizontal',
  sortOrder: 270,
  durationEstimate: '~60s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.04,
};

const LEAD = 'Ola Nordmann';
const AUDITOR = 'Example Audit AS';
const SYSTEM =
  'You are a senior infrastructure consultant. Answer concisely and use earlier facts when relevant.';
const MESSAGES = [
  `Project Aurora kickoff. Team: 22 engineers led by ${LEAD} out of Oslo office. Quarterly budget $612,000.`,
  'Primary cluster: us-east-1 EKS, 28 nodes, m6i.4xlarge. Standby: us-west-2 with 8-node warm pool.',
  'Database: Postgres 16 on Aurora, 2 writers, 6 readers. p99 < 6ms for OLTP, < 80ms for analytics queries.',
  'Tech stack: Go 1.22 on backend, React 19 on frontend, Kafka 3.7 for event bus, Redis 7.2 for session cache.',
  'Customer SLA tiers: Gold (99.99%, 24h support), Silver (99.9%, business-hours), Bronze (99.5%, email-only).',
  `Compliance: SOC 2 Type II + GDPR + HIPAA. Audit window: Q1 2027. External auditor: ${AUDITOR}.`,
  'Given everything above, what is our cluster headroom in us-east-1 if we lose 3 nodes during peak?',
  'Summarise the project facts you remember in five short bullets.',
];
const TURN_PAUSE_MS = 700;
const BETWEEN_RUNS_MS = 1500;
const HEADER = 'Turn |  Customer charge | Original | Compressed | Latency';
const RULE = '-----|------------------|----------|------------|--------';

interface ScenarioRun {
  charge: number;
  original: number;
  compressed: number;
  latency: number;
  turns: TurnResult[];
  sawBypassed: boolean;
}

async function scenario(
  ctx: LabTestContext,
  creds: { baseURL: string; tarvoKey: string },
  model: string,
  bypass: boolean,
): Promise<ScenarioRun> {
  const conversation: ChatTurn[] = [{ role: 'system', content: SYSTEM }];
  const totals: ScenarioRun = { charge: 0, original: 0, compressed: 0, latency: 0, turns: [], sawBypassed: false };
  const extra: Record<string, string> = bypass ? { 'X-Tarvo-Bypass': 'true' } : {};
  for (const [index, message] of MESSAGES.entries()) {
    if (ctx.signal.aborted) break;
    conversation.push({ role: 'user', content: message });
    const result = await sendTurn(creds.baseURL, creds.tarvoKey, conversation, model, extra, ctx.signal);
    const f = result.tarvo;
    totals.charge += f.customerCharge;
    totals.original += f.originalTokens;
    totals.compressed += f.compressedTokens;
    totals.latency += result.latencyMs;
    totals.turns.push(result);
    if (f.bypassed) totals.sawBypassed = true;
    ctx.log(
      [
        pad(index + 1, 4, true),
        pad(`$${f.customerCharge.toFixed(8)}`, 14, true),
        pad(f.originalTokens, 8, true),
        pad(f.compressedTokens, 10, true),
        `${result.latencyMs}ms${bypass && f.bypassed ? ' (bypassed)' : ''}`,
      ].join(' | '),
    );
    conversation.push({ role: 'assistant', content: result.reply });
    await pause(TURN_PAUSE_MS, ctx.signal);
  }
  return totals;
}

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const creds = await resolveTarvoCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log('=== A/B cost-savings comparison ===');
  ctx.log(`Endpoint: ${creds.baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Turns:    ${MESSAGES.length}  (sent twice — once with QUARN, once with bypass)`);
  ctx.log('');
  ctx.log('--- Run A: QUARN active ---');
  ctx.log(HEADER);
  ctx.log(RULE);
  const a = await scenario(ctx, creds, model, false);
  if (ctx.signal.aborted) return cancelledResult();

  await pause(BETWEEN_RUNS_MS, ctx.signal);
  ctx.log('');
  ctx.log('--- Run B: QUARN bypassed (X-Tarvo-Bypass: true) ---');
  ctx.log(HEADER);
  ctx.log(RULE);
  const b = await scenario(ctx, creds, model, true);
  if (ctx.signal.aborted) return cancelledResult();

  if (!b.sawBypassed) {
    ctx.log('');
    ctx.log('The proxy (DRENOX) did not answer with "X-Tarvo-Bypassed: true" on run B.');
    ctx.log('The bypass header was most likely ignored; a DRENOX build that honours it is needed.');
    ctx.log('Until then both runs are compressed and their charges will look the same.');
    return {
      ok: false,
      verdict: 'DRENOX build does not honour X-Tarvo-Bypass yet — needs the update that adds it',
      verdictNb: 'DRENOX-versjonen respekterer ikke X-Tarvo-Bypass ennå — trenger oppdateringen som legger den til',
      output: '',
      metrics: [],
    };
  }

  const saved = b.charge - a.charge;
  const share = b.charge === 0 ? 0 : saved / b.charge;
  const usd = (n: number) => n.toFixed(8);
  ctx.log('');
  ctx.log('=== A/B COMPARISON ===');
  ctx.log('                            With QUARN (A)    Without QUARN (B)');
  ctx.log(`Total customer charge:      $${pad(usd(a.charge), 13, true)}    $${pad(usd(b.charge), 13, true)}`);
  ctx.log(`Total original tokens:       ${pad(a.original, 13, true)}     ${pad(b.original, 13, true)}`);
  ctx.log(`Total compressed tokens:     ${pad(a.compressed, 13, true)}     ${pad(b.compressed, 13, true)}`);
  ctx.log(`Total latency:               ${pad(a.latency, 11, true)}ms     ${pad(b.latency, 11, true)}ms`);
  ctx.log('');
  ctx.log(`SAVED with QUARN: $${usd(saved)} (${(share * 100).toFixed(1)}% of bypass charge)`);

  for (let turn = 1; turn <= MESSAGES.length; turn++) {
    ctx.chartPoint('withQuarn', turn, a.turns[turn - 1]?.tarvo.customerCharge ?? 0);
    ctx.chartPoint('bypassed', turn, b.turns[turn - 1]?.tarvo.customerCharge ?? 0);
  }
  ctx.metric('totalChargeWithQuarnUsd', a.charge, 'USD');
  ctx.metric('totalChargeBypassedUsd', b.charge, 'USD');
  ctx.metric('measuredSavingsUsd', saved, 'USD');
  ctx.metric('measuredSavingsPercent', share);
  ctx.metric('totalLatencyDeltaMs', a.latency - b.latency, 'ms');

  return saved > 0
    ? {
        ok: true,
        verdict: `QUARN saved $${usd(saved)} (${(share * 100).toFixed(1)}%) on this 8-turn run`,
        verdictNb: `QUARN sparte $${usd(saved)} (${(share * 100).toFixed(1)}%) på denne 8-turs-kjøringen`,
        output: '',
        metrics: [],
      }
    : {
        ok: false,
        verdict: `QUARN did NOT save money — bypass cost $${usd(-saved)} less. Investigate.`,
        verdictNb: `QUARN sparte IKKE penger — bypass var $${usd(-saved)} billigere. Undersøk.`,
        output: '',
        metrics: [],
      };
}
