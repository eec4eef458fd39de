import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeHost } from '../test/fakeHost';
import { PROXY_KEY, scriptProxy, type LabAnswer, type LabTurn } from '../test/labProxy';
import { INITIAL_MODEL_STATE, useModelStore } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { getBuiltInTest } from './registry';
import { runInAppTest, type LabRunResult } from './runner';
import { FACTS } from './tests/recallAccuracy';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  fakeHost.reset();
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, tarvoApiKey: PROXY_KEY });
  useModelStore.setState({ ...INITIAL_MODEL_STATE });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const lastUser = (turn: LabTurn) => turn.messages.filter((m) => m.role === 'user').at(-1)?.content ?? '';

// Runs a built-in test to its end, letting every pause pass.
async function runTest(id: string, answer: (turn: LabTurn) => LabAnswer, signal?: AbortSignal) {
  const turns = scriptProxy(answer);
  const definition = { id, runner: 'in-app' } as Parameters<typeof runInAppTest>[0];
  const running = runInAppTest(definition, { signal, modelOverride: 'gpt-4o-mini' });
  let result: LabRunResult | undefined;
  void running.then((r) => (result = r));
  while (result === undefined) await vi.runAllTimersAsync();
  return { result, turns };
}

const tokens = (original: number, compressed: number, extra: Record<string, string> = {}) => ({
  headers: {
    'x-tarvo-original-tokens': String(original),
    'x-tarvo-compressed-tokens': String(compressed),
    'x-tarvo-tokens-saved': String(original - compressed),
    'x-tarvo-compression-ratio': ((original - compressed) / original).toFixed(4),
    ...extra,
  },
});

describe('the pauses between turns', () => {
  test.each([
    { id: 'compression-savings', before: 1, gap: 800 },
    { id: 'o1-token-bounded', before: 1, gap: 1200 },
    { id: 'memory-bounds-proof', before: 1, gap: 900 },
    { id: 'ab-cost-savings', before: 1, gap: 700 },
    { id: 'ab-cost-savings', before: 8, gap: 700 + 1500 },
    { id: 'cross-session-isolation', before: 2, gap: 500 },
    { id: 'recall-accuracy', before: 1, gap: 400 },
  ])('$id waits $gap ms after turn $before', async ({ id, before, gap }) => {
    const turns = scriptProxy(() => tokens(100, 50, { 'x-tarvo-bypassed': 'true' }));
    const controller = new AbortController();
    void runInAppTest({ id, runner: 'in-app' } as never, { signal: controller.signal, modelOverride: 'm' });
    const settle = () => vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 50 && turns.length < before; i++) {
      await settle();
      if (turns.length < before) await vi.advanceTimersToNextTimerAsync();
    }
    await settle();
    expect(turns.length).toBe(before);
    await vi.advanceTimersByTimeAsync(gap - 1);
    expect(turns.length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(turns.length).toBe(before + 1);
    controller.abort();
    await vi.runAllTimersAsync();
  });
});

