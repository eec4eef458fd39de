// The width of a chart's place, read once the page's first frame has been drawn: the page's figures
// show at once, and its charts, whose first drawing costs more than the rest of the page, follow
// in places that keep their height, so nothing moves. The frame is asked for when the place is
// committed and the width read in a task right after that frame's drawing, so the charts are drawn
// while that frame is still being painted, not a frame later. Every place committed by then is
// given its width in the same task, so the page's charts are drawn together, in one render. The
// page has been laid out by then, so the read costs nothing, and a chart given that width from its
// first pass is drawn once, not once at a guessed width and again at its container's. A place
// with no layout (measured 0, as in a test's document) takes the guess.
import { useLayoutEffect, useRef, useState, type RefObject } from 'react';

// The places waiting for the frame, and that frame's request (or its task, once it has come).
const waiting = new Set<() => void>();
let frame: number | null = null;
let task: ReturnType<typeof setTimeout> | null = null;

function afterNextFrame(give: () => void): () => void {
  waiting.add(give);
  if (frame === null && task === null) {
    frame = requestAnimationFrame(() => {
      frame = null;
      task = setTimeout(() => {
        task = null;
        const due = [...waiting];
        waiting.clear();
        for (const each of due) each();
      }, 0);
    });
  }
  return () => {
    waiting.delete(give);
    if (waiting.size > 0) return;
    if (frame !== null) cancelAnimationFrame(frame);
    if (task !== null) clearTimeout(task);
    frame = null;
    task = null;
  };
}

export function useNextFrameWidth<T extends HTMLElement>(guess: number): [RefObject<T | null>, number | null] {
  const place = useRef<T>(null);
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => afterNextFrame(() => setWidth(place.current?.clientWidth || guess)), [guess]);
  return [place, width];
}
