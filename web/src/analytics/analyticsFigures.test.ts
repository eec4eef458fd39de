import { describe, expect, test } from 'vitest';
import type { Conversation, Message } from '../lib/chatTypes';
import { zeroHistorySummary, type BillingHistory, type HistorySummary } from '../lib/usage/dashboardSnapshot';
import {
  analyticsFigures,
  analyticsWarnings,
  compressionSeries,
  cutTitle,
  fallbackMessages,
  integrityProblems,
  thinSeries,
  topConversations,
} from './analyticsFigures';

const NOW = Date.parse('2026-12-16T12:00:00Z');
const daysAgo = (days: number) => new Date(NOW - days * 86_400_000).toISOString();

let next = 0;
function message(fields: Partial<Message>): Message {
  next += 1;
  return {
    id: `m${next}`,
    convId: 'c1',
    role: 'assistant',
    content: '',
    ts: daysAgo(1),
    tokensSaved: null,
    recallCount: null,
    ...fields,
  };
}

function history(summary: Partial<HistorySummary>): BillingHistory {
  return { entries: [], summary: { ...zeroHistorySummary(), ...summary } };
}

describe('the fallback set', () => {
  const messages = [
    message({ ts: daysAgo(40) }),
    message({ ts: daysAgo(20) }),
    message({ ts: daysAgo(6.9) }),
    message({ ts: daysAgo(0) }),
    message({ ts: 'not a time' }),
  ];
  test.each([
    ['7d', 2],
    ['30d', 3],
    ['all', 5],
  ] as const)('%s holds %s messages', (period, count) => {
    expect(fallbackMessages(messages, period, NOW)).toHaveLength(count);
  });
});

describe('the figures: history first, the messages second', () => {
  const messages = [
    message({ role: 'user', tokensSaved: 0, customerCharge: 0 }),
    message({ tokensSaved: 120, recallCount: 2, customerCharge: 0.2, customerSavings: 0.3, ombrixProfit: 0.2, grossSavings: 0.5 }),
    message({ tokensSaved: 80, recallCount: 3, customerCharge: 0.1, customerSavings: 0.06, ombrixProfit: 0.04, grossSavings: 0.1 }),
    message({ recallCount: null }),
  ];
  const local = {
    totalSpentUsd: 0.3,
    grossSavingsUsd: 0.6,
    yourSavingsUsd: 0.36,
    makerShareUsd: 0.24,
    tokensSaved: 200,
    avgRecallPerTurn: '1.7',
  };

  test.each<[string, BillingHistory | null, Partial<typeof local>]>([
    ['without history, the messages', null, {}],
    [
      'a history with every total',
      history({ totalSpentUsd: 4, totalSavingsUsd: 3, totalCustomerSavingsUsd: 1.8, totalOmbrixProfitUsd: 1.2, totalTokensSaved: 9000 }),
      { totalSpentUsd: 4, grossSavingsUsd: 3, yourSavingsUsd: 1.8, makerShareUsd: 1.2, tokensSaved: 9000 },
    ],
    // Zero shares and tokens in the history fall back to the messages; spent and gross do not.
    ['a history of zeros', history({}), { totalSpentUsd: 0, grossSavingsUsd: 0 }],
    [
      'a history without customer savings',
      history({ totalSpentUsd: 1, totalSavingsUsd: 0.6, totalOmbrixProfitUsd: 0.24, totalTokensSaved: 500 }),
      { totalSpentUsd: 1, tokensSaved: 500 },
    ],
  ])('%s', (_, read, expected) => {
    const figures = analyticsFigures(read, messages);
    const want = { ...local, ...expected };
    for (const [name, value] of Object.entries(want)) {
      if (typeof value === 'number') expect(figures[name as keyof typeof figures], name).toBeCloseTo(value, 9);
      else expect(figures[name as keyof typeof figures], name).toBe(value);
    }
  });

  test.each<[string, Message[], number]>([
    ['gross savings of the messages', [message({ grossSavings: 0.4, costWithTarvo: 1, costWithoutTarvo: 9 })], 0.4],
    ['cost without minus cost with when gross sums to 0', [message({ costWithTarvo: 0.2, costWithoutTarvo: 0.5 }), message({ costWithTarvo: 1 })], 0.3],
    ['nothing to go on', [message({})], 0],
  ])('%s', (_, list, gross) => {
    expect(analyticsFigures(null, list).grossSavingsUsd).toBeCloseTo(gross, 9);
  });

  test('a value that is not a finite number is left out of every sum', () => {
    const odd = message({
      tokensSaved: Number.NaN,
      recallCount: Number.POSITIVE_INFINITY,
      customerCharge: Number.NaN,
      customerSavings: Number.NEGATIVE_INFINITY,
      ombrixProfit: Number.NaN,
      grossSavings: Number.POSITIVE_INFINITY,
    });
    const figures = analyticsFigures(null, [...messages, odd]);
    expect(figures).toMatchObject({ tokensSaved: 200, avgRecallPerTurn: '1.3' });
    expect(figures.totalSpentUsd).toBeCloseTo(0.3, 9);
    expect(figures.grossSavingsUsd).toBeCloseTo(0.6, 9);
    expect(figures.yourSavingsUsd).toBeCloseTo(0.36, 9);
    expect(figures.makerShareUsd).toBeCloseTo(0.24, 9);
  });

  test('no assistant message gives an average of 0.0', () => {
    expect(analyticsFigures(null, [message({ role: 'user', recallCount: 4 })]).avgRecallPerTurn).toBe('0.0');
  });
});

