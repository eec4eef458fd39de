// What every table's operations share: the user who owns the rows, the conversation sync started
// after a local write, and the time stamp written.
import { getDb } from '../db';
import { loadConversationSync, type ConversationSync } from '../seams/conversationSync';

export async function getLocalUserId(): Promise<string> {
  const db = await getDb();
  const rows = await db.select<{ value: string | null }[]>(
    "SELECT value FROM settings WHERE key = 'USER_ID'",
  );
  return rows[0]?.value ?? '';
}

// Starts one call of the conversation sync and forgets it; no failure of it reaches the caller.
export function startSync(call: (sync: ConversationSync) => Promise<void>): void {
  void (async () => {
    try {
      await call(await loadConversationSync());
    } catch {
      // The sync keeps its own retry queue; the local write has already happened.
    }
  })();
}

export function now(): string {
  return new Date().toISOString();
}
