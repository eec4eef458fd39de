// The message list's scrolling to the end: the scroller that runs it, and the rule of following
// new content after each change of the list.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, type RefObject } from 'react';
import type { Message } from '../lib/chatTypes';
import { prefersReducedMotion } from '../lib/window/motion';
import { autoScrollAction } from './messageWindow';

type Behavior = 'smooth' | 'instant';

export interface EndScroller {
  request(behavior: Behavior): void;
  cancel(): void;
  shift(delta: number): void;
}

const easeOutCubic = (t: number) => 1 - (1 - t) ** 3;

// Scrolling to the end, one frame request at a time. The smooth scroll is ours rather than the
// browser's: its target is taken again every frame, so content that grows or is measured while it
// runs does not leave it short of the end, and correcting the position for a measured row does
// not cancel it.
export function useEndScroller(scrollRef: RefObject<HTMLDivElement | null>): EndScroller {
  const frame = useRef(0);
  const animation = useRef<{ from: number; startedAt: number | null; duration: number } | null>(null);

  const cancel = useCallback(() => {
    if (frame.current) cancelAnimationFrame(frame.current);
    frame.current = 0;
    animation.current = null;
  }, []);

  const request = useCallback(
    (behavior: Behavior) => {
      cancel();
      const step = (time: number) => {
        frame.current = 0;
        const element = scrollRef.current;
        if (!element) return;
        const end = Math.max(0, element.scrollHeight - element.clientHeight);
        if (behavior === 'instant') {
          element.scrollTop = end;
          return;
        }
        const running = (animation.current ??= {
          from: element.scrollTop,
          startedAt: null,
          duration: Math.min(450, Math.max(200, 140 + Math.abs(end - element.scrollTop) * 0.15)),
        });
        running.startedAt ??= time;
        const t = Math.min(1, (time - running.startedAt) / running.duration);
        element.scrollTop = running.from + (end - running.from) * easeOutCubic(t);
        if (t < 1) frame.current = requestAnimationFrame(step);
        else animation.current = null;
      };
      frame.current = requestAnimationFrame(step);
    },
    [cancel, scrollRef],
  );

  // A measured row above the view moved the content: the running scroll moves with it.
  const shift = useCallback((delta: number) => {
    if (animation.current) animation.current.from += delta;
  }, []);

  useEffect(() => cancel, [cancel]);
  return useMemo(() => ({ request, cancel, shift }), [request, cancel, shift]);
}

// Following new content, after every change of the list. `distance`: how far the view's bottom
// was from the end, as of the last scroll or measurement.
export function useFollowEnd(
  scrollRef: RefObject<HTMLDivElement | null>,
  messages: readonly Message[],
  scroller: EndScroller,
  distance: RefObject<number>,
): void {
  const count = useRef(0);
  const firstId = useRef<string | undefined>(undefined);
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (!element) return;
    const action = autoScrollAction({
      previousCount: count.current,
      count: messages.length,
      previousFirstId: firstId.current,
      firstId: messages[0]?.id,
      distanceFromBottom: distance.current,
    });
    count.current = messages.length;
    firstId.current = messages[0]?.id;
    if (action === 'open') {
      // Before the first paint, so a conversation never shows its top for a frame.
      scroller.cancel();
      element.scrollTop = element.scrollHeight;
      distance.current = 0;
    } else if (action !== 'none') {
      scroller.request(action === 'smooth' && !prefersReducedMotion() ? 'smooth' : 'instant');
    }
  }, [messages, scroller, scrollRef, distance]);
}