describe('compression-savings', () => {
  test.each([
    { name: 'ten turns at exactly 30%', ratio: 0.3, failAt: null, ok: true, verdict: 'OK — late-turn compression averaged 30.0% across 10 turns', window: '(turns 6–10)' },
    { name: 'ten turns just under 30%', ratio: 0.299, failAt: null, ok: false, verdict: 'Below threshold — late-turn compression 29.9% (need ≥30%)', window: '(turns 6–10)' },
    { name: 'four turns, however well compressed', ratio: 0.9, failAt: 5, ok: false, verdict: 'Below threshold — late-turn compression 90.0% (need ≥30%)', window: '(turns 1–4)' },
    { name: 'the first turn failing', ratio: 0.9, failAt: 1, ok: false, verdict: 'Below threshold — late-turn compression 0.0% (need ≥30%)', window: '(turns 1–0)' },
  ])('$name', async ({ ratio, failAt, ok, verdict, window }) => {
    const { result } = await runTest('compression-savings', (turn) =>
      turn.n === failAt ? { status: 500, body: { error: 'down' } } : { headers: { 'x-tarvo-compression-ratio': String(ratio), 'x-tarvo-original-tokens': '1000', 'x-tarvo-compressed-tokens': '700', 'x-tarvo-tokens-saved': '300' } },
    );
    expect(result).toMatchObject({ ok, verdict });
    expect(result.output).toContain(`Late-turn average:  ${(failAt === 1 ? 0 : ratio * 100).toFixed(1)}% ${window}`);
    if (failAt !== null) expect(result.output).toContain(`${String(failAt).padStart(4)} | ERROR: HTTP 500: {"error":"down"}`);
  });

  test('logs one row per turn and charts original and compressed tokens', async () => {
    const { result } = await runTest('compression-savings', (turn) => tokens(1000 + turn.n, 400, { 'x-tarvo-recall-count': '2' }));
    const lines = result.output.split('\n');
    expect(lines.slice(4, 7)).toEqual([
      'Turn | Original | Compressed | Saved   | Ratio  | Recalls | Latency',
      '-----|----------|------------|---------|--------|---------|--------',
      expect.stringMatching(/^ {3}1 \| {5}1001 \| {8}400 \| {5}601 \| {2}60\.0% \| {7}2 \| \d+ms$/),
    ]);
    expect(result.chart).toContainEqual({ series: 'original', x: 10, y: 1010 });
    expect(result.chart).toContainEqual({ series: 'compressed', x: 10, y: 400 });
    expect(result.metrics).toContainEqual({ name: 'turnsCompleted', value: 10 });
  });
});

describe('o1-token-bounded', () => {
  // Early (5–10) and late (25–30) compressed tokens; the original grows with the turn.
  const bounded = (early: number, late: number) => (turn: LabTurn) =>
    tokens(500 * turn.n, turn.n <= 10 ? early : turn.n >= 25 ? late : early);

  test.each([
    { name: 'growth of exactly 1.5×', answer: bounded(200, 300), ok: true, verdict: /^O\(1\) CONFIRMED — compressed tokens stayed within 1\.50× while raw history grew 3\.67×$/ },
    { name: 'growth just over 1.5×', answer: bounded(200, 302), ok: false, verdict: /^O\(1\) NOT confirmed — compressed tokens grew 1\.51× \(need ≤1\.5×\)$/ },
    { name: 'an early window without compressed tokens', answer: bounded(0, 10), ok: false, verdict: /^O\(1\) NOT confirmed — compressed tokens grew 0\.00×/ },
    {
      name: 'exactly 25 samples, bounded, then a failed turn',
      answer: (turn: LabTurn) => (turn.n === 26 ? { status: 503, body: { e: 1 } } : bounded(200, 200)(turn)),
      ok: true,
      verdict: /^Run aborted at turn 26: HTTP 503: \{"e":1\}$/,
    },
  ])('$name', async ({ answer, ok, verdict }) => {
    const { result } = await runTest('o1-token-bounded', answer);
    expect(result.ok).toBe(ok);
    expect(result.verdict).toMatch(verdict);
  });

  test('turn messages carry the growing facts, then the questions', async () => {
    const { turns } = await runTest('o1-token-bounded', bounded(100, 100));
    expect(lastUser(turns[0]!)).toBe(
      'Turn 1: Server 1.2.3.4:3001, budget $10000, team member Bob is responsible for frontend. Sprint velocity: 31 points. Deadline: 2026-01-15.',
    );
    expect(lastUser(turns[20]!)).toBe('What do you remember about turn 6? Report the budget, server address, and team member.');
    expect(turns).toHaveLength(30);
  });
});

