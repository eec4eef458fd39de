// The signed-in user's conversation history, mirrored with the portal in both directions.
// Pushing: each local change to a conversation, and each new message, becomes a queued portal
// write in the outbox, which is drained at once; a new conversation or message is stored with the
// id of the write it owes, and what a stopped run left owed is queued when the gate opens.
// Pulling: the conversations changed since the last pull, then the messages of each; and a
// conversation's new messages when it is opened. The portal numbers every change ("seq"); the
// highest number stored is kept per user in `settings`, so each pull asks only for what is new.
// The portal wins: a pulled row replaces the local row, but for the figures of a message, which
// the portal does not carry back.
import { httpRequest } from '../transport';
import { getAccessToken } from '../auth/auth';
import {
  MESSAGE_MODES,
  type Conversation,
  type Message,
  type MessageMode,
  type RecallSource,
  type VrdData,
} from '../chatTypes';
import { drainOutbox, enqueueOutbox, type OutboxRequest } from './outbox';
import {
  clearConversationPush,
  deleteConversationLocal,
  loadPendingConversationPushes,
  writeConversationLocal,
} from '../persistence/conversations';
import {
  clearMessagePush,
  loadMessageLocal,
  loadPendingMessagePushes,
  writeMessageLocal,
} from '../persistence/messages';
import { loadSetting, saveSetting } from '../persistence/settings';
import { getPortalOrigin } from '../portalAddress';
import { isSyncConnected } from './syncConnection';

export const CONVERSATIONS_PATH = '/api/ai/conversations';
export const CONV_CURSOR_PREFIX = 'ai_sync_conv_seq:';
export const MSG_CURSOR_PREFIX = 'ai_sync_msg_seq:';

const EPOCH = new Date(0).toISOString();

type JsonObject = Record<string, unknown>;

function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// --- the gate ---------------------------------------------------------------------------------

// The user whose history is synced: only while the window is connected and USER_ID is set. Null
// otherwise.
export async function getSyncUserId(): Promise<string | null> {
  if (!isSyncConnected()) return null;
  const userId = await loadSetting('USER_ID');
  return userId ? userId : null;
}

// --- pushing ----------------------------------------------------------------------------------

function conversationPath(id: string): string {
  return `${CONVERSATIONS_PATH}/${encodeURIComponent(id)}`;
}

// Pushes are queued in the order they were asked for, so that a conversation's creation is queued
// (and later sent) before its first message.
let pushes: Promise<void> = Promise.resolve();

function inPushOrder(step: () => Promise<void>): Promise<void> {
  const next = pushes.then(step);
  pushes = next.catch(() => {});
  return next;
}

function drainInBackground(): void {
  drainOutbox().catch((error: unknown) => console.warn('[aiSync] drain failed:', error));
}

function enqueueAndDrain(request: OutboxRequest): Promise<void> {
  return inPushOrder(async () => {
    try {
      if ((await getSyncUserId()) === null) return;
      await enqueueOutbox(request);
    } catch (error) {
      console.warn('[aiSync] enqueue failed:', error);
      return;
    }
    drainInBackground();
  });
}

// A write that a stored row owes the portal under the outbox id `pushId` (written with the row):
// queued under that id, so that queueing it again (after a crash, or from the other window) adds
// no second item, and a second delivery carries the same Idempotency-Key, which the portal
// answers as a replay. Then the row's debt is cleared. While the gate is closed the row keeps it.
function queueOwed(
  request: OutboxRequest,
  pushId: string,
  settled: () => Promise<void>,
): Promise<void> {
  return inPushOrder(async () => {
    try {
      if ((await getSyncUserId()) === null) return;
      await enqueueOutbox(request, pushId);
      await settled();
    } catch (error) {
      console.warn('[aiSync] enqueue failed:', error);
      return;
    }
    drainInBackground();
  });
}

