// compression-savings: a 10-turn conversation through the proxy, one table row per turn; passes
// when the last five turns were compressed by at least 30% on average.
import { pad, pause, pct, pickTestModel, resolveTarvoCreds, sendTurn } from '../helpers';
import type { ChatTurn, LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'compression-savings',
  name: 'QUARN compression savings',
  nameNb: 'QUARN kompresjon-besparelse',
  summary:
    'Runs a 10-turn conversation through QUARN and reports per-turn token compression. Verifies that QUARN actually shrinks the prompt sent to the LLM.',
  summaryNb:
    'Kjører en samtale på 10 turer gjennom QUARN og viser tokenkomprimeringen for hver tur. Bekrefter at QUARN faktisk krymper prompten som sendes til språkmodellen.',
  icon: 'sliders-horizontal',
  sortOrder: 100,
  durationEstimate: '~30s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.02,
};

const LEAD = 'Kari Holmvik';

const MESSAGES = [
  `Project Meridian kickoff. Team: 14 engineers led by ${LEAD}. Budget: $347,500. Deadline: September 22, 2026.`,
  'Primary server: 172.31.8.55:9443. Database: PostgreSQL on port 5432. Redis on port 6379.',
  'Database: bid_events 450M rows. p99 target: 8ms lookups. Storage: 2.3TB. PgBouncer on 172.31.8.60:6432.',
  'AWS EKS us-east-2: $23,450/month compute. CDN $4,200/month. DR $7,100/month. Total: $34,750/month.',
  'Security: SOC 2 audit Jan 15, 2027. Key rotation 90 days. TLS 1.3, AES-256-GCM.',
  'What is the total monthly infrastructure cost?',
  'What port is the database on?',
  'Who leads the team and what is the budget?',
  'When is the SOC 2 audit?',
  'What is the p99 latency target?',
];

const MIN_TURNS = 5;
const THRESHOLD = 0.3;
const PAUSE_MS = 800;

const mean = (values: readonly number[]) =>
  values.length === 0 ? 0 : values.reduce((sum, v) => sum + v, 0) / values.length;

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, tarvoKey } = await resolveTarvoCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Turns:    ${MESSAGES.length}`);
  ctx.log('');
  ctx.log('Turn | Original | Compressed | Saved   | Ratio  | Recalls | Latency');
  ctx.log('-----|----------|------------|---------|--------|---------|--------');

  const conversation: ChatTurn[] = [
    { role: 'system', content: 'You are a senior software engineering consultant. Answer concisely.' },
  ];
  let totalOriginal = 0;
  let totalCompressed = 0;
  let totalSaved = 0;
  let completed = 0;
  const ratios: number[] = [];

  for (const [index, message] of MESSAGES.entries()) {
    if (ctx.signal.aborted) break;
    const turn = index + 1;
    conversation.push({ role: 'user', content: message });
    let result;
    try {
      result = await sendTurn(baseURL, tarvoKey, conversation, model, {}, ctx.signal);
    } catch (error) {
      ctx.log(`${pad(turn, 4, true)} | ERROR: ${error instanceof Error ? error.message : String(error)}`);
      break;
    }
    const t = result.tarvo;
    totalOriginal += t.originalTokens;
    totalCompressed += t.compressedTokens;
    totalSaved += t.tokensSaved;
    completed += 1;
    ratios.push(t.compressionRatio);
    ctx.log(
      [
        pad(turn, 4, true),
        pad(t.originalTokens, 8, true),
        pad(t.compressedTokens, 10, true),
        pad(t.tokensSaved, 7, true),
        pad(pct(t.compressionRatio), 6, true),
        pad(t.recallCount, 7, true),
        `${result.latencyMs}ms`,
      ].join(' | '),
    );
    ctx.chartPoint('original', turn, t.originalTokens);
    ctx.chartPoint('compressed', turn, t.compressedTokens);
    conversation.push({ role: 'assistant', content: result.reply });
    await pause(PAUSE_MS, ctx.signal);
  }

  const grouped = (n: number) => n.toLocaleString();
  ctx.log('');
  ctx.log('--- Totals ---');
  ctx.log(`Original tokens:   ${grouped(totalOriginal)}`);
  ctx.log(`Compressed tokens: ${grouped(totalCompressed)}`);
  ctx.log(`Saved tokens:      ${grouped(totalSaved)}`);
  const average = mean(ratios);
  const late = mean(ratios.slice(-5));
  ctx.log(`Average ratio:      ${pct(average)}`);
  ctx.log(`Late-turn average:  ${pct(late)} (turns ${Math.max(1, completed - 4)}–${completed})`);

  ctx.metric('totalOriginalTokens', totalOriginal, 'tokens');
  ctx.metric('totalCompressedTokens', totalCompressed, 'tokens');
  ctx.metric('totalSavedTokens', totalSaved, 'tokens');
  ctx.metric('avgCompressionRatio', average);
  ctx.metric('lateCompressionRatio', late);
  ctx.metric('turnsCompleted', completed);

  const ok = completed >= MIN_TURNS && late >= THRESHOLD;
  return ok
    ? {
        ok,
        verdict: `OK — late-turn compression averaged ${pct(late)} across ${completed} turns`,
        verdictNb: `OK — sen-tur kompresjon snitt ${pct(late)} over ${completed} turer`,
        output: '',
        metrics: [],
      }
    : {
        ok,
        verdict: `Below threshold — late-turn compression ${pct(late)} (need ≥30%)`,
        verdictNb: `Under terskel — sen-tur kompresjon ${pct(late)} (krever ≥30%)`,
        output: '',
        metrics: [],
      };
}