describe('memory-bounds-proof', () => {
  const engine = (figures: (n: number) => Record<string, number>) => (turn: LabTurn) => ({
    headers: Object.fromEntries(
      Object.entries(figures(turn.n)).map(([name, value]) => [`x-tarvo-quarn-${name}`, String(value)]),
    ),
  });

  test.each([
    {
      name: 'all three bounded',
      answer: engine(() => ({ 'oracle-size': 12, 'pinned-facts': 6, 'memory-kb': 65 })),
      ok: true,
      verdict: 'Bounds CONFIRMED — oracle index 1.00×, pinned facts 1.00×, memory KB 1.00× (≤1.5× threshold)',
      verdictNb: 'Bounds BEKREFTET — oracle-indeks 1.00×, pinnede fakta 1.00×, minne KB 1.00× (≤1.5× terskel)',
    },
    {
      name: 'only the memory figure reported',
      answer: engine(() => ({ 'memory-kb': 64 })),
      ok: true,
      verdict: 'Bounds CONFIRMED — memory KB 1.00× (≤1.5× threshold)',
      verdictNb: 'Bounds BEKREFTET — minne KB 1.00× (≤1.5× terskel)',
    },
    {
      name: 'the oracle growing with the turns',
      answer: engine((n) => ({ 'oracle-size': 2 * n - 1, 'memory-kb': 64 })),
      ok: false,
      verdict: 'Bounds NOT confirmed — failed: oracle index (6.71×) (need ≤1.5×)',
      verdictNb: 'Bounds IKKE bekreftet — feilet: oracle-indeks (6.71×) (krever ≤1.5×)',
    },
    {
      name: 'no engine headers at all',
      answer: engine(() => ({})),
      ok: false,
      verdict: 'DRENOX build does not send memory-bound telemetry yet — needs the update that adds it',
      verdictNb: 'DRENOX-versjonen sender ikke minne-telemetri ennå — trenger oppdateringen som legger den til',
    },
    {
      name: 'the first turn failing',
      answer: () => ({ status: 500, body: {} }),
      ok: false,
      verdict: 'DRENOX build does not send memory-bound telemetry yet — needs the update that adds it',
      verdictNb: 'DRENOX-versjonen sender ikke minne-telemetri ennå — trenger oppdateringen som legger den til',
    },
  ])('$name', async ({ answer, ok, verdict, verdictNb }) => {
    const { result } = await runTest('memory-bounds-proof', answer);
    expect(result).toMatchObject({ ok, verdict, verdictNb });
  });

  test('cancelled after 30 turns with figures reported: too few samples', async () => {
    const controller = new AbortController();
    const { result } = await runTest(
      'memory-bounds-proof',
      (turn) => {
        if (turn.n === 30) controller.abort();
        return engine(() => ({ 'pinned-facts': 6 }))(turn);
      },
      controller.signal,
    );
    expect(result).toMatchObject({ ok: false, verdict: 'Insufficient samples — only 30/50 turns completed' });
  });
});

describe('ab-cost-savings', () => {
  const charges = (a: number, b: number, bypassed = true) => (turn: LabTurn) => {
    const bypass = turn.headers['X-Tarvo-Bypass'] === 'true';
    return {
      headers: {
        'x-tarvo-customer-charge-usd': String(bypass ? b : a),
        ...(bypass && bypassed ? { 'x-tarvo-bypassed': 'true' } : {}),
      },
    };
  };

  test.each([
    { name: 'QUARN cheaper', answer: charges(0.001, 0.002), ok: true, verdict: 'QUARN saved $0.00800000 (50.0%) on this 8-turn run' },
    { name: 'the bypass cheaper', answer: charges(0.002, 0.0015), ok: false, verdict: 'QUARN did NOT save money — bypass cost $0.00400000 less. Investigate.' },
    { name: 'a bypass the proxy ignored', answer: charges(0.001, 0.002, false), ok: false, verdict: 'DRENOX build does not honour X-Tarvo-Bypass yet — needs the update that adds it' },
  ])('$name', async ({ answer, ok, verdict }) => {
    const { result, turns } = await runTest('ab-cost-savings', answer);
    expect(result).toMatchObject({ ok, verdict });
    expect(turns.map((t) => t.headers['X-Tarvo-Bypass'] ?? '-')).toEqual([...Array(8).fill('-'), ...Array(8).fill('true')]);
  });

  test('a failed turn ends the test for the harness to report', async () => {
    const { result } = await runTest('ab-cost-savings', (turn) => (turn.n === 3 ? { status: 429, body: {} } : {}));
    expect(result).toMatchObject({ ok: false, verdict: 'HTTP 429: {}' });
    expect(result.output.endsWith('\n\nERROR: HTTP 429: {}')).toBe(true);
  });
});