export function conversationCreateRequest(conversation: Conversation): OutboxRequest {
  return {
    endpoint: CONVERSATIONS_PATH,
    method: 'POST',
    body: { id: conversation.id, title: conversation.title },
    kind: 'ai-conv-create',
  };
}

export function messagePushRequest(message: Message): OutboxRequest {
  const { id, role, content, ts } = message;
  return {
    endpoint: `${conversationPath(message.convId)}/messages`,
    method: 'POST',
    body: { messages: [{ id, role, content, ts }] },
    kind: 'ai-msg',
  };
}

export function syncCreateConversation(conversation: Conversation): Promise<void> {
  return enqueueAndDrain(conversationCreateRequest(conversation));
}

// The creation owed by the stored conversation row (see `queueOwed`).
export function queueOwedConversation(conversation: Conversation, pushId: string): Promise<void> {
  return queueOwed(conversationCreateRequest(conversation), pushId, () =>
    clearConversationPush(conversation.id, pushId),
  );
}

export function syncConversationTitle(
  id: string,
  title: string,
  autoTitled: boolean,
): Promise<void> {
  return enqueueAndDrain({
    endpoint: conversationPath(id),
    method: 'PATCH',
    body: { title, autoTitled },
    kind: 'ai-conv-title',
    dedupeKey: id,
  });
}

export function syncDeleteConversation(id: string): Promise<void> {
  return enqueueAndDrain({
    endpoint: conversationPath(id),
    method: 'DELETE',
    kind: 'ai-conv-delete',
    dedupeKey: id,
  });
}

export function syncMessage(message: Message): Promise<void> {
  return enqueueAndDrain(messagePushRequest(message));
}

// The write owed by the stored message row (see `queueOwed`).
export function queueOwedMessage(message: Message, pushId: string): Promise<void> {
  return queueOwed(messagePushRequest(message), pushId, () => clearMessagePush(message.id, pushId));
}

// Queues every write the signed-in user's stored rows still owe the portal: the conversations'
// creations first, then the messages, each oldest first.
export async function requeueOwedPushes(): Promise<void> {
  if ((await getSyncUserId()) === null) return;
  const queued: Promise<void>[] = [];
  for (const { conversation, pushId } of await loadPendingConversationPushes()) {
    queued.push(queueOwedConversation(conversation, pushId));
  }
  for (const { message, pushId } of await loadPendingMessagePushes()) {
    queued.push(queueOwedMessage(message, pushId));
  }
  await Promise.all(queued);
}

// --- reading the portal's answers -------------------------------------------------------------

// The list of an answer: a bare array, or the first of `items`, `conversations`, `messages` and
// `data` that is an array; anything else is an empty list.
export function unwrapList(value: unknown): unknown[] {
  if (Array.isArray(value)) return value;
  if (!isObject(value)) return [];
  for (const name of ['items', 'conversations', 'messages', 'data']) {
    const list = value[name];
    if (Array.isArray(list)) return list;
  }
  return [];
}

type Reader<T> = (value: unknown) => T | undefined;

const number: Reader<number> = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const text: Reader<string> = (v) => (typeof v === 'string' && v !== '' ? v : undefined);
const flag: Reader<boolean> = (v) => (typeof v === 'boolean' ? v : undefined);
const oneOf =
  <T extends string>(values: readonly T[]): Reader<T> =>
  (v) =>
    values.find((value) => value === v);

// The first of the names whose value the reader accepts; a value of the wrong type counts as
// absent.
function field<T>(item: JsonObject, names: readonly string[], read: Reader<T>): T | undefined {
  for (const name of names) {
    const value = read(item[name]);
    if (value !== undefined) return value;
  }
  return undefined;
}

function seqOf(item: unknown): number {
  return isObject(item) ? (field(item, ['seq', 'Seq'], number) ?? 0) : 0;
}

export interface RemoteConversation {
  conversation: Conversation;
  deleted: boolean;
  seq: number;
}

