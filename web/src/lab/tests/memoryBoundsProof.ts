// memory-bounds-proof: 50 turns, reading the engine's own state from its headers (oracle index,
// pinned facts, memory KB); passes when every reported figure of turns 45–50 stays within 1.5× of
// turns 5–10.
import { pad, pause, pickTestModel, resolveTarvoCreds, sendTurn } from '../helpers';
import type { ChatTurn, LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'memory-bounds-proof',
  name: 'QUARN memory bounds proof',
  nameNb: 'QUARN minne-bounds-bevis',
  summary:
    'Runs 50 turns and plots QUARN oracle index, pinned facts, and per-session memory-KB. Verifies QUARNs internal state stays bounded — not just the prompt.',
  summaryNb:
    'Kjører 50 turer og tegner QUARNs oracle-indeks, pinnede fakta og minne-KB per sesjon. Bekrefter at QUARNs interne tilstand holder seg begrenset — ikke bare prompten.',
  icon: 'flask-conical',
  sortOrder: 220,
  durationEstimate: '~2-3 min',
  hitsLiveApi: true,
  estimatedCostUsd: 0.1,
};

const TURNS = 50;
const EARLY = { from: 5, to: 10 };
const LATE = { from: 45, to: 50 };
const THRESHOLD = 1.5;
const MIN_SAMPLES = 48;
const PAUSE_MS = 900;

const two = (n: number) => String(n).padStart(2, '0');

export function turnMessage(t: number): string {
  if (t % 5 === 0 && t > 5) return `What facts do you remember about turn ${Math.max(1, t - 12)}?`;
  return (
    `Turn ${t}: Hostname svc-${t}.cluster.internal at ${t}.${2 * t}.${3 * t}.${4 * t}:${4000 + t}. ` +
    `Owner: team-${(t % 7) + 1}. Cost: $${t * 1234}/month. Sprint goal: ship feature F-${t}. ` +
    `Deadline: 2026-${two(((t - 1) % 12) + 1)}-${two((t % 28) + 1)}.`
  );
}

interface Sample {
  turn: number;
  oracle: number;
  pinned: number;
  memoryKb: number;
  compressed: number;
}

type Figure = 'oracle' | 'pinned' | 'memoryKb';

const FIGURES: readonly { key: Figure; name: string; nameNb: string }[] = [
  { key: 'oracle', name: 'oracle index', nameNb: 'oracle-indeks' },
  { key: 'pinned', name: 'pinned facts', nameNb: 'pinnede fakta' },
  { key: 'memoryKb', name: 'memory KB', nameNb: 'minne KB' },
];

