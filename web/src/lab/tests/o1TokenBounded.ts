// o1-token-bounded: 30 turns whose raw history grows linearly; passes when the compressed tokens
// of turns 25–30 stay within 1.5× of those of turns 5–10.
import { pad, pause, pct, pickTestModel, PROXY_HOST, resolveTarvoCreds, sendTurn } from '../helpers';
import type { ChatTurn, LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'o1-token-bounded',
  name: 'O(1) token-bounded proof',
  nameNb: 'O(1) token-bevis',
  summary:
    'Runs a 30-turn conversation with linearly-growing facts. Proves QUARN compressed-token output stays bounded while the raw history grows linearly.',
  summaryNb:
    'Kjører en samtale på 30 turer med fakta som vokser lineært. Beviser at antall komprimerte tokens fra QUARN holder seg begrenset mens den rå historikken vokser lineært.',
  icon: 'flask-conical',
  sortOrder: 200,
  durationEstimate: '~90s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.05,
};

const TURNS = 30;
const EARLY = { from: 5, to: 10 };
const LATE = { from: TURNS - 5, to: TURNS };
const MEMBERS = ['Alice', 'Bob', 'Charlie', 'Diana', 'Eve'];
const ROLES = ['backend', 'frontend', 'infra', 'QA', 'design'];
const THRESHOLD = 1.5;
const PAUSE_MS = 1200;

export function turnMessage(t: number): string {
  if (t > 20) {
    return `What do you remember about turn ${t - 15}? Report the budget, server address, and team member.`;
  }
  const month = String(((t - 1) % 12) + 1).padStart(2, '0');
  return (
    `Turn ${t}: Server ${t}.${2 * t}.${3 * t}.${4 * t}:${3000 + t}, budget $${t * 10000}, ` +
    `team member ${MEMBERS[t % 5]} is responsible for ${ROLES[t % 5]}. ` +
    `Sprint velocity: ${30 + t} points. Deadline: 2026-${month}-15.`
  );
}

interface Sample {
  turn: number;
  original: number;
  compressed: number;
  ratio: number;
}

function windowMean(samples: readonly Sample[], range: { from: number; to: number }, pick: (s: Sample) => number) {
  const inside = samples.filter((s) => s.turn >= range.from && s.turn <= range.to);
  return inside.length === 0 ? 0 : inside.reduce((sum, s) => sum + pick(s), 0) / inside.length;
}

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, tarvoKey } = await resolveTarvoCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log(`=== O(1) Proof via ${PROXY_HOST} ===`);
  ctx.log(`Model:  ${model}`);
  ctx.log(`Turns:  ${TURNS}`);
  ctx.log('');
  ctx.log('Turn | Original | Compressed | Saved   | Ratio  | Recalls');
  ctx.log('-----|----------|------------|---------|--------|--------');

  const conversation: ChatTurn[] = [
    { role: 'system', content: 'You are a senior consultant helping plan a software project. Be concise.' },
  ];
  const samples: Sample[] = [];
  let lastError: string | null = null;

  for (let t = 1; t <= TURNS; t++) {
    if (ctx.signal.aborted) break;
    conversation.push({ role: 'user', content: turnMessage(t) });
    let result;
    try {
      result = await sendTurn(baseURL, tarvoKey, conversation, model, {}, ctx.signal);
    } catch (error) {
      lastError = error instanceof Error ? error.message : String(error);
      ctx.log(`Turn ${t} failed: ${lastError}`);
      break;
    }
    const f = result.tarvo;
    samples.push({ turn: t, original: f.originalTokens, compressed: f.compressedTokens, ratio: f.compressionRatio });
    ctx.log(
      [
        pad(t, 4, true),
        pad(f.originalTokens, 8, true),
        pad(f.compressedTokens, 10, true),
        pad(f.tokensSaved, 7, true),
        pad(pct(f.compressionRatio), 6, true),
        pad(f.recallCount, 7, true),
      ].join(' | '),
    );
    ctx.chartPoint('original', t, f.originalTokens);
    ctx.chartPoint('compressed', t, f.compressedTokens);
    conversation.push({ role: 'assistant', content: result.reply });
    await pause(PAUSE_MS, ctx.signal);
  }

  const earlyCompressed = windowMean(samples, EARLY, (s) => s.compressed);
  const lateCompressed = windowMean(samples, LATE, (s) => s.compressed);
  const earlyOriginal = windowMean(samples, EARLY, (s) => s.original);
  const lateOriginal = windowMean(samples, LATE, (s) => s.original);
  ctx.log('');
  ctx.log('=== O(1) ANALYSIS ===');
  ctx.log(`Early (turns 5–10) avg original:    ${earlyOriginal.toFixed(0)} tokens`);
  ctx.log(`Late  (turns ${LATE.from}–${LATE.to}) avg original:  ${lateOriginal.toFixed(0)} tokens`);
  ctx.log(`Early (turns 5–10) avg compressed:  ${earlyCompressed.toFixed(0)} tokens`);
  ctx.log(`Late  (turns ${LATE.from}–${LATE.to}) avg compressed: ${lateCompressed.toFixed(0)} tokens`);
  const originalGrowth = earlyOriginal === 0 ? 0 : lateOriginal / earlyOriginal;
  const compressedGrowth = earlyCompressed === 0 ? 0 : lateCompressed / earlyCompressed;
  ctx.log(`Original growth ratio:  ${originalGrowth.toFixed(2)}× (history accumulates linearly — expected)`);
  ctx.log(`Compressed growth ratio: ${compressedGrowth.toFixed(2)}× (must stay bounded to prove O(1))`);

  ctx.metric('totalTurns', samples.length);
  ctx.metric('earlyAvgCompressedTokens', earlyCompressed);
  ctx.metric('lateAvgCompressedTokens', lateCompressed);
  ctx.metric('compressedGrowthFactor', compressedGrowth);
  ctx.metric('originalGrowthFactor', originalGrowth);

  const ok = samples.length >= 25 && compressedGrowth > 0 && compressedGrowth <= THRESHOLD;
  const result = (verdict: string, verdictNb: string): LabTestResult => ({
    ok,
    verdict,
    verdictNb,
    output: '',
    metrics: [],
  });
  if (lastError !== null) {
    return result(
      `Run aborted at turn ${samples.length + 1}: ${lastError}`,
      `Avbrutt på tur ${samples.length + 1}: ${lastError}`,
    );
  }
  const c = compressedGrowth.toFixed(2);
  const o = originalGrowth.toFixed(2);
  return ok
    ? result(
        `O(1) CONFIRMED — compressed tokens stayed within ${c}× while raw history grew ${o}×`,
        `O(1) BEKREFTET — komprimerte tokens holdt seg innen ${c}× mens rå historikk vokste ${o}×`,
      )
    : result(
        `O(1) NOT confirmed — compressed tokens grew ${c}× (need ≤${THRESHOLD}×)`,
        `O(1) IKKE bekreftet — komprimerte tokens vokste ${c}× (krever ≤${THRESHOLD}×)`,
      );
}
