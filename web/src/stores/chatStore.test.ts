import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { DbHandle } from '../lib/persistence/db';
import type { Conversation, Message } from '../lib/chatTypes';
import { setSyncConnected } from '../lib/sync/syncGate';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { testConversation as conversation } from '../test/chatRecords';
import { failOnce, openUserDb, type TestDb } from '../test/dbFixture';
import { fakeHost, jsonAnswer, type SentRequest } from '../test/fakeHost';
import { contentGrowth, initialChatState, stripQuarnTags, useChatStore } from './chatStore';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

describe('stripQuarnTags', () => {
  test.each([
    {
      name: 'a leading CTX line and an indented RECALL line go; the gap closes to one blank line',
      input: '[CTX] budget=3\nFirst part.\n\n \t[RECALL] turn 4: the blue car\n\nSecond part.',
      output: 'First part.\n\nSecond part.',
    },
    {
      name: 'every marker word at the start of a line',
      input: '[FACTS] a\n[ROUTE] b\n[CACHE] c\n[MEMORY] d\nAnswer',
      output: 'Answer',
    },
    {
      name: 'a marker after other text stays',
      input: 'See [CTX] here and [RECALL] there.',
      output: 'See [CTX] here and [RECALL] there.',
    },
    { name: 'a lower-case marker is text', input: '[ctx] kept\nAnswer', output: '[ctx] kept\nAnswer' },
    { name: 'an unknown word is text', input: '[CONTEXT] kept', output: '[CONTEXT] kept' },
    { name: 'a marker line last, without a break', input: 'Answer\n[ROUTE] gpt', output: 'Answer' },
    { name: 'Windows line breaks', input: '[CTX] x\r\nA\r\n\r\n\r\nB', output: 'A\n\nB' },
    { name: 'runs of breaks without markers', input: '  A\n\n\n\n\nB  ', output: 'A\n\nB' },
    { name: 'two breaks stay two', input: 'A\n\nB', output: 'A\n\nB' },
  ])('$name', ({ input, output }) => {
    expect(stripQuarnTags(input)).toBe(output);
  });
});

// --- the store over the real database ----------------------------------------------------------

let testDb: TestDb;
const chat = () => useChatStore.getState();

// The store's writes and the pull are started without being awaited; let them run out.
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function message(id: string, convId: string, fields: Partial<Message> = {}): Message {
  return {
    id,
    convId,
    role: 'user',
    content: `text ${id}`,
    ts: `2025-03-01T10:00:0${id.slice(-1)}.000Z`,
    tokensSaved: 0,
    recallCount: 0,
    ...fields,
  };
}

function storedRows(table: string, where = '1'): Record<string, unknown>[] {
  return testDb.raw().prepare(`SELECT * FROM ${table} WHERE ${where} ORDER BY id`).all() as Record<
    string,
    unknown
  >[];
}

// Writes rows straight into the database, as another window or the portal pull would.
function seed(conversations: Conversation[], messages: Message[]): void {
  const raw = testDb.raw();
  for (const c of conversations) {
    raw
      .prepare(
        `INSERT INTO conversations (id, title, created_at, updated_at, auto_titled, user_id)
         VALUES (?, ?, ?, ?, 1, 'alice')`,
      )
      .run(c.id, c.title, c.createdAt, c.updatedAt);
  }
  for (const m of messages) {
    raw
      .prepare(
        `INSERT INTO messages (id, conv_id, role, content, ts, tokens_saved, recall_count, user_id)
         VALUES (?, ?, ?, ?, ?, ?, 0, 'alice')`,
      )
      .run(m.id, m.convId, m.role, m.content, m.ts, m.tokensSaved ?? 0);
  }
}

