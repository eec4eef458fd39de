import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { testConversation } from '../../test/chatRecords';
import { consoleLines, silenceConsole } from '../../test/console';
import { failOnce, openUserDb, type TestDb } from '../../test/dbFixture';
import type { SqlValue } from '../../shell/sql';
import { fakeHost, type SentRequest } from '../../test/fakeHost';
import {
  parseRemoteMessage,
  pullDelta,
  pullMessages,
  syncConversationTitle,
  syncCreateConversation,
  syncDeleteConversation,
  syncMessage,
} from './aiSync';
import { setSyncConnected } from './syncGate';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';
import type { Message } from '../chatTypes';
import type { DbHandle } from '../persistence/db';
import { loadConversations, writeConversationLocal } from '../persistence/conversations';
import { loadMessages, writeMessageLocal } from '../persistence/messages';
import { drainOutbox } from './outbox';
import { getPortalOrigin } from '../portalAddress';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

const TOKEN = 'tvqat_secret-access-token';
const NOW = '2025-03-01T12:00:00.000Z';
const BASE = '/api/ai/conversations';

let testDb: TestDb;
let token: string | null;
// The portal's answers to GETs, by path and query; anything else answers 404.
let answers: Map<string, { status: number; body: string }>;

const gets = () => fakeHost.requests.filter((r) => r.method === 'GET').map((r) => pathOf(r));
const pathOf = (r: SentRequest) => r.url.slice(getPortalOrigin().length);

function answer(path: string, body: unknown, status = 200): void {
  answers.set(path, { status, body: typeof body === 'string' ? body : JSON.stringify(body) });
}

const setting = (key: string) =>
  (testDb.raw().prepare('SELECT value FROM settings WHERE key = ?').pluck().get(key) as
    string | undefined) ?? null;
const setSetting = (key: string, value: string) =>
  testDb
    .raw()
    .prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)')
    .run(key, value);
const outboxRows = () =>
  testDb
    .raw()
    .prepare('SELECT kind, method, endpoint, body, dedupe_key FROM outbox ORDER BY rowid')
    .all();

// A handle whose first write of the conversation `id` fails, as a full disk or a long lock would.
function failingWriteOf(inner: DbHandle, id: string): DbHandle {
  let failed = false;
  return {
    execute: (query, values) => {
      if (!failed && query.includes('INTO conversations') && values?.[0] === id) {
        failed = true;
        return Promise.reject('disk I/O error');
      }
      return inner.execute(query, values);
    },
    select: <T>(query: string, values?: SqlValue[]) => inner.select<T>(query, values),
  };
}

function localMessage(id: string, convId: string, fields: Partial<Message> = {}): Message {
  return {
    id,
    convId,
    role: 'user',
    content: `text ${id}`,
    ts: NOW,
    tokensSaved: 0,
    recallCount: 0,
    ...fields,
  };
}

beforeEach(async () => {
  silenceConsole('warn', 'debug');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
  setSyncConnected(true);
  token = TOKEN;
  answers = new Map();
  fakeHost.reset();
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? token : null));
  fakeHost.route = (req) => {
    if (req.method !== 'GET') return { status: 200, body: '{}', headers: {} };
    const found = answers.get(pathOf(req));
    return { status: found?.status ?? 404, body: found?.body ?? '', headers: {} };
  };
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
  testDb = await openUserDb('alice');
});

afterEach(() => {
  const lines = consoleLines('warn', 'debug');
  testDb.close();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const line of lines) expect(line).not.toContain('secret');
});

describe('the gate', () => {
  test.each<{ what: string; connected: boolean; user: string; token: string | null }>([
    { what: 'not connected, though signed in', connected: false, user: 'alice', token: TOKEN },
    { what: 'connected without a user id', connected: true, user: '', token: TOKEN },
    { what: 'connected without a token (pulls only)', connected: true, user: 'alice', token: null },
  ])('$what: nothing is pulled', async ({ connected, user, token: t }) => {
    setSyncConnected(connected);
    testDb.setUser(user);
    token = t;
    answer(`${BASE}?sinceSeq=0`, [{ id: 'c1', seq: 1 }]);
    answer(`${BASE}/c1/messages?sinceSeq=0`, [{ id: 'm1', role: 'user', seq: 2 }]);
    expect(await pullDelta()).toBe(false);
    expect(await pullMessages('c1')).toBe(false);
    expect(gets()).toEqual([]);
  });

  test.each<{ what: string; connected: boolean; user: string }>([
    { what: 'not connected, though signed in', connected: false, user: 'alice' },
    { what: 'connected without a user id', connected: true, user: '' },
  ])('$what: nothing is queued', async ({ connected, user }) => {
    setSyncConnected(connected);
    testDb.setUser(user);
    await syncCreateConversation(testConversation('c1'));
    await syncMessage(localMessage('m1', 'c1'));
    expect(outboxRows()).toEqual([]);
    expect(fakeHost.requests).toEqual([]);
  });
});

