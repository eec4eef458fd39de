// The local audit trail of the signed-in user: sign-in, sign-out and every export. Rows of
// `audit_log`, owned by the setting USER_ID, kept two years and never sent to the portal.
import { getDb } from '../persistence/db';
import { getLocalUserId } from '../persistence/shared';

export interface AuditEvent {
  id: string;
  category: string;
  action: string;
  details: string | null;
  ts: string;
}

// Records one event of the current user; without a user nothing is recorded. Never rejects, so
// logging can never break the operation that logs.
export async function logAuditEvent(
  category: string,
  action: string,
  details?: string | null,
): Promise<void> {
  try {
    const userId = await getLocalUserId();
    if (!userId) return;
    const db = await getDb();
    await db.execute(
      'INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES ($1, $2, $3, $4, $5, $6)',
      [crypto.randomUUID(), userId, category, action, details ?? null, new Date().toISOString()],
    );
  } catch (error) {
    console.warn('[auditService] logAuditEvent failed:', error);
  }
}

// The current user's events, newest first, at most `limit` of them. A database failure rejects.
export async function listAuditEvents(limit = 1000): Promise<AuditEvent[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  return db.select<AuditEvent[]>(
    `SELECT id, category, action, details, ts FROM audit_log
     WHERE user_id = $1 ORDER BY ts DESC LIMIT $2`,
    [userId, limit],
  );
}
