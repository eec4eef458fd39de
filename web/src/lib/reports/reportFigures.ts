// The local figures of the model distribution and the engine-savings report: the signed-in user's
// messages in the database. Without a user the lists are empty and the figures zero. A database
// failure rejects.
import { getDb } from '../persistence/db';
import { readRecallKeywords } from '../persistence/messages';
import { getLocalUserId } from '../persistence/shared';

// One model's line of the model distribution.
export interface ModelUsageRow {
  model: string;
  provider: string;
  requestCount: number;
  tokensUsed: number;
  spentUsd: number;
  savingsUsd: number;
  sharePct: number;
}

// The engine-savings report's figures.
export interface QuarnSavingsData {
  compressionAvg: number;
  compressionBest: number;
  tokensSavedTotal: number;
  tokensSavedYou: number;
  tokensSavedOmbrix: number;
  recallTotal: number;
  recallTurns: number;
  topKeywords: { keyword: string; count: number }[];
  roiBaselineUsd: number;
  roiWithTarvoUsd: number;
}

interface ModelSums {
  model: string;
  requests: number;
  tokens: number;
  spent: number;
  savings: number;
}

// The provider of the `models` row with the model's id; else of the row with the longest id the
// model id begins with; else "—".
export function providerOf(model: string, rows: readonly { id: string; provider: string }[]): string {
  const exact = rows.find((row) => row.id === model);
  if (exact) return exact.provider;
  let best: { id: string; provider: string } | null = null;
  for (const row of rows) {
    if (row.id !== '' && model.startsWith(row.id) && (best === null || row.id.length > best.id.length)) best = row;
  }
  return best?.provider ?? '—';
}

export async function loadModelUsage(): Promise<ModelUsageRow[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const sums = await db.select<ModelSums[]>(
    `SELECT model_used AS model, COUNT(*) AS requests,
            COALESCE(SUM(compressed_tokens), 0) AS tokens,
            COALESCE(SUM(customer_charge), 0) AS spent,
            COALESCE(SUM(customer_savings), 0) AS savings
       FROM messages
      WHERE user_id = $1 AND role = 'assistant' AND model_used IS NOT NULL AND model_used <> ''
      GROUP BY model_used
      ORDER BY requests DESC, model_used`,
    [userId],
  );
  const models = await db.select<{ id: string; provider: string }[]>('SELECT id, provider FROM models', []);
  const all = sums.reduce((n, row) => n + row.requests, 0);
  return sums.map((row) => ({
    model: row.model,
    provider: providerOf(row.model, models),
    requestCount: row.requests,
    tokensUsed: row.tokens,
    spentUsd: row.spent,
    savingsUsd: row.savings,
    sharePct: all === 0 ? 0 : (row.requests / all) * 100,
  }));
}

export function emptyQuarnSavings(): QuarnSavingsData {
  return {
    compressionAvg: 0,
    compressionBest: 0,
    tokensSavedTotal: 0,
    tokensSavedYou: 0,
    tokensSavedOmbrix: 0,
    recallTotal: 0,
    recallTurns: 0,
    topKeywords: [],
    roiBaselineUsd: 0,
    roiWithTarvoUsd: 0,
  };
}

interface QuarnRow {
  ratio: number | null;
  saved: number | null;
  savedCustomer: number | null;
  savedOmbrix: number | null;
  recall: number | null;
  baseline: number | null;
  charge: number | null;
}

const n = (value: number | null) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export async function loadQuarnSavings(): Promise<QuarnSavingsData> {
  const userId = await getLocalUserId();
  if (!userId) return emptyQuarnSavings();
  const db = await getDb();
  const rows = await db.select<QuarnRow[]>(
    `SELECT compression_ratio AS ratio, tokens_saved AS saved,
            tokens_saved_customer AS savedCustomer, tokens_saved_ombrix AS savedOmbrix,
            recall_count AS recall, COALESCE(listprice_usd, cost_without_tarvo) AS baseline,
            customer_charge AS charge
       FROM messages WHERE user_id = $1 AND role = 'assistant'`,
    [userId],
  );
  const data = emptyQuarnSavings();
  const ratios: number[] = [];
  for (const row of rows) {
    const ratio = n(row.ratio);
    if (ratio !== 0) ratios.push(ratio > 1 ? ratio / 100 : ratio);
    data.tokensSavedTotal += n(row.saved);
    data.tokensSavedYou += n(row.savedCustomer);
    data.tokensSavedOmbrix += n(row.savedOmbrix);
    data.recallTotal += n(row.recall);
    if (n(row.recall) > 0) data.recallTurns += 1;
    data.roiBaselineUsd += n(row.baseline);
    data.roiWithTarvoUsd += n(row.charge);
  }
  if (ratios.length > 0) {
    data.compressionAvg = ratios.reduce((sum, r) => sum + r, 0) / ratios.length;
    data.compressionBest = ratios.reduce((best, r) => Math.max(best, r), 0);
  }

  const stored = await db.select<{ keywords: string }[]>(
    `SELECT recall_keywords AS keywords FROM messages
      WHERE user_id = $1 AND recall_keywords IS NOT NULL AND recall_keywords <> ''`,
    [userId],
  );
  const counts = new Map<string, number>();
  for (const row of stored) {
    for (const raw of readRecallKeywords(row.keywords) ?? []) {
      const keyword = raw.trim();
      if (keyword !== '') counts.set(keyword, (counts.get(keyword) ?? 0) + 1);
    }
  }
  data.topKeywords = [...counts]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 10)
    .map(([keyword, count]) => ({ keyword, count }));
  return data;
}

export function recallPerTurn(data: QuarnSavingsData): number {
  return data.recallTurns > 0 ? data.recallTotal / data.recallTurns : 0;
}

export function netSavedUsd(data: QuarnSavingsData): number {
  return Math.max(0, data.roiBaselineUsd - data.roiWithTarvoUsd);
}
