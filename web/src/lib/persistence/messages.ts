// The messages table: each conversation's messages with their figures. A row that still has to be
// queued for the portal carries the id its outbox item will have (`pending_push`), written in the
// same statement as the row, so that no crash can leave a stored message whose portal write is
// neither queued nor known to be owed.
import type { SqlValue } from '../../shell/sql';
import {
  MESSAGE_MODES,
  type Message,
  type MessageMode,
  type RecallSource,
  type VrdData,
} from '../chatTypes';
import { getDb } from './db';
import { getLocalUserId } from './shared';

// The 34 columns of a message row, in the order the writer binds them.
const MESSAGE_COLUMNS = [
  'id',
  'conv_id',
  'role',
  'content',
  'tokens_saved',
  'recall_count',
  'compression_ratio',
  'original_tokens',
  'compressed_tokens',
  'cost_with_tarvo',
  'cost_without_tarvo',
  'model_used',
  'routing_reason',
  'recall_keywords',
  'recall_sources',
  'ts',
  'vrd_data',
  'customer_charge',
  'gross_savings',
  'balance_after',
  'customer_savings',
  'ombrix_profit',
  'customer_type',
  'user_id',
  'tokens_saved_customer',
  'tokens_saved_ombrix',
  'bonus_burn',
  'mode',
  'first_turn',
  'balance_estimated',
  'listprice_usd',
  'tier',
  'enterprise_discount_pct_applied',
  'request_id',
] as const;

type MessageColumn = (typeof MESSAGE_COLUMNS)[number];

export type MessageRow = {
  [column in MessageColumn]: column extends 'id' | 'conv_id' | 'role' | 'content' | 'ts'
    ? string
    : string | number | null;
};

// The row and, last, the id of the portal write it owes (NULL when none).
const WRITTEN_COLUMNS = [...MESSAGE_COLUMNS, 'pending_push'];
const INSERT_MESSAGE = `INSERT OR REPLACE INTO messages (${WRITTEN_COLUMNS.join(', ')})
  VALUES (${WRITTEN_COLUMNS.map((_, i) => `$${i + 1}`).join(', ')})`;

function flag(value: boolean | undefined | null): number | null {
  if (value === true) return 1;
  if (value === false) return 0;
  return null;
}

function jsonList(list: readonly unknown[] | undefined | null): string | null {
  return list && list.length > 0 ? JSON.stringify(list) : null;
}

function messageValues(message: Message, userId: string): SqlValue[] {
  const m = message;
  const columns: Record<MessageColumn, SqlValue> = {
    id: m.id,
    conv_id: m.convId,
    role: m.role,
    content: m.content,
    tokens_saved: m.tokensSaved ?? null,
    recall_count: m.recallCount ?? null,
    compression_ratio: m.compressionRatio || 0,
    original_tokens: m.originalTokens ?? 0,
    compressed_tokens: m.compressedTokens ?? 0,
    cost_with_tarvo: m.costWithTarvo ?? 0,
    cost_without_tarvo: m.costWithoutTarvo ?? 0,
    model_used: m.modelUsed || null,
    routing_reason: m.routingReason || null,
    recall_keywords: jsonList(m.recallKeywords),
    recall_sources: jsonList(m.recallSources),
    ts: m.ts,
    vrd_data: m.vrdData == null ? null : JSON.stringify(m.vrdData),
    customer_charge: m.customerCharge ?? 0,
    gross_savings: m.grossSavings ?? 0,
    balance_after: m.balanceAfter ?? null,
    customer_savings: m.customerSavings ?? 0,
    ombrix_profit: m.ombrixProfit ?? 0,
    customer_type: m.customerType ?? null,
    user_id: userId,
    tokens_saved_customer: m.tokensSavedCustomer ?? 0,
    tokens_saved_ombrix: m.tokensSavedOmbrix ?? 0,
    bonus_burn: m.bonusBurn ?? 0,
    mode: m.mode ?? null,
    first_turn: flag(m.firstTurn),
    balance_estimated: flag(m.balanceEstimated),
    listprice_usd: m.listpriceUsd ?? 0,
    tier: m.tier ?? null,
    enterprise_discount_pct_applied: m.enterpriseDiscountPctApplied ?? 0,
    request_id: m.requestId ?? null,
  };
  return MESSAGE_COLUMNS.map((column) => columns[column]);
}

function asNumber(value: unknown): number | undefined {
  return typeof value === 'number' ? value : undefined;
}

function asText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function asFlag(value: unknown): boolean | undefined {
  if (value === 1) return true;
  if (value === 0) return false;
  return undefined;
}

function asPositive(value: unknown): number | undefined {
  return typeof value === 'number' && value > 0 ? value : undefined;
}

// Stored keywords: a JSON array (entries as text, empty ones dropped; the list may be empty), or
// else a comma-separated text from older rows.
export function readRecallKeywords(stored: unknown): string[] | undefined {
  if (typeof stored !== 'string' || stored === '') return undefined;
  if (stored.startsWith('[')) {
    try {
      const parsed: unknown = JSON.parse(stored);
      if (Array.isArray(parsed)) return parsed.map((entry) => String(entry)).filter((e) => e);
    } catch {
      // Not JSON after all: read it as a comma-separated list.
    }
  }
  const words = stored
    .split(',')
    .map((word) => word.trim())
    .filter((word) => word !== '');
  return words.length > 0 ? words : undefined;
}

