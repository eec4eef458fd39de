// The parts of the chat page that its first frame does not need, each its own module: the send
// path (prompt, route, stream, stored answer), the reading of attached files, the model picker's
// open list and the memory graph. They load once the chat has shown and the window is idle (see
// preloadNextScreens), so they are normally here before the user acts; whatever needs one before
// it arrived waits for the same load. The portal reads behind the header's and the sidebar's
// figures load with their first read, which the page starts once it shows.
import { lazy, type ComponentType } from 'react';
import { loadOnce } from '../lib/loadOnce';

export const loadSendPath = loadOnce(() => import('./send/chatSender'));
export const loadAttachmentReading = loadOnce(() => import('./attachments/attachmentFiles'));
export const loadDashboardReads = loadOnce(() => import('../stores/dashboardActions'));
export const loadUsageReads = loadOnce(() => import('../lib/usage/dashboardSnapshot'));

type LazyPart<P> = ComponentType<P> & { preload: () => Promise<unknown> };

// A component of its own module, for use under a Suspense boundary with no fallback: it renders at
// once when its module is already here (React takes a thenable that answers synchronously as
// resolved), and otherwise as soon as it arrives.
function lazyPart<M, P extends object>(load: () => Promise<M>, pick: (module: M) => ComponentType<P>): LazyPart<P> {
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

export const ModelPickerPanel = lazyPart(() => import('./ModelPickerPanel'), (m) => m.ModelPickerPanel);
export const MemoryGraph = lazyPart(() => import('./MemoryGraph'), (m) => m.MemoryGraph);

export function preloadChatModules(): Promise<void> {
  const loads = [loadSendPath, loadAttachmentReading, ModelPickerPanel.preload, MemoryGraph.preload];
  return Promise.all(
    loads.map((load) => load().catch((error: unknown) => console.warn('[chat] module failed to load:', error))),
  ).then(() => undefined);
}
