// True from the frame after the first paint: the page's figures show at once, and its charts,
// whose first drawing costs more than the rest of the page, follow a frame later in places that
// keep their height, so nothing moves.
import { useEffect, useState } from 'react';

export function useNextFrame(): boolean {
  const [next, setNext] = useState(false);
  useEffect(() => {
    const id = requestAnimationFrame(() => setNext(true));
    return () => cancelAnimationFrame(id);
  }, []);
  return next;
}
