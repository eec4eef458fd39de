// A run that dies between storing a conversation's rows and their portal writes leaves nothing
// owed behind: after the restart every stored message reaches the portal, and every write runs
// there exactly once. The portal below keeps Idempotency-Keys as the stand-in portal does.
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { SqlValue } from '../../shell/sql';
import { testConversation } from '../../test/chatRecords';
import { createTestDb, type TestDb } from '../../test/dbFixture';
import { fakeHost, type SentRequest } from '../../test/fakeHost';
import type { HttpResult } from '../../shell/http';
import { setSyncConnected } from './syncGate';
import type { Message } from '../chatTypes';
import { saveConversation, saveMessage } from './conversationHistory';
import { getDb, type DbHandle } from '../persistence/db';
import { drainOutbox } from './outbox';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

// The conversation sync's module as it arrives: at once, or held until the test lets it go, or not
// at all (a failed load). Each test starts as a new window does, with the module not loaded yet.
const arrival = vi.hoisted(() => ({
  fail: false,
  held: null as Promise<void> | null,
  load: null as (() => Promise<unknown>) | null,
}));
vi.mock('./syncGate', async (importOriginal) => {
  const gate = await importOriginal<typeof import('./syncGate')>();
  return { ...gate, loadConversationSync: () => arrival.load?.() ?? gate.loadConversationSync() };
});

const BASE = '/api/ai/conversations';

let testDb: TestDb;

// The portal: conversations with their message ids, and each key's first request and reply.
let conversations: Map<string, Set<string>>;
let keys: Map<string, { request: string; reply: HttpResult }>;
// How often each key's request really ran (replays not counted).
let runs: Map<string, number>;

function portal(req: SentRequest): HttpResult {
  const key = req.headers['Idempotency-Key'] ?? '';
  const request = `${req.method} ${req.url}\n${req.body ?? ''}`;
  const seen = keys.get(key);
  if (seen !== undefined) {
    return seen.request === request ? seen.reply : { status: 422, body: '{}', headers: {} };
  }
  const path = new URL(req.url).pathname;
  const body = JSON.parse(req.body ?? '{}') as { id?: string; messages?: { id: string }[] };
  let reply: HttpResult = { status: 404, body: '{}', headers: {} };
  if (req.method === 'POST' && path === BASE && body.id !== undefined) {
    if (!conversations.has(body.id)) conversations.set(body.id, new Set());
    reply = { status: 201, body: '{}', headers: {} };
  }
  const messages = conversations.get(/^\/api\/ai\/conversations\/([^/]+)\/messages$/.exec(path)?.[1] ?? '');
  if (req.method === 'POST' && messages !== undefined) {
    for (const m of body.messages ?? []) messages.add(m.id);
    reply = { status: 200, body: '{}', headers: {} };
  }
  runs.set(key, (runs.get(key) ?? 0) + 1);
  keys.set(key, { request, reply });
  return reply;
}

// A connection that dies at the first statement `kill` picks: that statement and every later one
// fail, as nothing more of a killed program reaches the database.
function dyingAt(inner: DbHandle, kill: (query: string, values: SqlValue[]) => boolean): DbHandle {
  let dead = false;
  const check = (query: string, values: SqlValue[] = []) => {
    dead ||= kill(query, values);
    if (dead) throw new Error('the program was killed');
  };
  return {
    execute: async (query, values) => (check(query, values), inner.execute(query, values)),
    select: async <T>(query: string, values?: SqlValue[]) => (
      check(query, values),
      inner.select<T>(query, values)
    ),
  };
}

const count = (table: string, where = '1') =>
  testDb.raw().prepare(`SELECT COUNT(*) FROM ${table} WHERE ${where}`).pluck().get() as number;

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function message(id: string): Message {
  return { id, convId: 'c1', role: 'user', content: `text ${id}`, ts: '2025-03-01T10:00:01.000Z', tokensSaved: 0, recallCount: 0 };
}

