// Running totals over the user's messages.
import { getDb } from './db';
import { getLocalUserId } from './shared';

export interface TotalSavings {
  totalTokensSaved: number;
  totalCostSaved: number;
}

// The totals are kept up to date as messages are written (`message_totals`, see db.ts): one row
// per owner, the same sums a scan of the owner's messages gives.
async function loadTotals(
  userId: string,
): Promise<{ tokens_saved: number; cost_saved: number; tokens_used: number } | undefined> {
  const db = await getDb();
  const rows = await db.select<{ tokens_saved: number; cost_saved: number; tokens_used: number }[]>(
    'SELECT tokens_saved, cost_saved, tokens_used FROM message_totals WHERE user_id = $1',
    [userId],
  );
  return rows[0];
}

export async function loadTotalSavings(): Promise<TotalSavings> {
  const userId = await getLocalUserId();
  if (!userId) return { totalTokensSaved: 0, totalCostSaved: 0 };
  const totals = await loadTotals(userId);
  return { totalTokensSaved: totals?.tokens_saved ?? 0, totalCostSaved: totals?.cost_saved ?? 0 };
}

export async function loadTotalTokensUsed(): Promise<number> {
  const userId = await getLocalUserId();
  if (!userId) return 0;
  return (await loadTotals(userId))?.tokens_used ?? 0;
}
