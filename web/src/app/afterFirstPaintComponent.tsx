// A component of a module of its own that nothing on the first frame shows: its module loads once
// the window has painted and is idle, and until it is there the component renders nothing. A failed
// load is logged under `what`; the next mount loads again.
import { useEffect, useState, type ComponentType } from 'react';
import { whenIdle } from '../lib/whenIdle';
import { loadOnce } from '../lib/loadOnce';

export function afterFirstPaintComponent(load: () => Promise<ComponentType>, what: string): ComponentType {
  const loadComponent = loadOnce(load);
  let loaded: ComponentType | null = null;
  return function AfterFirstPaint() {
    const [Loaded, setLoaded] = useState<ComponentType | null>(() => loaded);
    useEffect(() => {
      if (Loaded) return;
      let alive = true;
      const cancel = whenIdle(() => {
        loadComponent().then(
          (component) => {
            loaded = component;
            if (alive) setLoaded(() => component);
          },
          (error: unknown) => console.error(`[App] ${what} failed to load:`, error),
        );
      });
      return () => {
        alive = false;
        cancel();
      };
    }, [Loaded]);
    return Loaded ? <Loaded /> : null;
  };
}
