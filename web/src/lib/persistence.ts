// The interface's own records in the local database: conversations and messages, settings,
// knowledge documents, the model-catalogue cache, running totals and the wipe of one user's data.
// User-owned rows belong to the setting USER_ID, read afresh by every operation: without a user,
// reads are empty and writes do nothing. Database failures reach the caller.
import type { SqlValue } from '../shell/sql';
import {
  MESSAGE_MODES,
  type Conversation,
  type Message,
  type MessageMode,
  type RecallSource,
  type VrdData,
} from './chatTypes';
import { FORBIDDEN_SETTING_KEYS, getDb, type DbHandle } from './db';
import { loadConversationSync, type ConversationSync } from './seams/conversationSync';

export { FORBIDDEN_SETTING_KEYS };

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

// The fields of a catalogue model that the local cache keeps.
export interface CachedModel {
  id: string;
  name: string;
  // The provider's display name.
  provider: string;
  // The provider's id.
  providerKey: string;
  // USD per 1000 tokens.
  inputPricePer1k: number;
  outputPricePer1k: number;
  available: boolean;
}

export interface ModelRow {
  id: string;
  name: string;
  provider: string;
  provider_key: string;
  input_price_per_1k: number;
  output_price_per_1k: number;
  available: number | null;
  updated_at: string;
  user_id: string | null;
  categories: string | null;
}

export interface WipeCounts {
  conversations: number;
  messages: number;
  knowledgeDocs: number;
  labResults: number;
  analyticsEvents: number;
  auditEvents: number;
}

export interface TotalSavings {
  totalTokensSaved: number;
  totalCostSaved: number;
}

// --- helpers --------------------------------------------------------------------------------

export async function getLocalUserId(): Promise<string> {
  const db = await getDb();
  const rows = await db.select<{ value: string | null }[]>(
    "SELECT value FROM settings WHERE key = 'USER_ID'",
  );
  return rows[0]?.value ?? '';
}

// Starts one call of the conversation sync and forgets it; no failure of it reaches the caller.
function startSync(call: (sync: ConversationSync) => Promise<void>): void {
  void (async () => {
    try {
      await call(await loadConversationSync());
    } catch {
      // The sync keeps its own retry queue; the local write has already happened.
    }
  })();
}

function now(): string {
  return new Date().toISOString();
}

// --- conversations ----------------------------------------------------------------------------

interface ConversationRow {
  id: string;
  title: string;
  created_at: string;
  updated_at: string;
  auto_titled: number | null;
}

function conversationFromRow(row: ConversationRow): Conversation {
  return {
    id: row.id,
    title: row.title,
    createdAt: row.created_at,
    updatedAt: row.updated_at,
    autoTitled: row.auto_titled === null || row.auto_titled === 1,
  };
}

export async function loadConversations(): Promise<Conversation[]> {
  const userId = await getLocalUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<ConversationRow[]>(
    `SELECT id, title, created_at, updated_at, auto_titled FROM conversations
     WHERE user_id = $1 ORDER BY updated_at DESC`,
    [userId],
  );
  return rows.map(conversationFromRow);
}

// Answers whether the row was written (there is a current user).
async function writeConversationRow(conversation: Conversation): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute(
    `INSERT OR REPLACE INTO conversations (id, title, created_at, updated_at, auto_titled, user_id)
     VALUES ($1, $2, $3, $4, $5, $6)`,
    [
      conversation.id,
      conversation.title,
      conversation.createdAt,
      conversation.updatedAt,
      conversation.autoTitled === false ? 0 : 1,
      userId,
    ],
  );
  return true;
}

// Local only: used by the sync to store what it pulls.
export async function writeConversationLocal(conversation: Conversation): Promise<void> {
  await writeConversationRow(conversation);
}

export async function saveConversation(conversation: Conversation): Promise<void> {
  if (await writeConversationRow(conversation)) {
    startSync((sync) => sync.syncCreateConversation(conversation));
  }
}

async function deleteConversationRows(id: string): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute('DELETE FROM messages WHERE conv_id = $1 AND user_id = $2', [id, userId]);
  await db.execute('DELETE FROM conversations WHERE id = $1 AND user_id = $2', [id, userId]);
  return true;
}