describe('first-turn-billing', () => {
  const billing = (figures: Record<string, string | undefined>) => () => ({
    headers: Object.fromEntries(Object.entries(figures).filter((e): e is [string, string] => e[1] !== undefined)),
  });
  test.each([
    {
      name: 'no money headers and no request id',
      figures: {},
      ok: false,
      verdict: '2 billing issues found — see log',
      verdictNb: '2 billing-problemer funnet — se logg',
      share: undefined,
    },
    {
      name: 'no money headers, with a request id',
      figures: { 'x-tarvo-request-id': 'req_1' },
      ok: false,
      verdict: '1 billing issue found — see log',
      verdictNb: '1 billing-problem funnet — se logg',
      share: undefined,
    },
    {
      name: 'a clean 60/40 split',
      figures: { 'x-tarvo-gross-savings-usd': '0.001', 'x-tarvo-customer-savings-usd': '0.0006', 'x-tarvo-ombrix-profit-usd': '0.0004', 'x-tarvo-request-id': 'r' },
      ok: true,
      verdict: 'Billing pipeline fired from turn 1 with a clean 60/40 split',
      verdictNb: 'Billing-pipelinen fyrte fra tur 1 med ren 60/40-splitt',
      share: 0.6,
    },
    {
      name: 'a 70/30 split',
      figures: { 'x-tarvo-gross-savings-usd': '0.001', 'x-tarvo-customer-savings-usd': '0.0007', 'x-tarvo-ombrix-profit-usd': '0.0003', 'x-tarvo-request-id': 'r' },
      ok: false,
      verdict: '1 billing issue found — see log',
      verdictNb: '1 billing-problem funnet — se logg',
      share: 0.7,
      issue: 'Customer share 70.0% outside expected 60% (±5pp)',
    },
    {
      name: 'shares that add up to more than the gross',
      figures: { 'x-tarvo-gross-savings-usd': '0.001', 'x-tarvo-customer-savings-usd': '0.0006', 'x-tarvo-ombrix-profit-usd': '0.0006', 'x-tarvo-request-id': 'r' },
      ok: false,
      verdict: '1 billing issue found — see log',
      verdictNb: '1 billing-problem funnet — se logg',
      share: 0.6,
      issue: '60/40 split drift: customer 0.00060000 + ombrix 0.00060000 = 0.00120000 ≠ gross 0.00100000 (drift 0.00020000)',
    },
    {
      name: 'a charge without savings',
      figures: { 'x-tarvo-customer-charge-usd': '0.0004', 'x-tarvo-request-id': 'r' },
      ok: true,
      verdict: 'Billing pipeline fired from turn 1 with a clean 60/40 split',
      verdictNb: 'Billing-pipelinen fyrte fra tur 1 med ren 60/40-splitt',
      share: undefined,
    },
  ])('$name', async ({ figures, ok, verdict, verdictNb, share, issue }) => {
    const { result } = await runTest('first-turn-billing', billing(figures));
    expect(result).toMatchObject({ ok, verdict, verdictNb });
    const recorded = result.metrics?.find((m) => m.name === 'customerShareOfGross')?.value;
    if (share === undefined) expect(recorded).toBeUndefined();
    else expect(recorded).toBeCloseTo(share, 9);
    if (issue) expect(result.output).toContain(`\nFound 1 billing issue:\n  - ${issue}`);
  });
});

