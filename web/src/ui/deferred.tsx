// A part of a screen that its first frame does not draw (a dialog, a banner shown on a condition),
// in a module of its own. It renders nothing until its module is here, then the whole part: never
// an empty box where the part would be. The screen loads its parts once it has painted and the
// window is idle, so they are normally here before they are needed; a part that is wanted before
// then loads at once.
import { useEffect, useSyncExternalStore, type ComponentType } from 'react';
import { translate } from '../i18n/dictionary';
import { getLanguage } from '../i18n/language';
import { loadOnce } from '../lib/loadOnce';

export interface DeferredPart<P extends object = Record<string, never>> {
  // Renders nothing until the module is here, then the part with the props given.
  Part: ComponentType<P>;
  // Loads the module once; a failed load is tried again by the next call.
  load: () => Promise<void>;
}

export function deferredPart<P extends object = Record<string, never>>(
  load: () => Promise<ComponentType<P>>,
): DeferredPart<P> {
  let loaded: ComponentType<P> | null = null;
  const listeners = new Set<() => void>();
  const subscribe = (listener: () => void) => {
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
    };
  };
  const loadPart = loadOnce(async () => {
    loaded ??= await load();
    for (const listener of [...listeners]) listener();
  });
  function Part(props: P) {
    const Loaded = useSyncExternalStore(subscribe, () => loaded);
    return Loaded ? <Loaded {...props} /> : null;
  }
  return { Part, load: loadPart };
}

// Loads the parts not here yet; each failure is reported, and the next call tries that part again.
export function loadParts(parts: readonly { load: () => Promise<void> }[], what: string): void {
  for (const part of parts) {
    part.load().catch((error: unknown) => console.warn(`[${what}] a part failed to load:`, error));
  }
}

// While `wanted` holds, the part loads at once; a failed load goes to `failed` (a function that
// stays the same from render to render), which should end the want, so the next want tries again.
export function useLoadWhen(
  part: { load: () => Promise<void> },
  wanted: boolean,
  failed: (error: unknown) => void,
): void {
  useEffect(() => {
    if (!wanted) return;
    let current = true;
    part.load().catch((error: unknown) => {
      if (current) failed(error);
    });
    return () => {
      current = false;
    };
  }, [part, wanted, failed]);
}

// What a dialog whose module did not arrive does when it is asked for: it says so, and `close`
// ends the ask, so that asking again loads the module again.
export function dialogFailed(what: string, close: () => void): (error: unknown) => void {
  return (error) => {
    console.error(`[ui] the ${what} failed to load:`, error);
    const reason = error instanceof Error ? error.message : String(error);
    window.alert(`${translate(getLanguage(), 'common.errorPrefix')}${reason}`);
    close();
  };
}

// A dialog of a module of its own, shown while `useShown` answers true: its module loads at once
// when it is asked for; one that did not arrive is reported and `close` ends the ask.
export function deferredDialog(
  dialog: DeferredPart,
  what: string,
  useShown: () => boolean,
  close: () => void,
): ComponentType {
  const failed = dialogFailed(what, close);
  return function DeferredDialog() {
    useLoadWhen(dialog, useShown(), failed);
    return <dialog.Part />;
  };
}
