// The knowledge_docs table: the user's knowledge documents and which are pinned.
import { getDb } from './db';
import { getLocalUserId } from './shared';

export interface KnowledgeDoc {
  id: string;
  filename: string;
  content: string;
  pinned: boolean;
  createdAt: string;
}

export interface KnowledgeDocRow {
  id: string;
  filename: string;
  content: string;
  pinned: number | null;
  created_at: string;
  user_id: string | null;
}

export async function loadKnowledgeDocs(): Promise<KnowledgeDocRow[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  return db.select<KnowledgeDocRow[]>(
    `SELECT id, filename, content, pinned, created_at, user_id FROM knowledge_docs
     WHERE user_id = $1 ORDER BY created_at DESC`,
    [userId],
  );
}

export async function saveKnowledgeDoc(doc: KnowledgeDoc): Promise<void> {
  const userId = await getLocalUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    `INSERT INTO knowledge_docs (id, filename, content, pinned, created_at, user_id)
     VALUES ($1, $2, $3, $4, $5, $6)`,
    [doc.id, doc.filename, doc.content, doc.pinned ? 1 : 0, doc.createdAt, userId],
  );
}

export async function deleteKnowledgeDoc(id: string): Promise<void> {
  const userId = await getLocalUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute('DELETE FROM knowledge_docs WHERE id = $1 AND user_id = $2', [id, userId]);
}

export async function toggleKnowledgeDocPinned(id: string): Promise<void> {
  const userId = await getLocalUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    `UPDATE knowledge_docs SET pinned = CASE WHEN pinned = 0 THEN 1 ELSE 0 END
     WHERE id = $1 AND user_id = $2`,
    [id, userId],
  );
}
