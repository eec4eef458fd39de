// What every table's operations share: the user who owns the rows and the time stamp written.
import { getDb } from './db';

export async function getLocalUserId(): Promise<string> {
  const db = await getDb();
  const rows = await db.select<{ value: string | null }[]>(
    "SELECT value FROM settings WHERE key = 'USER_ID'",
  );
  return rows[0]?.value ?? '';
}

export function now(): string {
  return new Date().toISOString();
}
