// A component of a module of its own, loaded once (see loadOnce), for use under a Suspense
// boundary without a fallback: it renders at once when its module is already here (React takes a
// thenable that answers synchronously as resolved), and otherwise as soon as it arrives. `preload`
// fetches it ahead, once the screen has shown.
import { lazy, type ComponentType } from 'react';
import { loadOnce } from '../lib/loadOnce';

export type LazyPart<P> = ComponentType<P> & { preload: () => Promise<unknown> };

export function lazyPart<M, P extends object>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>): LazyPart<P> {
  let here: ComponentType<P> | null = null;
  const preload = loadOnce(() => load().then((module) => (here = pick(module))));
  const part = lazy(() => {
    if (here) {
      const shown = here;
      const ready = { then: (resolve: (module: { default: ComponentType<P> }) => void) => resolve({ default: shown }) };
      return ready as unknown as Promise<{ default: ComponentType<P> }>;
    }
    return preload().then((component) => ({ default: component }));
  });
  return Object.assign(part, { preload }) as unknown as LazyPart<P>;
}
