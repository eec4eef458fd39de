// The local histories the logs pages list: the signed-in user's answers with their tokens, recall
// and cost, and the answers for which the engine recalled earlier context. Each read is one
// statement over `idx_messages_user_role_ts` (newest first, then cut at the limit). Without a user
// both lists are empty; a database failure rejects.
import { getDb } from './db';
import { readRecallKeywords } from './messages';
import { getLocalUserId } from './shared';

export const REQUEST_LOG_LIMIT = 500;
export const RECALL_LOG_LIMIT = 1000;
export const AUDIT_LOG_LIMIT = 2000;

// What a cell shows for a missing model or conversation title.
export const MISSING = '—';

export interface RequestLogRow {
  id: string;
  ts: string;
  model: string;
  // The prompt's tokens after compression.
  tokensIn: number;
  // The tokens compression kept out of the prompt.
  tokensOut: number;
  recall: number;
  // Charged, in USD.
  cost: number;
}

export interface RecallLogRow {
  id: string;
  ts: string;
  conversationTitle: string;
  snippet: string;
  recallCount: number;
  keywords: string[];
}

export interface RequestLogDbRow {
  id: string;
  ts: string;
  model_used: string | null;
  original_tokens: number | null;
  compressed_tokens: number | null;
  recall_count: number | null;
  customer_charge: number | null;
}

export interface RecallLogDbRow {
  id: string;
  ts: string;
  content: string;
  recall_count: number | null;
  recall_keywords: string | null;
  title: string | null;
}

const count = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;

export function requestLogRow(row: RequestLogDbRow): RequestLogRow {
  const compressed = count(row.compressed_tokens);
  return {
    id: row.id,
    ts: row.ts,
    model: typeof row.model_used === 'string' && row.model_used !== '' ? row.model_used : MISSING,
    tokensIn: compressed,
    tokensOut: Math.max(0, count(row.original_tokens) - compressed),
    recall: count(row.recall_count),
    cost: count(row.customer_charge),
  };
}

const SNIPPET_LENGTH = 80;

// The start of an answer as one plain line: runs of markdown marks and of white space each become
// one blank; past 80 characters it is cut and ends in "…".
export function recallSnippet(content: string): string {
  const plain = content.replace(/[*_`#>-]+/g, ' ').replace(/\s+/g, ' ').trim();
  const characters = Array.from(plain);
  return characters.length > SNIPPET_LENGTH
    ? `${characters.slice(0, SNIPPET_LENGTH).join('')}…`
    : plain;
}

export function recallLogRow(row: RecallLogDbRow): RecallLogRow {
  const title = typeof row.title === 'string' && row.title.trim() !== '' ? row.title : MISSING;
  return {
    id: row.id,
    ts: row.ts,
    conversationTitle: title,
    snippet: recallSnippet(row.content),
    recallCount: count(row.recall_count),
    keywords: (readRecallKeywords(row.recall_keywords) ?? [])
      .map((keyword) => keyword.trim())
      .filter((keyword) => keyword !== ''),
  };
}

export async function loadRequestLog(): Promise<RequestLogRow[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<RequestLogDbRow[]>(
    `SELECT id, ts, model_used, original_tokens, compressed_tokens, recall_count, customer_charge
       FROM messages
      WHERE user_id = $1 AND role = 'assistant'
      ORDER BY ts DESC
      LIMIT $2`,
    [userId, REQUEST_LOG_LIMIT],
  );
  return rows.map(requestLogRow);
}

// A message whose conversation is gone is listed without a title.
export async function loadRecallLog(): Promise<RecallLogRow[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<RecallLogDbRow[]>(
    `SELECT m.id, m.ts, m.content, m.recall_count, m.recall_keywords, c.title
       FROM messages m
       LEFT JOIN conversations c ON c.id = m.conv_id AND c.user_id = m.user_id
      WHERE m.user_id = $1 AND m.role = 'assistant' AND m.recall_count > 0
      ORDER BY m.ts DESC
      LIMIT $2`,
    [userId, RECALL_LOG_LIMIT],
  );
  return rows.map(recallLogRow);
}