function windowMean(samples: readonly Sample[], range: { from: number; to: number }, key: Figure): number {
  const inside = samples.filter((s) => s.turn >= range.from && s.turn <= range.to);
  return inside.length === 0 ? 0 : inside.reduce((sum, s) => sum + s[key], 0) / inside.length;
}

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, tarvoKey } = await resolveTarvoCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log('=== Memory bounds proof ===');
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Turns:    ${TURNS}`);
  ctx.log('');
  ctx.log('Turn | Oracle | Pinned | Memory(KB) | Compressed | Recalls');
  ctx.log('-----|--------|--------|------------|------------|--------');

  const conversation: ChatTurn[] = [
    { role: 'system', content: 'You are a senior infrastructure consultant. Acknowledge or recall briefly.' },
  ];
  const samples: Sample[] = [];
  const reported: Record<Figure, boolean> = { oracle: false, pinned: false, memoryKb: false };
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
    samples.push({
      turn: t,
      oracle: f.oracleSize,
      pinned: f.pinnedFacts,
      memoryKb: f.memoryKb,
      compressed: f.compressedTokens,
    });
    if (f.oracleSize > 0) reported.oracle = true;
    if (f.pinnedFacts > 0) reported.pinned = true;
    if (f.memoryKb > 0) reported.memoryKb = true;
    ctx.log(
      [
        pad(t, 4, true),
        pad(f.oracleSize, 6, true),
        pad(f.pinnedFacts, 6, true),
        pad(f.memoryKb, 10, true),
        pad(f.compressedTokens, 10, true),
        pad(f.recallCount, 7, true),
      ].join(' | '),
    );
    ctx.chartPoint('oracle', t, f.oracleSize);
    ctx.chartPoint('pinned', t, f.pinnedFacts);
    ctx.chartPoint('memoryKb', t, f.memoryKb);
    conversation.push({ role: 'assistant', content: result.reply });
    await pause(PAUSE_MS, ctx.signal);
  }

  if (!reported.oracle && !reported.pinned && !reported.memoryKb) {
    ctx.log('');
    ctx.log('The proxy (DRENOX) sent none of the three memory-bound headers:');
    ctx.log('  X-Tarvo-Quarn-Oracle-Size, X-Tarvo-Quarn-Pinned-Facts, X-Tarvo-Quarn-Memory-Kb.');
    ctx.log('This test needs a DRENOX build that sends them.');
    ctx.log('Confirm the configured proxy address under Settings → API,');
    ctx.log('and ask the Ombrix operations team which DRENOX build is deployed there.');
    return {
      ok: false,
      verdict: 'DRENOX build does not send memory-bound telemetry yet — needs the update that adds it',
      verdictNb: 'DRENOX-versjonen sender ikke minne-telemetri ennå — trenger oppdateringen som legger den til',
      output: '',
      metrics: [],
    };
  }

  const stats = FIGURES.map((figure) => {
    const early = windowMean(samples, EARLY, figure.key);
    const late = windowMean(samples, LATE, figure.key);
    return { ...figure, early, late, ratio: early === 0 ? 0 : late / early };
  });
  const [oracle, pinned, memory] = stats as [(typeof stats)[0], (typeof stats)[0], (typeof stats)[0]];
  ctx.log('');
  ctx.log('=== PLATEAU ANALYSIS ===');
  ctx.log(`Oracle index:  early=${oracle.early.toFixed(0)}  late=${oracle.late.toFixed(0)}  ratio=${oracle.ratio.toFixed(2)}×`);
  ctx.log(`Pinned facts:  early=${pinned.early.toFixed(0)}  late=${pinned.late.toFixed(0)}  ratio=${pinned.ratio.toFixed(2)}×`);
  ctx.log(`Memory (KB):   early=${memory.early.toFixed(0)}     late=${memory.late.toFixed(0)}     ratio=${memory.ratio.toFixed(2)}×`);

  ctx.metric('totalTurns', samples.length);
  ctx.metric('lateOracleIndexSize', oracle.late);
  ctx.metric('latePinnedFacts', pinned.late);
  ctx.metric('lateMemoryKb', memory.late);
  ctx.metric('oracleGrowthRatio', oracle.ratio);
  ctx.metric('pinnedGrowthRatio', pinned.ratio);
  ctx.metric('memoryGrowthRatio', memory.ratio);

  const judged = stats.filter((s) => reported[s.key]);
  const passes = (s: (typeof stats)[0]) => s.ratio > 0 && s.ratio <= THRESHOLD;
  const failing = judged.filter((s) => !passes(s));
  const ok = judged.length > 0 && failing.length === 0 && samples.length >= MIN_SAMPLES;
  const result = (verdict: string, verdictNb: string): LabTestResult => ({
    ok,
    verdict,
    verdictNb,
    output: '',
    metrics: [],
  });
  if (lastError !== null) {
    return result(
      `Aborted at turn ${samples.length + 1}: ${lastError}`,
      `Avbrutt på tur ${samples.length + 1}: ${lastError}`,
    );
  }
  if (samples.length < MIN_SAMPLES) {
    return result(
      `Insufficient samples — only ${samples.length}/${TURNS} turns completed`,
      `For få samples — bare ${samples.length}/${TURNS} turer fullført`,
    );
  }
  if (failing.length === 0) {
    const list = (name: (s: (typeof stats)[0]) => string) =>
      judged.map((s) => `${name(s)} ${s.ratio.toFixed(2)}×`).join(', ');
    return result(
      `Bounds CONFIRMED — ${list((s) => s.name)} (≤${THRESHOLD}× threshold)`,
      `Bounds BEKREFTET — ${list((s) => s.nameNb)} (≤${THRESHOLD}× terskel)`,
    );
  }
  const list = (name: (s: (typeof stats)[0]) => string) =>
    failing.map((s) => `${name(s)} (${s.ratio.toFixed(2)}×)`).join(', ');
  return result(
    `Bounds NOT confirmed — failed: ${list((s) => s.name)} (need ≤${THRESHOLD}×)`,
    `Bounds IKKE bekreftet — feilet: ${list((s) => s.nameNb)} (krever ≤${THRESHOLD}×)`,
  );
}