describe('the console warnings', () => {
  const figures = (gross: number, yours: number, maker: number) => ({
    totalSpentUsd: 0,
    grossSavingsUsd: gross,
    yourSavingsUsd: yours,
    makerShareUsd: maker,
    tokensSaved: 0,
    avgRecallPerTurn: '0.0',
  });

  test.each<[string, BillingHistory | null, Message[], ReturnType<typeof figures>, string[]]>([
    ['a split within a cent', null, [], figures(1, 0.6, 0.395), []],
    [
      'a split drift',
      null,
      [],
      figures(1, 0.6, 0.38),
      ['[analytics] split drift: gross 1.000000, yours 0.600000, Ombrix 0.380000, drift 0.020000 USD'],
    ],
    ['no gross savings, no split to check', null, [], figures(0, 0.6, 0.38), []],
    [
      'both integrity flags',
      history({ integrity: { sum_ok: false, tokens_ok: false, sum_drift_usd: 0.42 } }),
      [],
      figures(0, 0, 0),
      [
        '[analytics] usage history integrity: sum_ok is false, drift 0.42 USD',
        '[analytics] usage history integrity: tokens_ok is false',
      ],
    ],
    ['sound integrity', history({ integrity: { sum_ok: true, tokens_ok: true, sum_drift_usd: 0 } }), [], figures(0, 0, 0), []],
    [
      'a history without saved tokens while the messages have some',
      history({}),
      [message({ tokensSaved: 70 })],
      figures(0, 0, 0),
      ['[analytics] the usage history reports 0 tokens saved while the messages sum to 70; showing 70'],
    ],
  ])('%s', (_, read, messages, shown, warnings) => {
    expect(analyticsWarnings(read, messages, shown)).toEqual(warnings);
  });

  test.each([
    [undefined, null],
    [{ sum_ok: true, tokens_ok: true, sum_drift_usd: 0 }, null],
    [{ sum_ok: false, tokens_ok: true, sum_drift_usd: 1 }, { sum: true, tokens: false }],
    [{ sum_ok: true, tokens_ok: false, sum_drift_usd: 0 }, { sum: false, tokens: true }],
  ])('integrity %j → the line names %j', (integrity, problems) => {
    expect(integrityProblems(integrity)).toEqual(problems);
  });
});

describe('compression over time', () => {
  test('the assistant messages with a ratio, oldest first, as whole percentages held to 0..99', () => {
    const messages = [
      message({ ts: daysAgo(1), compressionRatio: 0.364 }),
      message({ ts: daysAgo(3), compressionRatio: 42 }),
      message({ ts: daysAgo(2), role: 'user', compressionRatio: 0.5 }),
      message({ ts: daysAgo(2), compressionRatio: 0 }),
      message({ ts: daysAgo(0.5), compressionRatio: 1 }),
      message({ ts: daysAgo(0.4), compressionRatio: 250 }),
      message({ ts: daysAgo(0.3), compressionRatio: 0.996 }),
    ];
    expect(compressionSeries(messages, '7d', [])).toEqual([
      { turn: 1, percent: 42 },
      { turn: 2, percent: 36 },
      { turn: 3, percent: 99 },
      { turn: 4, percent: 99 },
      { turn: 5, percent: 99 },
    ]);
  });

  // Each answer's percentage names it: the rows list the answers in the order drawn.
  const at = (ts: string, percent: number) => message({ ts, compressionRatio: percent / 100 });
  test.each<[string, Message[], number[]]>([
    ['oldest first already', [at(daysAgo(3), 10), at(daysAgo(2), 20), at(daysAgo(2), 30), at(daysAgo(1), 40)], [10, 20, 30, 40]],
    ['out of order', [at(daysAgo(1), 10), at(daysAgo(3), 20), at(daysAgo(2), 30)], [20, 30, 10]],
    ['equal times keep their order', [at(daysAgo(1), 10), at(daysAgo(2), 20), at(daysAgo(1), 30)], [20, 10, 30]],
    [
      'times with an offset, read as times',
      [at('2026-12-15T12:00:00+02:00', 10), at('2026-12-15T11:00:00Z', 20), at('2026-12-15T09:30:00Z', 30)],
      [30, 10, 20],
    ],
    ['a time that cannot be read keeps its place', [at(daysAgo(3), 10), at('not a time', 20), at(daysAgo(1), 30)], [10, 20, 30]],
    [
      'nor one in the usual form that names no day',
      [at(daysAgo(3), 10), at('2026-13-45T99:99:99.999Z', 20), at(daysAgo(1), 30)],
      [10, 20, 30],
    ],
    [
      'the usual form and another, mixed',
      [at('2026-12-15T10:00:00.000Z', 10), at('2026-12-15T11:00:00Z', 20), at('2026-12-15T10:30:00.000Z', 30)],
      [10, 30, 20],
    ],
  ])('the answers drawn oldest first: %s', (_, list, percents) => {
    expect(compressionSeries(list, 'all', []).map((row) => row.percent)).toEqual(percents);
  });

  const points = [
    { turn: 4, memory: 10, compressionRatio: 0.3 },
    { turn: 2, memory: 10 },
  ];
  test.each([
    ['all', points, [{ turn: 2, percent: 0 }, { turn: 4, percent: 30 }]],
    ['30d', points, []],
    ['all', [], []],
  ] as const)('without compressed messages, %s with %j → %j', (period, memory, rows) => {
    expect(compressionSeries([message({ compressionRatio: 0 })], period, memory)).toEqual(rows);
  });
});