describe('pushing', () => {
  test('each change becomes its queued portal write', async () => {
    // Held in the queue, so the rows can be read as queued.
    fakeHost.route = () => ({ status: 503, body: '', headers: {} });
    await syncCreateConversation(testConversation('c/1', { title: 'Plans' }));
    await syncConversationTitle('c/1', 'Old', true);
    await syncConversationTitle('c/1', 'Renamed', false);
    await syncMessage(localMessage('m1', 'c/1', { content: 'Hello', modelUsed: 'gpt-4o-mini' }));
    await syncDeleteConversation('c/1');
    expect(outboxRows()).toEqual([
      {
        kind: 'ai-conv-create',
        method: 'POST',
        endpoint: BASE,
        body: '{"id":"c/1","title":"Plans"}',
        dedupe_key: null,
      },
      {
        kind: 'ai-conv-title',
        method: 'PATCH',
        endpoint: `${BASE}/c%2F1`,
        body: '{"title":"Renamed","autoTitled":false}',
        dedupe_key: 'c/1',
      },
      {
        kind: 'ai-msg',
        method: 'POST',
        endpoint: `${BASE}/c%2F1/messages`,
        body: JSON.stringify({ messages: [{ id: 'm1', role: 'user', content: 'Hello', ts: NOW }] }),
        dedupe_key: null,
      },
      {
        kind: 'ai-conv-delete',
        method: 'DELETE',
        endpoint: `${BASE}/c%2F1`,
        body: null,
        dedupe_key: 'c/1',
      },
    ]);
  });

  test('pushes asked for together reach the portal in that order', async () => {
    const pushes = [
      syncCreateConversation(testConversation('c1')),
      syncConversationTitle('c1', 'Renamed', false),
      syncMessage(localMessage('m1', 'c1')),
      syncMessage(localMessage('m2', 'c1')),
    ];
    await Promise.all(pushes);
    // What the first drain did not list, a later one sends.
    await vi.waitFor(async () => {
      await drainOutbox();
      expect(outboxRows()).toEqual([]);
    });
    expect(fakeHost.requests.map((r) => `${r.method} ${pathOf(r)}`)).toEqual([
      `POST ${BASE}`,
      `PATCH ${BASE}/c1`,
      `POST ${BASE}/c1/messages`,
      `POST ${BASE}/c1/messages`,
    ]);
  });

  test('a failure to queue is logged, not passed on', async () => {
    testDb.start({}, (db) => failOnce(db, 'INTO outbox', 'database is locked'));
    await expect(syncCreateConversation(testConversation('c1'))).resolves.toBeUndefined();
    expect(consoleLines('warn')).toContain('[aiSync] enqueue failed: database is locked');
  });
});

