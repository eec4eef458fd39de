import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { COUNT_UP_MS, easeOut, useCountUp } from './useCountUp';

// The fake clock runs a frame every 16 ms and hands each its time.
const FRAME_MS = 16;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'performance'] });
});

afterEach(() => {
  vi.useRealTimers();
});

function frames(n: number): void {
  act(() => {
    vi.advanceTimersByTime(n * FRAME_MS);
  });
}

describe('the ease-out curve', () => {
  test.each([
    [0, 0],
    [1 / 3, 19 / 27],
    [0.5, 0.875],
    [1, 1],
  ])('progress %d covers %d of the way', (p, share) => {
    expect(easeOut(p)).toBeCloseTo(share, 12);
  });
});

describe('a number counting up', () => {
  test('moves from 0 to its target over 1200 ms on the ease-out curve, then stops asking for frames', () => {
    const { result } = renderHook(() => useCountUp(270));
    expect(result.current).toBe(0);
    frames(1); // the first frame starts the clock
    expect(result.current).toBe(0);
    frames(25); // 400 ms in: a third of the time
    expect(result.current).toBeCloseTo(270 * (19 / 27), 9);
    frames(49); // 1184 ms in
    expect(result.current).toBeCloseTo(270 * easeOut(1184 / COUNT_UP_MS), 9);
    expect(result.current).toBeLessThan(270);
    frames(1);
    expect(result.current).toBe(270);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('a new target mid-way starts from the value shown at that moment', () => {
    const { result, rerender } = renderHook(({ target }) => useCountUp(target), { initialProps: { target: 100 } });
    frames(1 + 38); // 608 ms in
    const midway = result.current;
    expect(midway).toBeCloseTo(100 * easeOut(608 / COUNT_UP_MS), 9);

    rerender({ target: 10 });
    frames(1);
    expect(result.current).toBe(midway);
    frames(30); // 480 ms into the new move, from where it stood towards 10
    expect(result.current).toBeCloseTo(midway + (10 - midway) * easeOut(480 / COUNT_UP_MS), 9);
    frames(45);
    expect(result.current).toBe(10);
  });

  test('an unchanged target asks for no frame and an unmounted one leaves none behind', () => {
    const still = renderHook(() => useCountUp(0));
    expect(vi.getTimerCount()).toBe(0);
    still.unmount();

    const moving = renderHook(() => useCountUp(5));
    frames(3);
    expect(vi.getTimerCount()).toBe(1);
    moving.unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
