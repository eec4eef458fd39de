// The gate of the conversation sync: whether the window is connected to the portal, as the settings
// store tells it. The sync itself (aiSync: the delta pull, the pushes) is a module of its own that
// no first screen needs before its first frame; everything that uses it loads it through
// `loadConversationSync`, one load per window, tried again on the next use after a failure.
//
// Opening the gate queues the writes that stored rows still owe the portal (a run that ended
// between storing a row and queueing its write): once the window has painted and is idle, as the
// delta pull is. A row keeps its debt until its write is queued, so waiting loses nothing.
import { loadOnce } from '../loadOnce';
import { whenIdle } from '../whenIdle';
import { isSyncConnected, markSyncConnected } from './syncConnection';

export const loadConversationSync = loadOnce(() => import('./aiSync'));

export { isSyncConnected };

export function setSyncConnected(isConnected: boolean): void {
  if (!markSyncConnected(isConnected)) return;
  whenIdle(() => {
    if (!isSyncConnected()) return;
    loadConversationSync()
      .then((sync) => sync.requeueOwedPushes())
      .catch((error: unknown) => console.warn('[aiSync] re-queue failed:', error));
  });
}