describe('pullDelta', () => {
  test('a list under items and the bare list give the same result', async () => {
    const items = [
      {
        Id: 'c1',
        Title: 'First',
        CreatedAtUtc: '2025-02-01T00:00:00.000Z',
        UpdatedAtUtc: '2025-02-02T00:00:00.000Z',
        AutoTitled: false,
        Seq: 3,
      },
      { id: 'c2', seq: 5 },
    ];
    const results = [];
    for (const body of [{ items }, items]) {
      testDb
        .raw()
        .exec("DELETE FROM conversations; DELETE FROM settings WHERE key LIKE 'ai_sync_%'");
      answers.clear();
      answer(`${BASE}?sinceSeq=0`, body);
      results.push([
        await pullDelta(),
        await loadConversations(),
        setting('ai_sync_conv_seq:alice'),
      ]);
    }
    expect(results[0]).toEqual([
      true,
      [
        {
          id: 'c1',
          title: 'First',
          createdAt: '2025-02-01T00:00:00.000Z',
          updatedAt: '2025-02-02T00:00:00.000Z',
          autoTitled: false,
        },
        {
          id: 'c2',
          title: '',
          createdAt: '1970-01-01T00:00:00.000Z',
          updatedAt: '1970-01-01T00:00:00.000Z',
          autoTitled: true,
        },
      ],
      '5',
    ]);
    expect(results[1]).toEqual(results[0]);
  });

  test.each<{ what: string; body: unknown; status?: number; warning?: string }>([
    { what: 'an object whose data is a number', body: { data: 5, items: 'no' } },
    {
      what: 'an error status',
      body: { items: [{ id: 'c1', seq: 20 }] },
      status: 503,
      warning: `[aiSync] GET ${BASE}?sinceSeq=12 → 503`,
    },
    {
      what: 'a body that is not JSON',
      body: '<html>',
      warning: `[aiSync] GET ${BASE}?sinceSeq=12 → non-JSON body`,
    },
  ])('$what changes nothing and keeps the cursor', async ({ body, status, warning }) => {
    setSetting('ai_sync_conv_seq:alice', '12');
    answer(`${BASE}?sinceSeq=12`, body, status);
    expect(await pullDelta()).toBe(false);
    expect(await loadConversations()).toEqual([]);
    expect(setting('ai_sync_conv_seq:alice')).toBe('12');
    if (warning) expect(consoleLines('warn')).toContain(warning);
  });

  test.each<{
    what: string;
    stored: string | null;
    asked: string;
    items: unknown[];
    after: string | null;
  }>([
    {
      what: 'Seq 17 after 12 moves it to 17',
      stored: '12',
      asked: '12',
      items: [{ id: 'c', Seq: 17 }],
      after: '17',
    },
    {
      what: 'items without seq leave it',
      stored: '12',
      asked: '12',
      items: [{ id: 'c' }],
      after: '12',
    },
    {
      what: 'a skipped item still moves it',
      stored: '12',
      asked: '12',
      items: [{ title: 'no id', seq: 30 }],
      after: '30',
    },
    {
      what: 'an unreadable cursor counts as 0',
      stored: 'twelve',
      asked: '0',
      items: [{ id: 'c', seq: 2 }],
      after: '2',
    },
    { what: 'no cursor yet counts as 0', stored: null, asked: '0', items: [], after: null },
  ])('the cursor: $what', async ({ stored, asked, items, after }) => {
    if (stored !== null) setSetting('ai_sync_conv_seq:alice', stored);
    answer(`${BASE}?sinceSeq=${asked}`, { items });
    await pullDelta();
    expect(gets()[0]).toBe(`${BASE}?sinceSeq=${asked}`);
    expect(setting('ai_sync_conv_seq:alice')).toBe(after ?? stored);
  });

  test('each user has a cursor of their own', async () => {
    setSetting('ai_sync_conv_seq:alice', '40');
    testDb.setUser('bob');
    answer(`${BASE}?sinceSeq=0`, { items: [{ id: 'b1', seq: 3 }] });
    await pullDelta();
    expect([setting('ai_sync_conv_seq:alice'), setting('ai_sync_conv_seq:bob')]).toEqual([
      '40',
      '3',
    ]);
  });

  test('the portal wins: a pulled conversation replaces the local row, then its messages are pulled', async () => {
    await writeConversationLocal(testConversation('c1', { title: 'Mine', autoTitled: false }));
    await writeConversationLocal(testConversation('local-only'));
    answer(`${BASE}?sinceSeq=0`, {
      items: [{ id: 'c1', title: 'Theirs', autoTitled: true, seq: 4 }],
    });
    answer(`${BASE}/c1/messages?sinceSeq=0`, {
      items: [{ id: 'm1', role: 'assistant', content: 'Hi', ts: NOW, seq: 5 }],
    });
    expect(await pullDelta()).toBe(true);
    const conversations = await loadConversations();
    expect(conversations.map((c) => [c.id, c.title, c.autoTitled])).toEqual(
      expect.arrayContaining([
        ['c1', 'Theirs', true],
        ['local-only', 'Title local-only', true],
      ]),
    );
    expect((await loadMessages('c1')).map((m) => m.content)).toEqual(['Hi']);
    expect(gets()).toEqual([`${BASE}?sinceSeq=0`, `${BASE}/c1/messages?sinceSeq=0`]);
  });

  test('a deleted conversation is removed with its messages, and no messages are pulled for it', async () => {
    await writeConversationLocal(testConversation('c1'));
    await writeMessageLocal(localMessage('m1', 'c1'));
    answer(`${BASE}?sinceSeq=0`, { items: [{ Id: 'c1', IsDeleted: true, Seq: 9 }] });
    expect(await pullDelta()).toBe(true);
    expect(await loadConversations()).toEqual([]);
    expect(testDb.raw().prepare('SELECT COUNT(*) FROM messages').pluck().get()).toBe(0);
    expect(gets()).toEqual([`${BASE}?sinceSeq=0`]);
  });

  test('the cursor stops before an item whose local write failed, so the next pull brings it again', async () => {
    testDb.start({}, (db) => failingWriteOf(db, 'c2'));
    answer(`${BASE}?sinceSeq=0`, {
      items: [
        { id: 'c1', seq: 13 },
        { id: 'c2', seq: 14 },
        { id: 'c3', seq: 15 },
      ],
    });
    await pullDelta();
    expect(consoleLines('warn')).toContain('[aiSync] conversation upsert failed: disk I/O error');
    expect((await loadConversations()).map((c) => c.id).sort()).toEqual(['c1', 'c3']);
    expect(setting('ai_sync_conv_seq:alice')).toBe('13');

    answer(`${BASE}?sinceSeq=13`, {
      items: [
        { id: 'c2', seq: 14 },
        { id: 'c3', seq: 15 },
      ],
    });
    await pullDelta();
    expect((await loadConversations()).map((c) => c.id).sort()).toEqual(['c1', 'c2', 'c3']);
    expect(setting('ai_sync_conv_seq:alice')).toBe('15');
  });

  test('a failed exchange rejects the pull', async () => {
    fakeHost.route = () => {
      throw 'Request failed: connection refused';
    };
    await expect(pullDelta()).rejects.toBe('Request failed: connection refused');
  });
});