// Local only: used by the sync for conversations deleted at the portal.
export async function deleteConversationLocal(id: string): Promise<void> {
  await deleteConversationRows(id);
}

export async function deleteConversation(id: string): Promise<void> {
  if (await deleteConversationRows(id)) {
    startSync((sync) => sync.syncDeleteConversation(id));
  }
}

async function retitle(id: string, title: string, autoTitled: boolean): Promise<void> {
  const userId = await getLocalUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    `UPDATE conversations SET title = $1, updated_at = $2, auto_titled = $3
     WHERE id = $4 AND user_id = $5`,
    [title, now(), autoTitled ? 1 : 0, id, userId],
  );
  startSync((sync) => sync.syncConversationTitle(id, title, autoTitled));
}

export function renameConversation(id: string, title: string): Promise<void> {
  return retitle(id, title, false);
}

export function setAutoTitle(id: string, title: string): Promise<void> {
  return retitle(id, title, true);
}

// --- messages -----------------------------------------------------------------------------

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

const INSERT_MESSAGE = `INSERT OR REPLACE INTO messages (${MESSAGE_COLUMNS.join(', ')})
  VALUES (${MESSAGE_COLUMNS.map((_, i) => `$${i + 1}`).join(', ')})`;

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

async function writeMessageRow(message: Message): Promise<boolean> {
  const userId = await getLocalUserId();
  if (!userId) return false;
  const db = await getDb();
  await db.execute(INSERT_MESSAGE, messageValues(message, userId));
  return true;
}

// Local only: used by the sync to store what it pulls.
export async function writeMessageLocal(message: Message): Promise<void> {
  await writeMessageRow(message);
}

export async function saveMessage(message: Message): Promise<void> {
  if ((await writeMessageRow(message)) && message.content.trim() !== '') {
    startSync((sync) => sync.syncMessage(message));
  }
}

// --- totals -------------------------------------------------------------------------------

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

// --- settings -------------------------------------------------------------------------------

export async function loadSetting(key: string): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ value: string }[]>('SELECT value FROM settings WHERE key = $1', [
    key,
  ]);
  return rows[0]?.value ?? null;
}

export async function saveSetting(key: string, value: string): Promise<void> {
  if (FORBIDDEN_SETTING_KEYS.includes(key)) {
    throw new Error(
      `[persistence] Refusing to write secret '${key}' to SQLite. Use storeCredential() from src/lib/credentials instead.`,
    );
  }
  const db = await getDb();
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [key, value]);
}

// --- knowledge documents --------------------------------------------------------------------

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

// --- model catalogue cache (not user-scoped) -------------------------------------------------

export async function loadModels(): Promise<ModelRow[]> {
  const db = await getDb();
  return db.select<ModelRow[]>(
    `SELECT id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, available,
       updated_at, user_id, categories FROM models ORDER BY provider, name`,
  );
}

// The stamp of a cache refresh: the current time, or a millisecond after the newest stamp in the
// table when that is not older, so that rows of an earlier refresh never share the new stamp.
async function refreshStamp(db: DbHandle): Promise<string> {
  const current = Date.now();
  const rows = await db.select<{ last: string | null }[]>(
    'SELECT MAX(updated_at) AS last FROM models',
  );
  const last = rows[0]?.last ? Date.parse(rows[0].last) : Number.NaN;
  return new Date(Number.isFinite(last) && last >= current ? last + 1 : current).toISOString();
}

// Leaves the table holding exactly the given list, all rows with one refresh stamp.
export async function saveModels(models: readonly CachedModel[]): Promise<void> {
  if (models.length === 0) return;
  const db = await getDb();
  const stamp = await refreshStamp(db);
  for (const model of models) {
    await db.execute(
      `INSERT OR REPLACE INTO models
         (id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, available, updated_at)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8)`,
      [
        model.id,
        model.name,
        model.provider,
        model.providerKey,
        model.inputPricePer1k,
        model.outputPricePer1k,
        model.available ? 1 : 0,
        stamp,
      ],
    );
  }
  await db.execute('DELETE FROM models WHERE updated_at <> $1', [stamp]);
}

export async function getModelsLastUpdated(): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ last: string | null }[]>(
    'SELECT MAX(updated_at) AS last FROM models',
  );
  return rows[0]?.last ?? null;
}

// --- wipe -----------------------------------------------------------------------------------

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