// A handle whose statements containing `fragment` wait until `release` is called.
function heldAt(inner: DbHandle, fragment: string): { handle: DbHandle; release(): void } {
  let open: () => void = () => {};
  const gate = new Promise<void>((resolve) => (open = resolve));
  const hold = async (query: string) => {
    if (query.includes(fragment)) await gate;
  };
  return {
    handle: {
      execute: async (query, values) => (await hold(query), inner.execute(query, values)),
      select: async <T>(query: string, values?: Parameters<DbHandle['select']>[1]) => (
        await hold(query),
        inner.select<T>(query, values)
      ),
    },
    release: () => open(),
  };
}

// A handle that records every statement it is given.
function recording(inner: DbHandle, log: string[]): DbHandle {
  return {
    execute: (query, values) => (log.push(query), inner.execute(query, values)),
    select: <T>(query: string, values?: Parameters<DbHandle['select']>[1]) => (
      log.push(query),
      inner.select<T>(query, values)
    ),
  };
}

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  testDb = await openUserDb();
  // Opening a fresh database warns about indexes its migrations add later.
  warn.mockClear();
  useChatStore.setState(initialChatState());
  fakeHost.reset();
});

afterEach(async () => {
  await settle();
  setSyncConnected(false);
  localStorage.clear();
  testDb.close();
  vi.restoreAllMocks();
});

describe('loading', () => {
  test('loadFromDb reads the conversations newest first and the saved-token total', async () => {
    seed(
      [
        conversation('old', { updatedAt: '2025-01-01T00:00:00.000Z' }),
        conversation('new', { updatedAt: '2025-02-01T00:00:00.000Z' }),
      ],
      [message('m1', 'old', { tokensSaved: 40 }), message('m2', 'new', { tokensSaved: 2 })],
    );
    await chat().loadFromDb();
    expect(chat().conversations.map((c) => c.id)).toEqual(['new', 'old']);
    expect(chat().totalTokensSaved).toBe(42);
  });

  test.each(['FROM conversations', 'SELECT tokens_saved, cost_saved'])(
    'a failed read (%s) warns and changes nothing',
    async (fragment) => {
      seed([conversation('c1')], [message('m1', 'c1', { tokensSaved: 5 })]);
      testDb.start({}, (db) => failOnce(db, fragment, 'database is locked'));
      useChatStore.setState({ conversations: [conversation('mem')], totalTokensSaved: 7 });
      await chat().loadFromDb();
      expect(chat().conversations.map((c) => c.id)).toEqual(['mem']);
      expect(chat().totalTokensSaved).toBe(7);
      expect(warn).toHaveBeenCalledWith(
        'Failed to load from DB, using in-memory:',
        'database is locked',
      );
    },
  );

  test('opening a conversation shows its messages, engine markers stripped from answers', async () => {
    seed(
      [conversation('c1')],
      [
        message('m1', 'c1', { content: '[CTX] typed by the user' }),
        message('m2', 'c1', { role: 'assistant', content: '[CTX] x\nThe answer' }),
      ],
    );
    chat().setActiveConversation('c1');
    await settle();
    expect(chat().messages.map((m) => m.content)).toEqual([
      '[CTX] typed by the user',
      'The answer',
    ]);
  });

  test('opening with skipLoad empties the list and reads nothing', async () => {
    const log: string[] = [];
    testDb.start({}, (db) => recording(db, log));
    useChatStore.setState({ activeConversationId: 'c1', messages: [message('m1', 'c1')] });
    chat().setActiveConversation('c2', { skipLoad: true });
    await settle();
    expect(chat()).toMatchObject({ activeConversationId: 'c2', messages: [] });
    expect(log).toEqual([]);
  });

  test('a failed load leaves no other conversation’s messages under the one opened', async () => {
    seed([conversation('c1'), conversation('c2')], [message('m1', 'c1')]);
    chat().setActiveConversation('c1');
    await settle();
    testDb.start({}, (db) => failOnce(db, 'FROM messages', 'disk I/O error'));
    chat().setActiveConversation('c2');
    await settle();
    expect(chat()).toMatchObject({ activeConversationId: 'c2', messages: [] });
    expect(warn).toHaveBeenCalledWith('Failed to load messages:', 'disk I/O error');
  });


  test.each<{ name: string; leave: () => void; active: string | null }>([
    {
      name: 'another conversation is opened',
      leave: () => chat().setActiveConversation('c2', { skipLoad: true }),
      active: 'c2',
    },
    { name: 'the open conversation is deleted', leave: () => chat().deleteConversation('c1'), active: null },
  ])('a load that arrives after $name is dropped', async ({ leave, active }) => {
    seed([conversation('c1'), conversation('c2')], [message('m1', 'c1')]);
    let release = () => {};
    testDb.start({}, (db) => {
      const held = heldAt(db, 'FROM messages');
      release = held.release;
      return held.handle;
    });
    chat().setActiveConversation('c1');
    await settle();
    leave();
    release();
    await settle();
    expect(chat()).toMatchObject({ activeConversationId: active, messages: [] });
  });
});