describe('pullMessages', () => {
  beforeEach(async () => {
    await writeConversationLocal(testConversation('c1'));
  });

  test('stores the messages, skips foreign roles, and keeps one cursor per conversation', async () => {
    setSetting('ai_sync_msg_seq:alice', JSON.stringify({ other: 7, c1: 2 }));
    answer(`${BASE}/c1/messages?sinceSeq=2`, [
      { id: 'm1', role: 'user', content: 'Question', ts: '2025-03-01T11:00:00.000Z', seq: 3 },
      { id: 'sys', role: 'system', content: 'You are…', seq: 6 },
      { id: 'm2', Role: 'assistant', Content: 'Answer', Seq: 4 },
    ]);
    expect(await pullMessages('c1')).toBe(true);
    expect((await loadMessages('c1')).map((m) => [m.id, m.role, m.content, m.ts])).toEqual([
      ['m1', 'user', 'Question', '2025-03-01T11:00:00.000Z'],
      // Without ts: the time of the pull.
      ['m2', 'assistant', 'Answer', NOW],
    ]);
    expect(JSON.parse(setting('ai_sync_msg_seq:alice') ?? '')).toEqual({ other: 7, c1: 6 });
  });

  test.each([
    ['not JSON', '{oops'],
    ['not an object', '[1,2]'],
  ])('a cursor record that is %s counts as empty', async (_what, stored) => {
    setSetting('ai_sync_msg_seq:alice', stored);
    answer(`${BASE}/c1/messages?sinceSeq=0`, [{ id: 'm1', role: 'user', seq: 1 }]);
    expect(await pullMessages('c1')).toBe(true);
    expect(setting('ai_sync_msg_seq:alice')).toBe('{"c1":1}');
  });

  test('a message that cannot be stored holds the cursor back', async () => {
    // No local conversation "gone": the row's owner reference fails.
    answer(`${BASE}/gone/messages?sinceSeq=0`, [
      { id: 'm1', role: 'user', content: 'lost?', seq: 8 },
    ]);
    expect(await pullMessages('gone')).toBe(false);
    expect(consoleLines('warn')).toContainEqual(
      expect.stringContaining('[aiSync] writeMessageLocal failed:'),
    );
    expect(setting('ai_sync_msg_seq:alice')).toBeNull();
  });

  // The portal keeps id, role, content and time of what was pushed; pulling an answer back (at the
  // next opening of its conversation) must not reset the figures stored with it.
  test('a pulled message keeps the stored figures the portal does not carry, and takes what it does', async () => {
    const figures: Partial<Message> = {
      role: 'assistant',
      originalTokens: 181,
      compressedTokens: 60,
      tokensSaved: 121,
      customerCharge: 0.0004,
      modelUsed: 'gpt-test',
      recallKeywords: ['alpha'],
    };
    await writeMessageLocal(localMessage('m1', 'c1', { ...figures, content: 'Mine', ts: NOW }));
    answer(`${BASE}/c1/messages?sinceSeq=0`, [
      { id: 'm1', role: 'assistant', content: 'Theirs', ts: '2025-03-01T11:00:00.000Z', seq: 3 },
      { id: 'm2', role: 'assistant', content: 'New', tokensSaved: 7, seq: 4 },
    ]);
    expect(await pullMessages('c1')).toBe(true);
    const [m1, m2] = await loadMessages('c1');
    expect(m1).toMatchObject({ ...figures, content: 'Theirs', ts: '2025-03-01T11:00:00.000Z' });
    expect(m2).toMatchObject({ id: 'm2', content: 'New', tokensSaved: 7, recallCount: 0 });
  });

  test('pulls finishing together do not set each other’s cursors back', async () => {
    await writeConversationLocal(testConversation('c2'));
    answer(`${BASE}/c1/messages?sinceSeq=0`, [{ id: 'a', role: 'user', seq: 3 }]);
    answer(`${BASE}/c2/messages?sinceSeq=0`, [{ id: 'b', role: 'user', seq: 5 }]);
    await Promise.all([pullMessages('c1'), pullMessages('c2')]);
    expect(JSON.parse(setting('ai_sync_msg_seq:alice') ?? '')).toEqual({ c1: 3, c2: 5 });
  });
});