export function parseRemoteConversation(item: unknown): RemoteConversation | null {
  if (!isObject(item)) return null;
  const id = field(item, ['id', 'Id'], text);
  if (id === undefined) return null;
  return {
    conversation: {
      id,
      title: field(item, ['title', 'Title'], text) ?? '',
      createdAt: field(item, ['createdAt', 'createdAtUtc', 'CreatedAtUtc'], text) ?? EPOCH,
      updatedAt: field(item, ['updatedAt', 'updatedAtUtc', 'UpdatedAtUtc'], text) ?? EPOCH,
      autoTitled: field(item, ['autoTitled', 'AutoTitled'], flag) ?? true,
    },
    deleted: field(item, ['isDeleted', 'IsDeleted'], flag) === true,
    seq: seqOf(item),
  };
}

const metaObject: Reader<JsonObject> = (v) => {
  if (isObject(v)) return v;
  if (typeof v !== 'string') return undefined;
  try {
    const parsed: unknown = JSON.parse(v);
    return isObject(parsed) ? parsed : undefined;
  } catch {
    return undefined;
  }
};

const ROLES = ['user', 'assistant'] as const;
const CUSTOMER_TYPES = ['api', 'credit'] as const;

// Optional figures of a message: the field and the names it is read under.
const NUMBER_FIELDS: readonly [keyof Message, readonly string[]][] = [
  ['tokensSavedCustomer', ['tokensSavedCustomer', 'TokensSavedCustomer']],
  ['tokensSavedOmbrix', ['tokensSavedOmbrix', 'TokensSavedOmbrix']],
  ['listpriceUsd', ['listpriceUsd', 'ListpriceUsd']],
  ['compressionRatio', ['compressionRatio', 'CompressionRatio']],
  ['originalTokens', ['originalTokens', 'OriginalTokens']],
  ['compressedTokens', ['compressedTokens', 'CompressedTokens']],
  ['customerCharge', ['customerCharge', 'customerChargeUsd', 'CustomerChargeUsd']],
  ['bonusBurn', ['bonusBurn', 'bonusBurnUsd', 'BonusBurnUsd']],
  ['grossSavings', ['grossSavings', 'grossSavingsUsd', 'GrossSavingsUsd']],
  ['customerSavings', ['customerSavings', 'customerSavingsUsd', 'CustomerSavingsUsd']],
  ['ombrixProfit', ['ombrixProfit', 'ombrixProfitUsd', 'OmbrixProfitUsd']],
  [
    'enterpriseDiscountPctApplied',
    ['enterpriseDiscountPctApplied', 'EnterpriseDiscountPctApplied'],
  ],
];

const TEXT_FIELDS: readonly [keyof Message, readonly string[]][] = [
  ['tier', ['tier', 'Tier']],
  ['requestId', ['requestId', 'RequestId']],
  ['modelUsed', ['modelUsed', 'ModelUsed']],
  ['routingReason', ['routingReason', 'RoutingReason']],
];

const FLAG_FIELDS: readonly [keyof Message, readonly string[]][] = [
  ['balanceEstimated', ['balanceEstimated', 'BalanceEstimated']],
  ['firstTurn', ['firstTurn', 'FirstTurn']],
];

