// The conversations table: the user's conversations, written locally and handed to the sync.
import type { Conversation } from '../chatTypes';
import { getDb } from '../db';
import { getLocalUserId, now, startSync } from './shared';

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

// Answers whether the row was written (there is a current user).
async function writeConversationRow(conversation: Conversation): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute(
    `INSERT OR REPLACE INTO conversations (id, title, created_at, updated_at, auto_titled, user_id)
     VALUES ($1, $2, $3, $4, $5, $6)`,
    [
      conversation.id,
      conversation.title,
      conversation.createdAt,
      conversation.updatedAt,
      conversation.autoTitled === false ? 0 : 1,
      userId,
    ],
  );
  return true;
}

// Local only: used by the sync to store what it pulls.
export async function writeConversationLocal(conversation: Conversation): Promise<void> {
  await writeConversationRow(conversation);
}

export async function saveConversation(conversation: Conversation): Promise<void> {
  if (await writeConversationRow(conversation)) {
    startSync((sync) => sync.syncCreateConversation(conversation));
  }
}

async function deleteConversationRows(id: string): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute('DELETE FROM messages WHERE conv_id = $1 AND user_id = $2', [id, userId]);
  await db.execute('DELETE FROM conversations WHERE id = $1 AND user_id = $2', [id, userId]);
  return true;
}

// Local only: used by the sync for conversations deleted at the portal.
export async function deleteConversationLocal(id: string): Promise<void> {
  await deleteConversationRows(id);
}

export async function deleteConversation(id: string): Promise<void> {
  if (await deleteConversationRows(id)) {
    startSync((sync) => sync.syncDeleteConversation(id));
  }
}

async function retitle(id: string, title: string, autoTitled: boolean): Promise<void> {
  const userId = await getLocalUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    `UPDATE conversations SET title = $1, updated_at = $2, auto_titled = $3
     WHERE id = $4 AND user_id = $5`,
    [title, now(), autoTitled ? 1 : 0, id, userId],
  );
  startSync((sync) => sync.syncConversationTitle(id, title, autoTitled));
}

export function renameConversation(id: string, title: string): Promise<void> {
  return retitle(id, title, false);
}

export function setAutoTitle(id: string, title: string): Promise<void> {
  return retitle(id, title, true);
}
