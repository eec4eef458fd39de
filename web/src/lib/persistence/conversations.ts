// The conversations table: the user's conversations. A conversation whose creation still has to
// be queued for the portal carries the id its outbox item will have (`pending_push`), written in
// the same statement as the row.
import type { Conversation } from '../chatTypes';
import { getDb } from './db';
import { getLocalUserId, now } from './shared';

interface ConversationRow {
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
  auto_titled: number | null;
}

function conversationFromRow(row: ConversationRow): Conversation {
  return {
    id: row.id,
    title: row.title,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
    autoTitled: row.auto_titled === null || row.auto_titled === 1,
  };
}

export async function loadConversations(): Promise<Conversation[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<ConversationRow[]>(
    `SELECT id, title, created_at, updated_at, auto_titled FROM conversations
     WHERE user_id = $1 ORDER BY updated_at DESC`,
    [userId],
  );
  return rows.map(conversationFromRow);
}

// Inserts or replaces the row, with the id of the outbox item of its creation that it still owes
// the portal, or null. Answers whether the row was written (there is a current user).
export async function writeConversationRow(
  conversation: Conversation,
  pendingPush: string | null,
): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute(
    `INSERT OR REPLACE INTO conversations
       (id, title, created_at, updated_at, auto_titled, user_id, pending_push)
     VALUES ($1, $2, $3, $4, $5, $6, $7)`,
    [
      conversation.id,
      conversation.title,
      conversation.createdAt,
      conversation.updatedAt,
      conversation.autoTitled === false ? 0 : 1,
      userId,
      pendingPush,
    ],
  );
  return true;
}

// Local only: used by the sync to store what it pulls.
export async function writeConversationLocal(conversation: Conversation): Promise<void> {
  await writeConversationRow(conversation, null);
}

// The signed-in user's conversations whose creation at the portal is owed, with the id it is owed
// under, oldest first.
export async function loadPendingConversationPushes(): Promise<
  { conversation: Conversation; pushId: string }[]
> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<(ConversationRow & { pending_push: string })[]>(
    `SELECT id, title, created_at, updated_at, auto_titled, pending_push FROM conversations
     WHERE pending_push IS NOT NULL AND user_id = $1 ORDER BY created_at ASC, rowid ASC`,
    [userId],
  );
  return rows.map((row) => ({ conversation: conversationFromRow(row), pushId: row.pending_push }));
}

// The creation owed under `pushId` is queued: the row owes nothing more, unless it was written
// again since and owes a newer one.
export async function clearConversationPush(id: string, pushId: string): Promise<void> {
  await (
    await getDb()
  ).execute('UPDATE conversations SET pending_push = NULL WHERE id = $1 AND pending_push = $2', [
    id,
    pushId,
  ]);
}

// Deletes the user's messages of the conversation, then its row; answers whether there is a
// current user. Used by the chat and by the sync for conversations deleted at the portal.
export async function deleteConversationLocal(id: string): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute('DELETE FROM messages WHERE conv_id = $1 AND user_id = $2', [id, userId]);
  await db.execute('DELETE FROM conversations WHERE id = $1 AND user_id = $2', [id, userId]);
  return true;
}

// Sets the title, `updated_at` = now and whether the title was chosen automatically; answers
// whether there is a current user.
export async function retitleConversationLocal(
  id: string,
  title: string,
  autoTitled: boolean,
): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute(
    `UPDATE conversations SET title = $1, updated_at = $2, auto_titled = $3
     WHERE id = $4 AND user_id = $5`,
    [title, now(), autoTitled ? 1 : 0, id, userId],
  );
  return true;
}