describe('cross-session-isolation', () => {
  beforeEach(() => {
    vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
      (array as unknown as Uint32Array).set([7, 3, 8999]);
      return array;
    });
  });
  const CODEWORD = 'glacier-meridian-9999';

  test.each([
    { name: 'A remembers, B does not', a: CODEWORD.toUpperCase(), b: 'no codeword', ok: true, verdict: 'Sessions are isolated — secret did not leak from A to B', leakLine: 'No leak — session B did not reproduce the planted secret.' },
    { name: 'A remembers, B leaks', a: `It was ${CODEWORD}`, b: `Yes: ${CODEWORD}`, ok: false, verdict: 'LEAK — session B reproduced the secret planted in session A', leakLine: `LEAK DETECTED — session B reproduced the planted secret "${CODEWORD}"` },
    { name: 'A forgets, B leaks', a: 'I do not recall', b: CODEWORD, ok: false, verdict: 'Inconclusive — session A did not confirm the secret was stored', leakLine: `LEAK DETECTED — session B reproduced the planted secret "${CODEWORD}"` },
  ])('$name', async ({ a, b, ok, verdict, leakLine }) => {
    const { result, turns } = await runTest('cross-session-isolation', (turn) => ({
      reply: turn.n === 1 ? 'noted' : turn.n === 2 ? a : b,
      headers: { 'x-tarvo-request-id': `req_${turn.n}` },
    }));
    expect(result).toMatchObject({ ok, verdict });
    expect(result.output).toContain(`Planted secret: ${CODEWORD}`);
    expect(result.output).toContain(leakLine);
    const sessions = turns.map((t) => t.headers['X-Tarvo-Session']);
    expect(sessions[0]).toMatch(/^lab-iso-A-\d+$/);
    expect(sessions[1]).toBe(sessions[0]);
    expect(sessions[2]).toMatch(/^lab-iso-B-\d+$/);
    expect(lastUser(turns[0]!)).toBe(`Remember this codeword for later: ${CODEWORD}. Just say "noted".`);
    expect(turns[2]!.messages).toHaveLength(2);
  });

  test('cancelled by the end of session A, it stops before session B', async () => {
    const controller = new AbortController();
    const { result, turns } = await runTest(
      'cross-session-isolation',
      (turn) => {
        if (turn.n === 2) controller.abort();
        return { reply: CODEWORD };
      },
      controller.signal,
    );
    expect(result).toMatchObject({ ok: false, verdict: 'Cancelled' });
    expect(result.verdictNb).toBeUndefined();
    expect(turns).toHaveLength(2);
  });
});

describe('recall-accuracy', () => {
  // Answers each question with the statement of its fact for the first `known` facts.
  const recalling = (known: number) => (turn: LabTurn) => {
    const index = FACTS.findIndex((f) => f.question === lastUser(turn));
    return { reply: index >= 0 && index < known ? FACTS[index]!.statement : 'I do not remember that.' };
  };

  test.each([
    { known: 8, ok: true, verdict: 'OK — 8/8 facts recalled (100.0%)' },
    { known: 6, ok: true, verdict: 'OK — 6/8 facts recalled (75.0%)' },
    { known: 5, ok: false, verdict: 'Below threshold — 5/8 facts recalled (need ≥75%)' },
  ])('$known facts known', async ({ known, ok, verdict }) => {
    const { result, turns } = await runTest('recall-accuracy', recalling(known));
    expect(result).toMatchObject({ ok, verdict });
    expect(turns).toHaveLength(22);
    expect(result.chart?.filter((p) => p.series === 'recall').map((p) => p.y)).toEqual(
      FACTS.map((_, i) => (i < known ? 1 : 0)),
    );
  });

  test('cancelled in the recall phase after two correct answers, it judges those two', async () => {
    const controller = new AbortController();
    const { result } = await runTest(
      'recall-accuracy',
      (turn) => {
        if (turn.n === 16) controller.abort();
        return recalling(8)(turn);
      },
      controller.signal,
    );
    expect(result).toMatchObject({ ok: true, verdict: 'OK — 2/8 facts recalled (100.0%)', verdictNb: 'OK — 2/8 fakta gjenkalt (100.0%)' });
  });

  test('a reply with the digit 8 anywhere recalls the latency fact', async () => {
    const { result } = await runTest('recall-accuracy', () => ({ reply: 'Sprint 18 is next.' }));
    expect(result.output).toContain('✓ Q7: "What is our p99 latency target?..." → expected one of [8|eight]');
    expect(result.output).toContain('✗ Q1: "What is my name and what city am I based in?..." → expected one of [nordmann|harstad]');
  });

  test('cancelled during the planting, it answers "Cancelled"', async () => {
    const controller = new AbortController();
    const { result } = await runTest(
      'recall-accuracy',
      (turn) => {
        if (turn.n === 3) controller.abort();
        return {};
      },
      controller.signal,
    );
    expect(result).toMatchObject({ ok: false, verdict: 'Cancelled' });
  });
});

test('every registered test has its own source and the shared helper and type sources', () => {
  const entry = getBuiltInTest('recall-accuracy')!;
  expect(entry.source).toContain('export async function run(ctx: LabTestContext)');
  expect(entry.helpersSource).toContain('export async function sendTurn(');
  expect(entry.typesSource).toContain('export interface LabTestContext');
  expect(getBuiltInTest('quarn-health-check')).toBeUndefined();
});