// What a message item carries: its id and role, and each other field only when the item has it.
function readRemoteMessage(
  item: unknown,
): { id: string; role: Message['role']; carried: Partial<Message> } | null {
  if (!isObject(item)) return null;
  const id = field(item, ['id', 'Id'], text);
  const role = field(item, ['role', 'Role'], oneOf(ROLES));
  if (id === undefined || role === undefined) return null;
  const optional: Partial<Record<keyof Message, unknown>> = {
    content: field(item, ['content', 'Content'], text),
    ts: field(item, ['ts', 'Ts'], text),
    tokensSaved: field(item, ['tokensSaved', 'TokensSaved'], number),
    recallCount: field(item, ['recallCount', 'RecallCount'], number),
    balanceAfter: field(item, ['balanceAfter', 'balanceAfterUsd', 'BalanceAfterUsd'], number),
  };
  for (const [name, names] of NUMBER_FIELDS) optional[name] = field(item, names, number);
  for (const [name, names] of TEXT_FIELDS) optional[name] = field(item, names, text);
  for (const [name, names] of FLAG_FIELDS) optional[name] = field(item, names, flag);
  optional.customerType = field(item, ['customerType', 'CustomerType'], oneOf(CUSTOMER_TYPES));
  optional.mode = field<MessageMode>(item, ['mode', 'Mode'], oneOf(MESSAGE_MODES));

  const meta = field(item, ['metaJson', 'MetaJson'], metaObject);
  if (meta !== undefined) {
    if (Array.isArray(meta.recallKeywords)) {
      optional.recallKeywords = (meta.recallKeywords as unknown[]).map((entry) => String(entry));
    }
    if (Array.isArray(meta.recallSources)) {
      optional.recallSources = meta.recallSources as RecallSource[];
    }
    if (isObject(meta.vrdData)) optional.vrdData = meta.vrdData as VrdData;
  }
  const carried: Partial<Message> = {};
  for (const [name, value] of Object.entries(optional)) {
    if (value !== undefined) Object.assign(carried, { [name]: value });
  }
  return { id, role, carried };
}

// A message of the conversation `convId` (the item's own conversation field is not read), or null
// for an item without id or with a role other than user and assistant.
export function parseRemoteMessage(item: unknown, convId: string): Message | null {
  const read = readRemoteMessage(item);
  if (read === null) return null;
  return {
    id: read.id,
    convId,
    role: read.role,
    content: '',
    ts: new Date().toISOString(),
    tokensSaved: 0,
    recallCount: 0,
    balanceAfter: null,
    ...read.carried,
  };
}

// A pulled message over the stored row with its id: the portal's values win for every field the
// item has. The portal is sent only id, role, content and time, so the answer's figures it does
// not carry back (tokens, costs, savings, proxy details) stay as stored instead of being reset.
export function mergePulledMessage(
  stored: Message | null,
  item: unknown,
  convId: string,
): Message | null {
  if (stored === null) return parseRemoteMessage(item, convId);
  const read = readRemoteMessage(item);
  return read === null ? null : { ...stored, ...read.carried, id: read.id, convId, role: read.role };
}

// --- the portal -------------------------------------------------------------------------------

// The parsed JSON of a GET on the portal, or null when there is no token, the status is not a
// success or the body is not JSON. A failed exchange rejects.
async function portalGetJson(path: string): Promise<{ value: unknown } | null> {
  const token = await getAccessToken();
  if (!token) return null;
  const reply = await httpRequest(`${getPortalOrigin()}${path}`, {
    method: 'GET',
    headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
  });
  if (reply.status < 200 || reply.status > 299) {
    console.warn(`[aiSync] GET ${path} → ${reply.status}`);
    return null;
  }
  try {
    return { value: JSON.parse(reply.body) };
  } catch {
    console.warn(`[aiSync] GET ${path} → non-JSON body`);
    return null;
  }
}

// --- cursors ----------------------------------------------------------------------------------

function readConvCursor(stored: string | null): number {
  const value = Number(stored ?? 0);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

function readMsgCursors(stored: string | null): Map<string, number> {
  const cursors = new Map<string, number>();
  if (!stored) return cursors;
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return cursors;
  }
  if (!isObject(parsed)) return cursors;
  for (const [id, value] of Object.entries(parsed)) {
    const seq = number(value);
    if (seq !== undefined) cursors.set(id, seq);
  }
  return cursors;
}

// How far one answer lets the cursor move. It moves past every item stored and every item that
// can never be stored (no id, a foreign role), but not past an item whose local write failed: that
// item is asked for again by the next pull instead of being lost.
class CursorProgress {
  private readonly passed: number[] = [];
  private readonly failed: number[] = [];

  constructor(private readonly cursor: number) {}

  pass(seq: number): void {
    this.passed.push(seq);
  }

  fail(seq: number): void {
    if (seq > this.cursor) this.failed.push(seq);
  }