describe('portal pull on opening', () => {
  // Signed in and connected: the pull asks the portal for the conversation's new messages.
  beforeEach(() => {
    fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null));
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
    setSyncConnected(true);
  });

  const isPullOf = (req: SentRequest, id: string) =>
    req.method === 'GET' && req.url.endsWith(`/api/ai/conversations/${id}/messages?sinceSeq=0`);
  const fromPortal = jsonAnswer(200, [
    { id: 'm2', role: 'assistant', content: 'from the portal\n[MEMORY] 3', ts: '2025-03-01T10:00:02.000Z', seq: 1 },
  ]);

  test('messages the pull stored are shown while the conversation is open', async () => {
    seed([conversation('c1')], [message('m1', 'c1')]);
    fakeHost.route = (req) => (isPullOf(req, 'c1') ? fromPortal : jsonAnswer(404, {}));
    chat().setActiveConversation('c1');
    await vi.waitFor(() =>
      expect(chat().messages.map((m) => m.content)).toEqual(['text m1', 'from the portal']),
    );
  });

  test('a pull that ends after the user left the conversation changes nothing', async () => {
    seed([conversation('c1'), conversation('c2')], [message('m1', 'c1')]);
    let answer: () => void = () => {};
    const held = new Promise<void>((resolve) => (answer = resolve));
    fakeHost.route = async (req) => (isPullOf(req, 'c1') ? (await held, fromPortal) : jsonAnswer(404, {}));
    chat().setActiveConversation('c1');
    await vi.waitFor(() => expect(fakeHost.requests.some((r) => isPullOf(r, 'c1'))).toBe(true));
    chat().setActiveConversation('c2', { skipLoad: true });
    answer();
    await vi.waitFor(() => expect(storedRows('messages', "id = 'm2'")).toHaveLength(1));
    await settle();
    expect(chat().messages).toEqual([]);
  });

  test('a failed pull is logged and the loaded messages stay', async () => {
    seed([conversation('c1')], [message('m1', 'c1')]);
    fakeHost.route = () => {
      throw 'Request failed: connection refused';
    };
    chat().setActiveConversation('c1');
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[chatStore] aiSync.pullMessages failed:', expect.anything()),
    );
    expect(chat().messages.map((m) => m.id)).toEqual(['m1']);
  });
});