beforeEach(async () => {
  const { loadOnce } = await import('../loadOnce');
  arrival.load = loadOnce(async () => {
    await arrival.held;
    if (arrival.fail) throw new Error('the module did not arrive');
    return import('./aiSync');
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  fakeHost.reset();
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
  fakeHost.route = portal;
  conversations = new Map();
  keys = new Map();
  runs = new Map();
  testDb = createTestDb();
});

afterEach(async () => {
  arrival.fail = false;
  arrival.held = null;
  await settle();
  setSyncConnected(false);
  localStorage.clear();
  testDb.close();
  vi.restoreAllMocks();
});

const queues = (kind: string) => (query: string, values: SqlValue[]) =>
  query.includes('INTO outbox') && values.includes(kind);

test.each([
  { name: 'before the conversation’s creation is queued', kill: queues('ai-conv-create') },
  { name: 'before the message’s write is queued', kill: queues('ai-msg') },
  {
    name: 'after the message’s write is queued, before its row hears of it',
    kill: (query: string) => query.includes('UPDATE messages SET pending_push = NULL'),
  },
  {
    name: 'after the portal ran a write, before the outbox let go of it',
    kill: (query: string) => query.startsWith('DELETE FROM outbox WHERE id'),
  },
])('a run killed $name owes the portal nothing after the restart', async ({ kill }) => {
  testDb.start(undefined, (db) => dyingAt(db, kill));
  await getDb();
  testDb.setUser('alice');
  setSyncConnected(true);
  await Promise.allSettled([saveConversation(testConversation('c1')), saveMessage(message('m1'))]);
  // What the killed run still had under way fails against its dead connection.
  await vi.waitFor(() => expect(vi.mocked(console.warn)).toHaveBeenCalled());
  await settle();

  // The restart: a new connection to the same file, and the sync opens once the user is connected.
  // Without Web Locks here, the drain's lease row of the killed run is left behind; it has run out
  // (as it would two minutes on).
  setSyncConnected(false);
  testDb.start();
  testDb
    .raw()
    .prepare("UPDATE settings SET value = '2000-01-01T00:00:00.000Z dead' WHERE key = 'outbox_drain_lease'")
    .run();
  setSyncConnected(true);
  // A drain asked for during a pass is dropped; the worker's next round (here: a drain) sends it.
  await vi.waitFor(async () => {
    await drainOutbox();
    expect(count('outbox')).toBe(0);
    expect(count('messages', 'pending_push IS NOT NULL')).toBe(0);
    expect(count('conversations', 'pending_push IS NOT NULL')).toBe(0);
  });

  const stored = testDb.raw().prepare('SELECT id FROM messages').pluck().all() as string[];
  expect(stored.length + count('conversations')).toBeGreaterThan(0);
  expect([...(conversations.get('c1') ?? [])]).toEqual(stored);
  if (count('conversations') > 0) expect(conversations.has('c1')).toBe(true);
  expect([...runs.values()].every((n) => n === 1)).toBe(true);
});

test('a message stored while the sync is closed owes the portal nothing', async () => {
  await testDb.open();
  testDb.setUser('alice');
  await saveConversation(testConversation('c1'));
  await saveMessage(message('m1'));
  setSyncConnected(true);
  await settle();
  await settle();
  expect(fakeHost.requests).toEqual([]);
  expect(count('outbox')).toBe(0);
});

test('a message stored before the sync has arrived is queued once it is there', async () => {
  let arrive = () => {};
  arrival.held = new Promise<void>((resolve) => (arrive = resolve));
  await testDb.open();
  testDb.setUser('alice');
  setSyncConnected(true);
  await saveConversation(testConversation('c1'));
  await saveMessage(message('m1'));
  // Stored at once, owing its write; nothing is queued while the sync is on its way.
  expect(count('messages', 'pending_push IS NOT NULL')).toBe(1);
  expect(count('outbox')).toBe(0);

  arrive();
  await vi.waitFor(async () => {
    await drainOutbox();
    expect(count('outbox')).toBe(0);
    expect(count('messages', 'pending_push IS NOT NULL')).toBe(0);
  });
  expect([...(conversations.get('c1') ?? [])]).toEqual(['m1']);
});

test('a sync that failed to arrive is reported, the row keeps its write, and the next use loads it', async () => {
  arrival.fail = true;
  await testDb.open();
  testDb.setUser('alice');
  setSyncConnected(true);
  await saveConversation(testConversation('c1'));
  await saveMessage(message('m1'));
  await vi.waitFor(() =>
    expect(vi.mocked(console.warn)).toHaveBeenCalledWith(
      '[aiSync] the conversation sync failed to load:',
      expect.objectContaining({ message: 'the module did not arrive' }),
    ),
  );
  expect(count('messages', 'pending_push IS NOT NULL')).toBe(1);
  expect(count('outbox')).toBe(0);

  // The next write loads the sync; what the rows before it owe is queued first, in their order.
  arrival.fail = false;
  await saveMessage(message('m2'));
  await vi.waitFor(async () => {
    await drainOutbox();
    expect(count('outbox')).toBe(0);
    expect(count('messages', 'pending_push IS NOT NULL')).toBe(0);
    expect(count('conversations', 'pending_push IS NOT NULL')).toBe(0);
  });
  expect([...(conversations.get('c1') ?? [])].sort()).toEqual(['m1', 'm2']);
});
