// Puts the outbox and the conversation sync behind the hand-over points that start-up, the
// sidebar's badge, the account pushes, the persistence operations and the chat store call.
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
  sendOrEnqueue,
  startOutboxWorker,
} from '../lib/outbox';
import { setConversationSyncLoader } from '../lib/seams/conversationSync';
import { setMessagePull } from '../lib/seams/messagePull';
import { setOutbox } from '../lib/seams/outbox';
import { setOutboxWorkerStarter } from '../lib/seams/outboxWorker';
import { setWindowData } from '../lib/seams/windowData';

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
}