  value(): number {
    const limit = this.failed.length > 0 ? Math.min(...this.failed) : Infinity;
    return Math.max(this.cursor, ...this.passed.filter((seq) => seq < limit));
  }
}

// Cursor writes read the stored value again and only ever raise it, one at a time in this window,
// so that two pulls finishing together cannot set each other's cursors back.
let cursorWrites: Promise<unknown> = Promise.resolve();

function raiseCursor(write: () => Promise<void>): Promise<void> {
  const step = cursorWrites.then(write);
  cursorWrites = step.catch(() => {});
  return step;
}

function raiseConvCursor(userId: string, seq: number): Promise<void> {
  const key = CONV_CURSOR_PREFIX + userId;
  return raiseCursor(async () => {
    if (seq > readConvCursor(await loadSetting(key))) await saveSetting(key, String(seq));
  });
}

function raiseMsgCursor(userId: string, convId: string, seq: number): Promise<void> {
  const key = MSG_CURSOR_PREFIX + userId;
  return raiseCursor(async () => {
    const cursors = readMsgCursors(await loadSetting(key));
    if (seq <= (cursors.get(convId) ?? 0)) return;
    cursors.set(convId, seq);
    await saveSetting(key, JSON.stringify(Object.fromEntries(cursors)));
  });
}

// --- pulling ----------------------------------------------------------------------------------

// The conversations changed at the portal since the last pull, stored locally, then the new
// messages of each. True when anything changed locally.
export async function pullDelta(): Promise<boolean> {
  const userId = await getSyncUserId();
  if (userId === null) return false;
  const cursor = readConvCursor(await loadSetting(CONV_CURSOR_PREFIX + userId));
  const answer = await portalGetJson(`${CONVERSATIONS_PATH}?sinceSeq=${cursor}`);
  if (answer === null) return false;

  let changed = false;
  const progress = new CursorProgress(cursor);
  const stored: string[] = [];
  for (const item of unwrapList(answer.value)) {
    const remote = parseRemoteConversation(item);
    if (remote === null) {
      progress.pass(seqOf(item));
      continue;
    }
    try {
      if (remote.deleted) {
        await deleteConversationLocal(remote.conversation.id);
      } else {
        await writeConversationLocal(remote.conversation);
        stored.push(remote.conversation.id);
      }
      changed = true;
      progress.pass(remote.seq);
    } catch (error) {
      console.warn('[aiSync] conversation upsert failed:', error);
      progress.fail(remote.seq);
    }
  }
  const next = progress.value();
  if (next > cursor) await raiseConvCursor(userId, next);

  for (const id of stored) {
    if (await pullMessages(id)) changed = true;
  }
  return changed;
}

// The conversation's messages added or changed at the portal since the last pull, stored
// locally. True when any message was stored.
export async function pullMessages(convId: string): Promise<boolean> {
  const userId = await getSyncUserId();
  if (userId === null) return false;
  const cursor = readMsgCursors(await loadSetting(MSG_CURSOR_PREFIX + userId)).get(convId) ?? 0;
  const answer = await portalGetJson(`${conversationPath(convId)}/messages?sinceSeq=${cursor}`);
  if (answer === null) return false;

  let stored = false;
  const progress = new CursorProgress(cursor);
  for (const item of unwrapList(answer.value)) {
    const seq = seqOf(item);
    const id = readRemoteMessage(item)?.id;
    if (id === undefined) {
      progress.pass(seq);
      continue;
    }
    try {
      const message = mergePulledMessage(await loadMessageLocal(id), item, convId);
      if (message === null) throw new Error('unreadable message item');
      await writeMessageLocal(message);
      stored = true;
      progress.pass(seq);
    } catch (error) {
      console.warn('[aiSync] writeMessageLocal failed:', error);
      progress.fail(seq);
    }
  }
  const next = progress.value();
  if (next > cursor) await raiseMsgCursor(userId, convId, next);
  return stored;
}