describe('parseRemoteMessage', () => {
  const base = { id: 'm', role: 'assistant' };
  test.each<{
    what: string;
    item: Record<string, unknown>;
    fields: Partial<Message> | null;
    absent?: (keyof Message)[];
  }>([
    { what: 'no id', item: { role: 'user' }, fields: null },
    { what: 'the role system', item: { id: 'm', role: 'system' }, fields: null },
    {
      what: 'defaults',
      item: base,
      fields: { content: '', tokensSaved: 0, recallCount: 0, balanceAfter: null, ts: NOW },
    },
    {
      what: 'PascalCase and Usd names',
      item: {
        Id: 'm',
        Role: 'assistant',
        TokensSaved: 12,
        CustomerChargeUsd: 0.5,
        BonusBurnUsd: 0.1,
        GrossSavingsUsd: 2,
        CustomerSavingsUsd: 1.5,
        OmbrixProfitUsd: 0.5,
        BalanceAfterUsd: 9.5,
        ListpriceUsd: 3,
        CustomerType: 'credit',
        Mode: 'passthrough',
        FirstTurn: true,
        RequestId: 'req-1',
      },
      fields: {
        tokensSaved: 12,
        customerCharge: 0.5,
        bonusBurn: 0.1,
        grossSavings: 2,
        customerSavings: 1.5,
        ombrixProfit: 0.5,
        balanceAfter: 9.5,
        listpriceUsd: 3,
        customerType: 'credit',
        mode: 'passthrough',
        firstTurn: true,
        requestId: 'req-1',
      },
    },
    {
      what: 'a value of the wrong type counts as absent and the next name is read',
      item: {
        ...base,
        customerCharge: '0.5',
        customerChargeUsd: 0.25,
        tokensSaved: Number.NaN,
        modelUsed: '',
      },
      fields: { customerCharge: 0.25, tokensSaved: 0 },
      absent: ['modelUsed'],
    },
    {
      what: 'values outside their lists are absent',
      item: { ...base, customerType: 'enterprise', mode: 'turbo' },
      fields: {},
      absent: ['customerType', 'mode'],
    },
    {
      what: 'metaJson as text: keywords turned into text, sources and trust record as given',
      item: {
        ...base,
        metaJson: JSON.stringify({
          recallKeywords: [1, 2],
          recallSources: [{ snippet: 's' }],
          vrdData: { level: 'high' },
        }),
      },
      fields: {
        recallKeywords: ['1', '2'],
        recallSources: [{ snippet: 's' }],
        vrdData: { level: 'high' },
      },
    },
    {
      what: 'MetaJson as an object; a trust record that is a list is left out',
      item: { ...base, MetaJson: { recallKeywords: ['x'], vrdData: [1] } },
      fields: { recallKeywords: ['x'] },
      absent: ['vrdData'],
    },
    {
      what: 'metaJson that does not parse is ignored',
      item: { ...base, metaJson: '{broken' },
      fields: {},
      absent: ['recallKeywords', 'recallSources', 'vrdData'],
    },
  ])('$what', ({ item, fields, absent = [] }) => {
    const message = parseRemoteMessage(item, 'conv');
    if (fields === null) {
      expect(message).toBeNull();
      return;
    }
    expect(message).toMatchObject({ id: 'm', convId: 'conv', ...fields });
    for (const name of absent) expect(message).not.toHaveProperty(name);
  });
});