describe('writing', () => {
  test('a new conversation and its messages, added in one moment, are all stored', async () => {
    chat().addConversation(conversation('c1'));
    chat().setActiveConversation('c1', { skipLoad: true });
    chat().addMessage(message('m1', 'c1'));
    chat().addMessage(message('m2', 'c1', { role: 'assistant', content: '' }));
    expect(chat().messages.map((m) => m.id)).toEqual(['m1', 'm2']);
    await settle();
    expect(storedRows('conversations').map((r) => r.id)).toEqual(['c1']);
    expect(storedRows('messages').map((r) => r.id)).toEqual(['m1', 'm2']);
  });

  test('new conversations go first in the list', () => {
    chat().addConversation(conversation('a'));
    chat().addConversation(conversation('b'));
    expect(chat().conversations.map((c) => c.id)).toEqual(['b', 'a']);
  });

  test('a message of a conversation that is not open is stored but not listed', async () => {
    seed([conversation('c1'), conversation('c2')], []);
    useChatStore.setState({ activeConversationId: 'c1' });
    chat().addMessage(message('m1', 'c2'));
    await settle();
    expect(chat().messages).toEqual([]);
    expect(storedRows('messages').map((r) => r.conv_id)).toEqual(['c2']);
  });

  test('a degraded answer reads back degraded, without its degraded reason', async () => {
    chat().addConversation(conversation('c1'));
    chat().setActiveConversation('c1', { skipLoad: true });
    chat().addMessage(
      message('m1', 'c1', { role: 'assistant', mode: 'degraded', billingDegradedReason: 'ledger' }),
    );
    await settle();
    chat().setActiveConversation(null);
    chat().setActiveConversation('c1');
    await settle();
    expect(chat().messages[0]?.mode).toBe('degraded');
    expect(chat().messages[0]).not.toHaveProperty('billingDegradedReason');
  });

  test.each<{ name: string; act: () => void; title: string; autoTitled: boolean; column: number }>([
    { name: 'rename', act: () => chat().renameConversation('c1', 'Mine'), title: 'Mine', autoTitled: false, column: 0 },
    { name: 'automatic title', act: () => chat().setAutoTitle('c1', 'Auto'), title: 'Auto', autoTitled: true, column: 1 },
  ])('$name changes the list and the row', async ({ act, title, autoTitled, column }) => {
    seed([conversation('c1')], []);
    testDb.raw().prepare('UPDATE conversations SET auto_titled = 0').run();
    await chat().loadFromDb();
    act();
    expect(chat().conversations[0]).toMatchObject({ title, autoTitled });
    await settle();
    expect(storedRows('conversations')[0]).toMatchObject({ title, auto_titled: column });
  });

  test.each<{ name: string; deleted: string; active: string | null; listed: string[] }>([
    { name: 'the open conversation', deleted: 'c1', active: null, listed: [] },
    { name: 'another conversation', deleted: 'c2', active: 'c1', listed: ['m1'] },
  ])('deleting $name', async ({ deleted, active, listed }) => {
    seed(
      [conversation('c1'), conversation('c2')],
      [message('m1', 'c1', { tokensSaved: 10 }), message('m2', 'c2', { tokensSaved: 5 })],
    );
    await chat().loadFromDb();
    chat().setActiveConversation('c1');
    await settle();
    chat().deleteConversation(deleted);
    expect(chat().activeConversationId).toBe(active);
    expect(chat().messages.map((m) => m.id)).toEqual(listed);
    expect(chat().conversations.map((c) => c.id)).not.toContain(deleted);
    await settle();
    expect(storedRows('conversations').map((r) => r.id)).not.toContain(deleted);
    expect(chat().totalTokensSaved).toBe(deleted === 'c1' ? 5 : 10);
  });

  test('a failed write is logged and the in-memory change stays', async () => {
    testDb.start({}, (db) => failOnce(db, 'INSERT OR REPLACE INTO conversations', 'disk full'));
    testDb.setUser('alice');
    chat().addConversation(conversation('c1'));
    await settle();
    expect(chat().conversations.map((c) => c.id)).toEqual(['c1']);
    expect(storedRows('conversations')).toEqual([]);
    expect(warn).toHaveBeenCalledWith('[chatStore] saveConversation failed:', 'disk full');
  });

  test('without a signed-in user the store works in memory alone', async () => {
    testDb.raw().prepare("DELETE FROM settings WHERE key = 'USER_ID'").run();
    chat().addConversation(conversation('c1'));
    chat().setActiveConversation('c1', { skipLoad: true });
    chat().addMessage(message('m1', 'c1'));
    await settle();
    expect(chat().messages.map((m) => m.id)).toEqual(['m1']);
    expect(storedRows('conversations')).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('in memory', () => {
  test.each<{ given: number | null | undefined; total: number }>([
    { given: 25, total: 125 },
    { given: 0, total: 100 },
    { given: -5, total: 100 },
    { given: undefined, total: 100 },
    { given: null, total: 100 },
    { given: Number.NaN, total: 100 },
  ])('addTokensSaved($given)', ({ given, total }) => {
    useChatStore.setState({ totalTokensSaved: 100 });
    chat().addTokensSaved(given);
    expect(chat().totalTokensSaved).toBe(total);
  });

  test('streamed text and header fields reach the message, not the database', async () => {
    chat().addConversation(conversation('c1'));
    chat().setActiveConversation('c1', { skipLoad: true });
    chat().addMessage(message('m1', 'c1', { role: 'assistant', content: '' }));
    await settle();
    chat().updateMessageContent('m1', 'Hel');
    chat().updateMessageContent('m1', 'lo');
    chat().updateMessage('m1', { tokensSaved: 12, mode: 'passive' });
    expect(chat().messages[0]).toMatchObject({
      content: 'Hello',
      tokensSaved: 12,
      mode: 'passive',
    });
    expect(storedRows('messages')[0]).toMatchObject({ content: '', tokens_saved: 0 });
  });

  test('what was appended is handed to a reader at any earlier point, until the content is set otherwise', () => {
    useChatStore.setState({ activeConversationId: 'c1', messages: [message('m1', 'c1', { role: 'assistant', content: 'Intro' })] });
    for (const piece of [' one', ' two', ' three']) chat().updateMessageContent('m1', piece);
    const growthOf = () => contentGrowth(chat().messages[0]!);
    const growth = growthOf();
    expect(growth?.content).toBe(chat().messages[0]?.content);
    expect(growth?.base).toBe('Intro');
    expect([5, 9, 13, 19, 7].map((length) => growth?.since(length))).toEqual([' one two three', ' two three', ' three', '', null]);
    // Replaced (an error text): the next append starts a growth of its own.
    chat().updateMessage('m1', { content: 'Connection lost.' });
    expect(growthOf()).toBeUndefined();
    chat().updateMessageContent('m1', ' Again');
    expect(growthOf()?.base).toBe('Connection lost.');
    expect(growthOf()?.since(16)).toBe(' Again');
    // Other fields change: the growth stays with the record that holds its content.
    chat().updateMessage('m1', { tokensSaved: 3 });
    expect(growthOf()?.since(16)).toBe(' Again');
    // A record put in from elsewhere (a reload) has none.
    const reloaded = { ...chat().messages[0]! };
    expect(contentGrowth(reloaded)).toBeUndefined();
    // Another conversation's messages: nothing of this one is kept.
    const last = chat().messages[0]!;
    chat().setActiveConversation('c2', { skipLoad: true });
    expect(contentGrowth(last)).toBeUndefined();
  });

  test('resetForLogout empties the chat and keeps the model, budget and seed prompt', () => {
    useChatStore.setState({
      conversations: [conversation('c1')],
      activeConversationId: 'c1',
      messages: [message('m1', 'c1')],
      totalTokensSaved: 9,
      memoryPoints: [{ turn: 2, memory: 2048 }],
      isLoading: true,
      selectedModelId: 'claude-3-haiku',
      budgetLevel: 5,
      pendingSeedPrompt: { text: 'hello', autoSend: true },
    });
    chat().resetForLogout();
    expect(chat()).toMatchObject({
      ...initialChatState(),
      selectedModelId: 'claude-3-haiku',
      budgetLevel: 5,
      pendingSeedPrompt: { text: 'hello', autoSend: true },
    });
  });
});
