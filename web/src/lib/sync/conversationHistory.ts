// The user's conversations and messages as the chat writes them: each change is stored locally,
// then handed to the conversation sync, which queues its portal write. Nothing of the sync reaches
// the caller; the local write's own failure does.
//
// A new conversation or a message with text owes the portal a write. The row is stored together
// with the outbox id of that write, in one statement, and the row's debt is cleared once the write
// is queued under that id; whatever a crash leaves owed is queued when the sync next opens. So a
// stored row always reaches the portal, and a write queued twice is one item and one delivery.
import type { Conversation, Message } from '../chatTypes';
import { newOutboxId } from './outboxId';
import { isSyncConnected, loadConversationSync } from './syncGate';
import {
  deleteConversationLocal,
  retitleConversationLocal,
  writeConversationRow,
} from '../persistence/conversations';
import { writeMessageRow } from '../persistence/messages';

type ConversationSync = Awaited<ReturnType<typeof loadConversationSync>>;

// Whether a step was missed because the sync's module failed to arrive.
let missedStep = false;

// Starts one step of the sync and forgets it; the sync logs its own failures, and the local write
// has already happened. The sync's module loads with the first step that needs it. Should it fail
// to arrive, that is logged and the next step loads it again; the rows stored meanwhile keep the
// writes they owe, and those are queued first, so that a conversation still reaches the portal
// before its messages.
function startSync(step: (sync: ConversationSync) => Promise<void>): void {
  loadConversationSync().then(
    (sync) =>
      (async () => {
        if (missedStep) {
          missedStep = false;
          await sync.requeueOwedPushes();
        }
        await step(sync);
      })().catch(() => {}),
    (error: unknown) => {
      missedStep = true;
      console.warn('[aiSync] the conversation sync failed to load:', error);
    },
  );
}

// The id of the portal write a new row owes, or null while the window is not connected to the
// portal, when nothing is owed. (Without a signed-in user nothing is written at all.) Taken at
// once, without waiting, so that writes started in order reach the database in order: a message
// after its conversation, an answer's finished text after its placeholder.
function owedPushId(): string | null {
  return isSyncConnected() ? newOutboxId() : null;
}

export async function saveConversation(conversation: Conversation): Promise<void> {
  const pushId = owedPushId();
  if ((await writeConversationRow(conversation, pushId)) && pushId !== null) {
    startSync((sync) => sync.queueOwedConversation(conversation, pushId));
  }
}

// A message of blanks only is stored and owes nothing.
export async function saveMessage(message: Message): Promise<void> {
  const pushId = message.content.trim() === '' ? null : owedPushId();
  if ((await writeMessageRow(message, pushId)) && pushId !== null) {
    startSync((sync) => sync.queueOwedMessage(message, pushId));
  }
}

export async function deleteConversation(id: string): Promise<void> {
  if (await deleteConversationLocal(id)) startSync((sync) => sync.syncDeleteConversation(id));
}

async function retitle(id: string, title: string, autoTitled: boolean): Promise<void> {
  if (await retitleConversationLocal(id, title, autoTitled)) {
    startSync((sync) => sync.syncConversationTitle(id, title, autoTitled));
  }
}

export function renameConversation(id: string, title: string): Promise<void> {
  return retitle(id, title, false);
}

export function setAutoTitle(id: string, title: string): Promise<void> {
  return retitle(id, title, true);
}
