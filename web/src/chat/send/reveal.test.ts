import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { REVEAL_TICK_MS, RevealQueue, revealCount } from './reveal';

describe('revealCount', () => {
  test.each([
    { queued: 0, shown: 0 },
    { queued: 1, shown: 1 },
    { queued: 2, shown: 2 },
    { queued: 10, shown: 2 },
    { queued: 60, shown: 2 },
    { queued: 61, shown: 3 },
    { queued: 100, shown: 4 },
    { queued: 3000, shown: 100 },
    { queued: -5, shown: 0 },
    { queued: Number.NaN, shown: 0 },
  ])('$queued queued: $shown shown', ({ queued, shown }) => {
    expect(revealCount(queued)).toBe(shown);
  });
});

describe('RevealQueue', () => {
  let shown: string[];
  let queue: RevealQueue;

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    queue = new RevealQueue((text) => shown.push(text));
  });
  afterEach(() => vi.useRealTimers());

  test('a burst drains a share per tick, at least two characters, in order', () => {
    queue.push('a'.repeat(95));
    queue.push('b'.repeat(5));
    expect(shown).toEqual([]);
    vi.advanceTimersByTime(REVEAL_TICK_MS);
    expect(shown).toEqual(['aaaa']);
    vi.advanceTimersByTime(REVEAL_TICK_MS * 200);
    expect(shown.join('')).toBe('a'.repeat(95) + 'b'.repeat(5));
    expect(shown.at(-1)?.length).toBeLessThanOrEqual(2);
  });

  test('the timer runs only while text is queued', () => {
    queue.push('abc');
    vi.advanceTimersByTime(REVEAL_TICK_MS * 2);
    expect(shown).toEqual(['ab', 'c']);
    vi.advanceTimersByTime(REVEAL_TICK_MS);
    expect(vi.getTimerCount()).toBe(0);
    queue.push('de');
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(REVEAL_TICK_MS);
    expect(shown.join('')).toBe('abcde');
  });

  test('a character outside the basic plane is never split between ticks', () => {
    queue.push('a😀b');
    vi.advanceTimersByTime(REVEAL_TICK_MS);
    expect(shown).toEqual(['a😀']);
  });

  test('drained resolves once the queue has been shown at its pace', async () => {
    queue.push('x'.repeat(10));
    let done = false;
    void queue.drained().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(REVEAL_TICK_MS * 4);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(REVEAL_TICK_MS);
    expect(done).toBe(true);
    expect(shown.join('')).toBe('x'.repeat(10));
  });

  test.each([
    ['ten ticks late', 10, 3000],
    ['a tick late with little queued', 1, 5],
    ['a long freeze, made up for a second at most', 500, 200_000],
  ])('a tick that comes %s shows what the ticks it missed would have shown', (_name, missed, queued) => {
    const text = 'x'.repeat(queued);
    const onTime: string[] = [];
    const steady = new RevealQueue((piece) => onTime.push(piece));
    steady.push(text);
    vi.advanceTimersByTime(REVEAL_TICK_MS * (Math.min(missed, 62) + 1));
    steady.takeAll();

    queue.push(text);
    // The page is busy: time passes and the timer does not fire.
    vi.setSystemTime(Date.now() + missed * REVEAL_TICK_MS);
    vi.advanceTimersByTime(REVEAL_TICK_MS);
    expect(shown).toHaveLength(1);
    expect(shown[0]?.length).toBe(onTime.join('').length);
    // Then the pace goes on from there.
    vi.advanceTimersByTime(REVEAL_TICK_MS);
    expect(shown).toHaveLength(queued > onTime.join('').length ? 2 : 1);
  });

  test('takeAll hands over the rest at once and stops the timer', async () => {
    queue.push('hello world');
    vi.advanceTimersByTime(REVEAL_TICK_MS);
    expect(queue.takeAll()).toBe('llo world');
    expect(vi.getTimerCount()).toBe(0);
    await expect(queue.drained()).resolves.toBeUndefined();
  });
});