describe('titles and the top conversations', () => {
  test.each([
    ['Short', 'Short'],
    ['Exactly eighteen c', 'Exactly eighteen c'],
    ['Nineteen characters', 'Nineteen charact…'],
    ['Seventeen charact', 'Seventeen charact'],
    // Characters, not code units: an emoji is never cut in half.
    ['😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀', '😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀…'],
    ['Samtale om økonomi og budsjett', 'Samtale om økono…'],
  ])('%s → %s', (title, shown) => {
    expect(cutTitle(title)).toBe(shown);
  });

  test('every conversation with its count, most first, the first five', () => {
    const conversations: Conversation[] = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => ({
      id,
      title: id === 'c' ? 'A very long conversation title' : `Title ${id}`,
      createdAt: '',
      updatedAt: '',
    }));
    const messages = [
      ...Array.from({ length: 3 }, () => message({ convId: 'c' })),
      ...Array.from({ length: 2 }, () => message({ convId: 'e' })),
      message({ convId: 'gone' }),
    ];
    expect(topConversations(conversations, messages)).toEqual([
      { id: 'c', name: 'A very long conv…', title: 'A very long conversation title', messages: 3 },
      { id: 'e', name: 'Title e', title: 'Title e', messages: 2 },
      { id: 'a', name: 'Title a', title: 'Title a', messages: 0 },
      { id: 'b', name: 'Title b', title: 'Title b', messages: 0 },
      { id: 'd', name: 'Title d', title: 'Title d', messages: 0 },
    ]);
  });
});

describe('thinning a long compression line', () => {
  const series = (percents: number[]) => percents.map((percent, i) => ({ turn: i + 1, percent }));

  test('a short series is drawn whole', () => {
    const rows = series([1, 5, 3]);
    expect(thinSeries(rows, 300)).toEqual(rows);
  });

  test('a long one keeps its ends and every run’s lowest and highest point, in turn order', () => {
    // 2 + 4 runs of 2 inner points each (max 10): ends 0 and 99, a spike at turn 5 and a dip at turn 8.
    const rows = series([0, 10, 20, 30, 95, 40, 50, 2, 60, 99]);
    expect(thinSeries(rows, 10)).toEqual(rows);
    const long = series([0, 10, 20, 30, 95, 40, 50, 2, 60, 70, 80, 99]);
    const thinned = thinSeries(long, 10);
    expect(thinned.length).toBeLessThanOrEqual(10);
    expect(thinned[0]).toEqual({ turn: 1, percent: 0 });
    expect(thinned.at(-1)).toEqual({ turn: 12, percent: 99 });
    expect(thinned.map((r) => r.percent)).toContain(95);
    expect(thinned.map((r) => r.percent)).toContain(2);
    expect(thinned.map((r) => r.turn)).toEqual([...thinned.map((r) => r.turn)].sort((a, b) => a - b));
  });

  test('25,000 points are drawn from at most 300, their extremes kept', () => {
    const rows = series(Array.from({ length: 25_000 }, (_, i) => (i === 12_345 ? 99 : i === 20_000 ? 0 : 30 + (i % 7))));
    const thinned = thinSeries(rows);
    expect(thinned.length).toBeLessThanOrEqual(300);
    expect(thinned.find((r) => r.turn === 12_346)?.percent).toBe(99);
    expect(thinned.find((r) => r.turn === 20_001)?.percent).toBe(0);
  });
});
