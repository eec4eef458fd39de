// Running totals over the user's messages.
import { getDb } from '../db';
import { getLocalUserId } from './shared';

export interface TotalSavings {
  totalTokensSaved: number;
  totalCostSaved: number;
}

export async function loadTotalSavings(): Promise<TotalSavings> {
  const userId = await getLocalUserId();
  if (!userId) return { totalTokensSaved: 0, totalCostSaved: 0 };
  const db = await getDb();
  const rows = await db.select<{ tokens: number | null; cost: number | null }[]>(
    `SELECT SUM(tokens_saved) AS tokens,
       SUM(CASE WHEN customer_savings IS NOT NULL AND customer_savings > 0 THEN customer_savings
                ELSE ABS(COALESCE(cost_with_tarvo, 0) - COALESCE(cost_without_tarvo, 0)) END) AS cost
     FROM messages WHERE user_id = $1`,
    [userId],
  );
  return { totalTokensSaved: rows[0]?.tokens ?? 0, totalCostSaved: rows[0]?.cost ?? 0 };
}

export async function loadTotalTokensUsed(): Promise<number> {
  const userId = await getLocalUserId();
  if (!userId) return 0;
  const db = await getDb();
  const rows = await db.select<{ total: number | null }[]>(
    "SELECT SUM(compressed_tokens) AS total FROM messages WHERE user_id = $1 AND role = 'assistant'",
    [userId],
  );
  return rows[0]?.total ?? 0;
}
