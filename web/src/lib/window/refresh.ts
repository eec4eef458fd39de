// The two signals that make pages re-read their figures: the sync-frequency refetch and the
// window's manual refresh event.
import { useEffect, useRef } from 'react';

export const MANUAL_REFRESH_EVENT = 'tvq:manual-refresh';

export type RefetchFrequency = 'live' | 'hourly' | 'daily' | 'manual';

const SPAN_MS: Readonly<Record<Exclude<RefetchFrequency, 'manual'>, number>> = {
  live: 0,
  hourly: 3_600_000,
  daily: 86_400_000,
};

// Reaches only the components of this window.
export function fireManualRefresh(): void {
  window.dispatchEvent(new Event(MANUAL_REFRESH_EVENT));
}

function useLatest<T>(value: T) {
  const ref = useRef(value);
  useEffect(() => {
    ref.current = value;
  });
  return ref;
}

export function useManualRefresh(callback: () => void): void {
  const latest = useLatest(callback);
  useEffect(() => {
    const onRefresh = () => latest.current();
    window.addEventListener(MANUAL_REFRESH_EVENT, onRefresh);
    return () => window.removeEventListener(MANUAL_REFRESH_EVENT, onRefresh);
  }, [latest]);
}

// Calls back on window focus once the frequency's span has passed since the last call by focus,
// and on a timer for "hourly" and "daily"; "manual" never.
export function useSyncFrequencyRefetch(frequency: RefetchFrequency, callback: () => void): void {
  const latest = useLatest(callback);
  useEffect(() => {
    if (frequency === 'manual') return;
    const span = SPAN_MS[frequency];
    let remembered = Date.now();
    const onFocus = () => {
      const now = Date.now();
      if (now - remembered < span) return;
      latest.current();
      remembered = Date.now();
    };
    window.addEventListener('focus', onFocus);
    const timer = frequency === 'live' ? undefined : setInterval(() => latest.current(), span);
    return () => {
      window.removeEventListener('focus', onFocus);
      if (timer !== undefined) clearInterval(timer);
    };
  }, [frequency, latest]);
}
