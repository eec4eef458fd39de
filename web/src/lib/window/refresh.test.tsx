import { cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { fireManualRefresh, useManualRefresh, useSyncFrequencyRefetch, type RefetchFrequency } from './refresh';

let calls: string[];

function Page({ frequency }: { frequency: RefetchFrequency }) {
  useSyncFrequencyRefetch(frequency, () => calls.push('refetch'));
  useManualRefresh(() => calls.push('manual'));
  return null;
}

beforeEach(() => {
  calls = [];
  vi.useFakeTimers();
  vi.setSystemTime(0);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const focusAt = (ms: number) => {
  vi.setSystemTime(ms);
  window.dispatchEvent(new Event('focus'));
};

test.each([
  { frequency: 'live' as const, focuses: [1, 2], refetches: 2 },
  { frequency: 'hourly' as const, focuses: [3_599_999, 3_600_000, 3_600_001], refetches: 1 },
  { frequency: 'daily' as const, focuses: [3_600_000, 86_400_000], refetches: 1 },
  { frequency: 'manual' as const, focuses: [1, 86_400_000 * 2], refetches: 0 },
])('$frequency re-reads on focus after its span', ({ frequency, focuses, refetches }) => {
  render(<Page frequency={frequency} />);
  for (const at of focuses) focusAt(at);
  expect(calls.filter((c) => c === 'refetch')).toHaveLength(refetches);
});

test('hourly also re-reads every hour; the manual event reaches mounted pages only', () => {
  const { unmount } = render(<Page frequency="hourly" />);
  vi.advanceTimersByTime(2 * 3_600_000);
  fireManualRefresh();
  expect(calls).toEqual(['refetch', 'refetch', 'manual']);
  unmount();
  fireManualRefresh();
  vi.advanceTimersByTime(3_600_000);
  expect(calls).toHaveLength(3);
});
