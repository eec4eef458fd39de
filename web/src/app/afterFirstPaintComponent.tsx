// A component of a module of its own that nothing on the first frame shows (a deferred part, see
// ui/deferred): its module loads once the window has painted and is idle, and until it is there the
// component renders nothing. A failed load is logged under `what`; the next mount loads again.
// `load` loads it earlier, for a window whose first frame does show it.
import { useEffect, type ComponentType } from 'react';
import { whenIdle } from '../lib/whenIdle';
import { deferredPart } from '../ui/deferred';

export function afterFirstPaintComponent(
  load: () => Promise<ComponentType>,
  what: string,
): ComponentType & { load: () => Promise<void> } {
  const part = deferredPart(load);
  function AfterFirstPaint() {
    useEffect(
      () =>
        whenIdle(() => {
          part.load().catch((error: unknown) => console.error(`[App] ${what} failed to load:`, error));
        }),
      [],
    );
    return <part.Part />;
  }
  return Object.assign(AfterFirstPaint, { load: part.load });
}
