import { describe, expect, test } from 'vitest';
import {
  firstMessageBlocker,
  lowBalanceHeadsUp,
  memoryTick,
  plateauTurn,
  scalingRows,
  scalingSaving,
  type SendReadiness,
} from './scalingProof';

const points = (sizes: number[]) => sizes.map((memory, i) => ({ turn: (i + 1) * 2, memory }));

describe('the plateau', () => {
  test.each([
    { sizes: [1000, 1500, 1900, 2000, 2050, 2080], plateau: 5 },
    { sizes: [1000, 2000, 3000, 4000], plateau: null },
    // Three equal sizes at the start are not looked at: the first run ends at the fourth point.
    { sizes: [500, 500, 500, 9000], plateau: null },
    { sizes: [500, 500, 500, 500], plateau: 4 },
    { sizes: [1000, 1000, 1000], plateau: null },
    // 10 % of the mean is outside: the bound is strict.
    { sizes: [1, 900, 1000, 1100], plateau: null },
    { sizes: [1, 901, 1000, 1099], plateau: 4 },
    { sizes: [0, 0, 0, 0, 0], plateau: null },
    { sizes: [], plateau: null },
  ])('$sizes → $plateau', ({ sizes, plateau }) => {
    expect(plateauTurn(scalingRows(points(sizes)))).toBe(plateau);
  });

  test('the points are taken in turn order, whatever order they were collected in', () => {
    const shuffled = [
      { turn: 8, memory: 2000 },
      { turn: 2, memory: 1000 },
      { turn: 10, memory: 2050 },
      { turn: 4, memory: 1500 },
      { turn: 6, memory: 1900 },
    ];
    const rows = scalingRows(shuffled);
    expect(rows.map((r) => r.yours)).toEqual([1000, 1500, 1900, 2000, 2050]);
    expect(plateauTurn(rows)).toBe(5);
  });
});

describe('the projection and the saving', () => {
  test.each([
    // The first size times the position; the saving on the last row.
    { sizes: [1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2700, 3000], last: 10_000, saving: 70 },
    // A first size of 0 projects from 1.
    { sizes: [0, 5, 8], last: 3, saving: 0 },
    { sizes: [0, 1, 1], last: 3, saving: 67 },
    // A conversation larger than the projection saves nothing, never less.
    { sizes: [100, 400], last: 200, saving: 0 },
    { sizes: [333, 333, 333], last: 999, saving: 67 },
  ])('$sizes → $last, $saving %', ({ sizes, last, saving }) => {
    const rows = scalingRows(points(sizes));
    expect(rows.map((r) => r.turn)).toEqual(sizes.map((_, i) => i + 1));
    expect(rows.at(-1)!.without).toBe(last);
    expect(scalingSaving(rows)).toBe(saving);
  });

  test('without rows there is no saving', () => {
    expect(scalingSaving([])).toBe(0);
  });

  test.each([
    [0, '0'],
    [999, '999'],
    [1000, '1k'],
    [1499, '1k'],
    [1500, '2k'],
    [250_000, '250k'],
  ])('tick %s → %s', (value, tick) => {
    expect(memoryTick(value)).toBe(tick);
  });
});

describe('the first-message blocker', () => {
  const ready: SendReadiness = { apiMode: 'tarvo-credits', connected: true, balance: 5, hasActiveProviderKey: false };
  test.each<[string, Partial<SendReadiness>, ReturnType<typeof firstMessageBlocker>]>([
    ['ready through the proxy', {}, null],
    ['not connected', { connected: false }, 'connection'],
    ['not connected and no balance', { connected: false, balance: 0 }, 'connection'],
    ['an empty balance', { balance: 0 }, 'balance'],
    ['an owed balance', { balance: -0.5 }, 'balance'],
    ['own key, connected, without an active key', { apiMode: 'own-key' }, 'key'],
    ['own key, with an active key', { apiMode: 'own-key', hasActiveProviderKey: true, balance: 0 }, null],
    ['own key, not connected, with an active key', { apiMode: 'own-key', connected: false, hasActiveProviderKey: true }, null],
  ])('%s', (_, change, blocker) => {
    expect(firstMessageBlocker({ ...ready, ...change })).toBe(blocker);
  });

  test.each<[string, number, number | null, boolean]>([
    ['tarvo-credits', 0.5, 1, true],
    ['tarvo-credits', 1, 1, false],
    ['tarvo-credits', 0, 1, false],
    ['tarvo-credits', 0.5, null, false],
    ['own-key', 0.5, 1, false],
  ])('%s, balance %s, critical %s → heads-up %s', (mode, balance, critical, shown) => {
    expect(lowBalanceHeadsUp(mode, balance, critical)).toBe(shown);
  });
});
