// Puts the outbox and the conversation sync behind the hand-over points that start-up, the
// sidebar's badge, the account pushes, the persistence operations and the chat store call, and
// resumes the outbox when the offline probe finds the portal again.
import {
  pullDelta,
  pullMessages,
  syncConversationTitle,
  syncCreateConversation,
  syncDeleteConversation,
  syncMessage,
} from '../lib/aiSync';
import {
  countGaveUpOutbox,
  countPendingOutbox,
  drainOutbox,
  resumeOutbox,
  sendOrEnqueue,
  startOutboxWorker,
} from '../lib/outbox';
import { setConversationSyncLoader } from '../lib/seams/conversationSync';
import { setMessagePull } from '../lib/seams/messagePull';
import { setOutbox } from '../lib/seams/outbox';
import { setOutboxWorkerStarter } from '../lib/seams/outboxWorker';
import { setWindowData } from '../lib/seams/windowData';
import { useSettingsStore } from '../stores/settingsStore';

let stopResumeOnReconnect: (() => void) | null = null;

// When the offline probe finds the portal again, the writes that waited out the outage go at once
// instead of at the end of their back-off.
function resumeOutboxOnReconnect(): void {
  stopResumeOnReconnect?.();
  stopResumeOnReconnect = useSettingsStore.subscribe((state, previous) => {
    if (!state.isUlvirReachable || previous.isUlvirReachable) return;
    resumeOutbox().catch((error: unknown) => console.warn('[outbox] drain failed:', error));
  });
}

export function wireSync(): void {
  setOutbox({ countPendingOutbox, countGaveUpOutbox, drainOutbox, sendOrEnqueue });
  setOutboxWorkerStarter(startOutboxWorker);
  setConversationSyncLoader(async () => ({
    syncCreateConversation,
    syncConversationTitle,
    syncDeleteConversation,
    syncMessage,
  }));
  setMessagePull(pullMessages);
  setWindowData({ pullConversationChanges: pullDelta });
  resumeOutboxOnReconnect();
}
