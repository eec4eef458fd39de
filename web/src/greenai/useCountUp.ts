// A number that moves to each new target over a fixed time with an ease-out curve, one step per
// frame of the window, starting from whatever it shows at that moment; with reduced motion asked
// for, it shows the target at once.
import { useEffect, useRef, useState } from 'react';
import { prefersReducedMotion } from '../lib/window/motion';

export const COUNT_UP_MS = 1200;

// Progress p of the move (0 to 1) gives the share of the distance covered.
export function easeOut(p: number): number {
  return 1 - (1 - p) ** 3;
}

export function useCountUp(target: number, durationMs = COUNT_UP_MS): number {
  const [shown, setShown] = useState(0);
  const shownRef = useRef(0);
  const reduced = prefersReducedMotion();

  useEffect(() => {
    const from = shownRef.current;
    if (from === target) return;
    if (reduced) {
      shownRef.current = target;
      setShown(target);
      return;
    }
    let start: number | null = null;
    let frame = 0;
    const step = (now: number) => {
      start ??= now;
      const p = Math.min(1, (now - start) / durationMs);
      const value = p >= 1 ? target : from + (target - from) * easeOut(p);
      shownRef.current = value;
      setShown(value);
      if (p < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target, durationMs, reduced]);

  return reduced ? target : shown;
}
