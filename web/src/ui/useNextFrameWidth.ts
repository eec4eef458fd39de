// The width of a chart's place, read in the frame after the first paint: the page's figures show at
// once, and its charts, whose first drawing costs more than the rest of the page, follow a frame
// later in places that keep their height, so nothing moves. The page has been laid out by then,
// so the read costs nothing, and a chart given that width from its first pass is drawn once, not
// once at a guessed width and again at its container's. A place with no layout (measured 0, as in
// a test's document) takes the guess.
import { useEffect, useRef, useState, type RefObject } from 'react';

export function useNextFrameWidth<T extends HTMLElement>(guess: number): [RefObject<T | null>, number | null] {
  const place = useRef<T>(null);
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const id = requestAnimationFrame(() => setWidth(place.current?.clientWidth || guess));
    return () => cancelAnimationFrame(id);
  }, [guess]);
  return [place, width];
}