export function readRecallSources(stored: unknown): RecallSource[] | undefined {
  if (typeof stored !== 'string' || stored === '') return undefined;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return undefined;
  }
  if (!Array.isArray(parsed)) return undefined;
  const sources: RecallSource[] = [];
  for (const entry of parsed as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const item = entry as Record<string, unknown>;
    if (typeof item.snippet !== 'string' || item.snippet === '') continue;
    const source: RecallSource = { snippet: item.snippet };
    if (typeof item.turnNumber === 'number' && Number.isFinite(item.turnNumber)) {
      source.turnNumber = item.turnNumber;
    }
    if (typeof item.score === 'number' && Number.isFinite(item.score)) source.score = item.score;
    if (typeof item.ts === 'string' && item.ts !== '') source.ts = item.ts;
    sources.push(source);
  }
  return sources.length > 0 ? sources : undefined;
}

function readVrdData(stored: unknown): VrdData | undefined {
  if (typeof stored !== 'string' || stored === '') return undefined;
  try {
    const parsed: unknown = JSON.parse(stored);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
      ? (parsed as VrdData)
      : undefined;
  } catch {
    return undefined;
  }
}

function readMode(stored: unknown): MessageMode | undefined {
  return MESSAGE_MODES.find((mode) => mode === stored);
}

function readCustomerType(stored: unknown): 'api' | 'credit' | undefined {
  return stored === 'api' || stored === 'credit' ? stored : undefined;
}

// Drops the fields left undefined so that an absent figure is absent, not present as undefined.
function withoutUndefined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined)) as T;
}

export function messageFromRow(row: MessageRow): Message {
  return withoutUndefined<Message>({
    id: row.id,
    convId: row.conv_id,
    role: row.role as Message['role'],
    content: row.content,
    ts: row.ts,
    tokensSaved: asNumber(row.tokens_saved) ?? null,
    recallCount: asNumber(row.recall_count) ?? null,
    compressionRatio: asNumber(row.compression_ratio),
    originalTokens: asNumber(row.original_tokens),
    compressedTokens: asNumber(row.compressed_tokens),
    costWithTarvo: asNumber(row.cost_with_tarvo),
    costWithoutTarvo: asNumber(row.cost_without_tarvo),
    customerCharge: asNumber(row.customer_charge),
    grossSavings: asNumber(row.gross_savings),
    balanceAfter: asNumber(row.balance_after) ?? null,
    customerSavings: asNumber(row.customer_savings),
    ombrixProfit: asNumber(row.ombrix_profit),
    customerType: readCustomerType(row.customer_type),
    modelUsed: asText(row.model_used),
    routingReason: asText(row.routing_reason),
    recallKeywords: readRecallKeywords(row.recall_keywords),
    vrdData: readVrdData(row.vrd_data),
    tokensSavedCustomer: asNumber(row.tokens_saved_customer),
    tokensSavedOmbrix: asNumber(row.tokens_saved_ombrix),
    bonusBurn: asNumber(row.bonus_burn),
    mode: readMode(row.mode),
    firstTurn: asFlag(row.first_turn),
    balanceEstimated: asFlag(row.balance_estimated),
    listpriceUsd: asPositive(row.listprice_usd),
    tier: asText(row.tier),
    enterpriseDiscountPctApplied: asPositive(row.enterprise_discount_pct_applied),
    requestId: asText(row.request_id),
    recallSources: readRecallSources(row.recall_sources),
  });
}

export async function loadMessages(convId: string): Promise<Message[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<MessageRow[]>(
    `SELECT ${MESSAGE_COLUMNS.join(', ')} FROM messages
     WHERE conv_id = $1 AND user_id = $2 ORDER BY ts ASC`,
    [convId, userId],
  );
  return rows.map(messageFromRow);
}

// One message of the signed-in user by its id, or null.
export async function loadMessageLocal(id: string): Promise<Message | null> {
  const userId = await getLocalUserId();
  if (!userId) return null;
  const db = await getDb();
  const rows = await db.select<MessageRow[]>(
    `SELECT ${MESSAGE_COLUMNS.join(', ')} FROM messages WHERE id = $1 AND user_id = $2`,
    [id, userId],
  );
  return rows[0] === undefined ? null : messageFromRow(rows[0]);
}

// Inserts or replaces the row, with the id of the outbox item it still owes the portal or null.
// Answers whether the row was written (there is a current user).
export async function writeMessageRow(
  message: Message,
  pendingPush: string | null,
): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute(INSERT_MESSAGE, [...messageValues(message, userId), pendingPush]);
  return true;
}

// Local only: used by the sync to store what it pulls, and for an answer while it streams.
export async function writeMessageLocal(message: Message): Promise<void> {
  await writeMessageRow(message, null);
}

// The signed-in user's messages whose portal write is owed, with the id it is owed under, oldest
// first.
export async function loadPendingMessagePushes(): Promise<{ message: Message; pushId: string }[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<(MessageRow & { pending_push: string })[]>(
    `SELECT ${MESSAGE_COLUMNS.join(', ')}, pending_push FROM messages
     WHERE pending_push IS NOT NULL AND user_id = $1 ORDER BY ts ASC, rowid ASC`,
    [userId],
  );
  return rows.map((row) => ({ message: messageFromRow(row), pushId: row.pending_push }));
}

// The write owed under `pushId` is queued: the row owes nothing more, unless it was written again
// since and owes a newer write.
export async function clearMessagePush(id: string, pushId: string): Promise<void> {
  await (
    await getDb()
  ).execute('UPDATE messages SET pending_push = NULL WHERE id = $1 AND pending_push = $2', [
    id,
    pushId,
  ]);
}
