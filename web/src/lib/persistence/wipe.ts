// The wipe of one user's data, locally only.
import { getDb } from './db';
import { getLocalUserId } from './shared';

export interface WipeCounts {
  conversations: number;
  messages: number;
  knowledgeDocs: number;
  labResults: number;
  analyticsEvents: number;
  auditEvents: number;
}

const WIPED_TABLES = [
  ['conversations', 'conversations'],
  ['messages', 'messages'],
  ['knowledgeDocs', 'knowledge_docs'],
  ['labResults', 'lab_results'],
  ['analyticsEvents', 'analytics_events'],
  ['auditEvents', 'audit_log'],
] as const satisfies readonly (readonly [keyof WipeCounts, string])[];

// Deletes every row the current user owns, locally only, and answers how many there were.
export async function wipeAllUserData(): Promise<WipeCounts> {
  const userId = await getLocalUserId();
  if (!userId) throw new Error('Ingen innlogget bruker — logg inn før nullstilling');
  const db = await getDb();
  const counts: WipeCounts = {
    conversations: 0,
    messages: 0,
    knowledgeDocs: 0,
    labResults: 0,
    analyticsEvents: 0,
    auditEvents: 0,
  };
  for (const [field, table] of WIPED_TABLES) {
    const rows = await db.select<{ n: number }[]>(
      `SELECT COUNT(*) AS n FROM ${table} WHERE user_id = $1`,
      [userId],
    );
    counts[field] = rows[0]?.n ?? 0;
  }
  // Messages before their conversations, which they reference.
  for (const table of [
    'messages',
    'conversations',
    'knowledge_docs',
    'lab_results',
    'analytics_events',
    'audit_log',
  ]) {
    await db.execute(`DELETE FROM ${table} WHERE user_id = $1`, [userId]);
  }
  await db.execute('DELETE FROM settings WHERE key IN ($1, $2)', [
    `ai_sync_conv_seq:${userId}`,
    `ai_sync_msg_seq:${userId}`,
  ]);
  return counts;
}
