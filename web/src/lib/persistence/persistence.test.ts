import { afterEach, beforeEach, describe, expect, onTestFinished, test, vi } from 'vitest';
import { testConversation as conversation, testMessage as message } from '../../test/chatRecords';
import { openUserDb, type TestDb } from '../../test/dbFixture';
import { fakeHost, type SentRequest } from '../../test/fakeHost';
import { setSyncConnected } from '../sync/syncGate';
import type { Message } from '../chatTypes';
import { drainOutbox } from '../sync/outbox';
import {
  deleteConversation,
  renameConversation,
  saveConversation,
  saveMessage,
  setAutoTitle,
} from '../sync/conversationHistory';
import { loadConversations, writeConversationLocal } from './conversations';
import {
  deleteKnowledgeDoc,
  loadKnowledgeDocs,
  saveKnowledgeDoc,
  toggleKnowledgeDocPinned,
} from './knowledgeDocs';
import { loadMessages, writeMessageLocal } from './messages';
import {
  getModelsLastUpdated,
  loadModels,
  saveModels,
  type CachedModel,
} from './models';
import { loadSetting, saveSetting } from './settings';
import { loadTotalSavings, loadTotalTokensUsed } from './totals';
import { wipeAllUserData } from './wipe';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

let testDb: TestDb;

// Signed in and connected, so that the writes that sync reach the portal, which accepts them all.
beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  testDb = await openUserDb();
  fakeHost.reset();
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
  fakeHost.route = () => ({ status: 200, body: '{}', headers: {} });
  setSyncConnected(true);
});

afterEach(async () => {
  await settle();
  setSyncConnected(false);
  localStorage.clear();
  testDb.close();
  vi.restoreAllMocks();
});

// The sync is started without being awaited; let its microtasks run.
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const portalWrite = (r: SentRequest) => {
  const body = r.body === null ? null : (JSON.parse(r.body) as unknown);
  return { write: `${r.method} ${new URL(r.url).pathname}`, body };
};

// The writes that reached the portal since the last call, once nothing is owed or waits in the
// outbox. (A drain asked for during a pass is dropped; the worker's next round, here a drain, sends
// what it left.)
async function delivered(): Promise<{ write: string; body: unknown }[]> {
  await vi.waitFor(async () => {
    await drainOutbox();
    expect(count('outbox')).toBe(0);
    expect(count('messages', 'pending_push IS NOT NULL')).toBe(0);
    expect(count('conversations', 'pending_push IS NOT NULL')).toBe(0);
  });
  await settle();
  return fakeHost.requests.splice(0).map(portalWrite);
}

function rawRow(table: string, id: string): Record<string, unknown> | undefined {
  return testDb.raw().prepare(`SELECT * FROM ${table} WHERE id = ?`).get(id) as
    Record<string, unknown> | undefined;
}

function count(table: string, where = '1'): number {
  return (
    testDb.raw().prepare(`SELECT COUNT(*) AS n FROM ${table} WHERE ${where}`).get() as {
      n: number;
    }
  ).n;
}

describe('messages', () => {
  beforeEach(async () => {
    await saveConversation(conversation('c1'));
  });

  const full: Message = {
    id: 'm-full',
    convId: 'c1',
    role: 'assistant',
    content: 'answer',
    ts: '2025-03-01T10:00:01.000Z',
    modelUsed: 'gpt-4o-mini',
    routingReason: 'cheapest',
    tokensSaved: 120,
    tokensSavedCustomer: 80,
    tokensSavedOmbrix: 40,
    recallCount: 2,
    recallKeywords: ['alpha', 'beta'],
    recallSources: [{ snippet: 'earlier', turnNumber: 3, score: 0.75, ts: '2025-02-01' }],
    compressionRatio: 0.42,
    originalTokens: 1000,
    compressedTokens: 580,
    costWithTarvo: 0.002,
    costWithoutTarvo: 0.003,
    customerCharge: 0.0021,
    bonusBurn: 0.001,
    grossSavings: 0.0009,
    customerSavings: 0.0006,
    ombrixProfit: 0.0003,
    customerType: 'credit',
    balanceAfter: 4.5,
    balanceEstimated: true,
    mode: 'degraded',
    firstTurn: false,
    listpriceUsd: 0.004,
    tier: 'gold',
    enterpriseDiscountPctApplied: 12.5,
    requestId: 'req-1',
    vrdData: {
      confidence: 91,
      status: 'verified',
      sources: [{ type: 'recall', keywords: ['x'] }],
      dataSourceBreakdown: { quarn_pct: 30, training_pct: 70 },
    },
  };

  test.each<{ name: string; input: Message; stored: Record<string, unknown>; read: Message }>([
    {
      name: 'every figure present',
      input: { ...full, billingDegradedReason: 'ledger offline' },
      stored: { first_turn: 0, balance_estimated: 1, balance_after: 4.5, user_id: 'alice' },
      read: full,
    },
    {
      name: 'figures absent',
      input: {
        id: 'm-bare',
        convId: 'c1',
        role: 'user',
        content: 'hi',
        ts: '2025-03-01T10:00:00.000Z',
      } as Message,
      stored: {
        tokens_saved: null,
        recall_count: null,
        compression_ratio: 0,
        customer_charge: 0,
        balance_after: null,
        first_turn: null,
        balance_estimated: null,
        listprice_usd: 0,
        mode: null,
        recall_keywords: null,
        recall_sources: null,
        vrd_data: null,
      },
      read: {
        id: 'm-bare',
        convId: 'c1',
        role: 'user',
        content: 'hi',
        ts: '2025-03-01T10:00:00.000Z',
        tokensSaved: null,
        recallCount: null,
        compressionRatio: 0,
        originalTokens: 0,
        compressedTokens: 0,
        costWithTarvo: 0,
        costWithoutTarvo: 0,
        customerCharge: 0,
        grossSavings: 0,
        balanceAfter: null,
        customerSavings: 0,
        ombrixProfit: 0,
        tokensSavedCustomer: 0,
        tokensSavedOmbrix: 0,
        bonusBurn: 0,
      },
    },
    {
      name: 'zeros, empty texts, empty lists and true flags',
      input: message('m-zero', {
        tokensSaved: 0,
        recallCount: 0,
        modelUsed: '',
        routingReason: '',
        tier: '',
        requestId: '',
        recallKeywords: [],
        recallSources: [],
        listpriceUsd: 0,
        enterpriseDiscountPctApplied: 0,
        balanceAfter: 0,
        firstTurn: true,
        balanceEstimated: false,
      }),
      stored: {
        tokens_saved: 0,
        model_used: null,
        routing_reason: null,
        recall_keywords: null,
        recall_sources: null,
        balance_after: 0,
        first_turn: 1,
        balance_estimated: 0,
      },
      read: {
        ...message('m-zero'),
        compressionRatio: 0,
        originalTokens: 0,
        compressedTokens: 0,
        costWithTarvo: 0,
        costWithoutTarvo: 0,
        customerCharge: 0,
        grossSavings: 0,
        balanceAfter: 0,
        customerSavings: 0,
        ombrixProfit: 0,
        tokensSavedCustomer: 0,
        tokensSavedOmbrix: 0,
        bonusBurn: 0,
        firstTurn: true,
        balanceEstimated: false,
      },
    },
  ])('round trip: $name', async ({ input, stored, read }) => {
    await saveMessage(input);
    expect(rawRow('messages', input.id)).toMatchObject(stored);
    const [loaded] = await loadMessages('c1');
    expect(loaded).toStrictEqual(read);
  });

  test('integers and reals keep their storage classes', async () => {
    await saveMessage(full);
    const row = testDb
      .raw()
      .prepare(
        `SELECT typeof(tokens_saved) AS tokens, typeof(compression_ratio) AS ratio,
           typeof(balance_after) AS balance, typeof(first_turn) AS flag FROM messages`,
      )
      .get();
    expect(row).toEqual({ tokens: 'integer', ratio: 'real', balance: 'real', flag: 'integer' });
  });

  // Rows as other versions or the sync may have left them, read through the mapping.
  test.each<{ name: string; columns: Record<string, unknown>; read: Partial<Message> | string[] }>([
    { name: 'a known mode', columns: { mode: 'degraded' }, read: { mode: 'degraded' } },
    { name: 'an unknown mode', columns: { mode: 'turbo' }, read: ['mode'] },
    {
      name: 'an unknown customer type',
      columns: { customer_type: 'both' },
      read: ['customerType'],
    },
    { name: 'a flag that is not 0 or 1', columns: { first_turn: 2 }, read: ['firstTurn'] },
    {
      name: 'NULL money figures',
      columns: { customer_charge: null, gross_savings: null, bonus_burn: null },
      read: ['customerCharge', 'grossSavings', 'bonusBurn'],
    },
    {
      name: 'comma-separated keywords with an empty entry',
      columns: { recall_keywords: 'alpha, beta,, gamma' },
      read: { recallKeywords: ['alpha', 'beta', 'gamma'] },
    },
    {
      name: 'a JSON keyword list with an empty entry',
      columns: { recall_keywords: '["x",""]' },
      read: { recallKeywords: ['x'] },
    },
    {
      name: 'an empty JSON keyword list',
      columns: { recall_keywords: '[]' },
      read: { recallKeywords: [] },
    },
    {
      name: 'a bracket that is not JSON',
      columns: { recall_keywords: '[broken' },
      read: { recallKeywords: ['[broken'] },
    },
    { name: 'only commas', columns: { recall_keywords: ' , ,' }, read: ['recallKeywords'] },
    {
      name: 'recall sources with bad entries',
      columns: {
        recall_sources: JSON.stringify([
          { snippet: '' },
          { turnNumber: 2 },
          'text',
          { snippet: 'kept', turnNumber: 'two', score: 0.5, ts: '' },
        ]),
      },
      read: { recallSources: [{ snippet: 'kept', score: 0.5 }] },
    },
    {
      name: 'recall sources that all drop out',
      columns: { recall_sources: '[{"snippet":""}]' },
      read: ['recallSources'],
    },
    {
      name: 'recall sources that are not a list',
      columns: { recall_sources: '{"snippet":"a"}' },
      read: ['recallSources'],
    },
    { name: 'trust data that is not JSON', columns: { vrd_data: '{oops' }, read: ['vrdData'] },
    { name: 'empty trust data', columns: { vrd_data: '' }, read: ['vrdData'] },
    { name: 'a negative list price', columns: { listprice_usd: -1 }, read: ['listpriceUsd'] },
  ])('reading $name', async ({ columns, read }) => {
    await saveMessage(full);
    const assignments = Object.keys(columns).map((column) => `${column} = @${column}`);
    testDb
      .raw()
      .prepare(`UPDATE messages SET ${assignments.join(', ')} WHERE id = 'm-full'`)
      .run(columns);
    const [loaded] = await loadMessages('c1');
    if (Array.isArray(read)) {
      for (const field of read) expect(loaded, field).not.toHaveProperty(field);
    } else {
      expect(loaded).toMatchObject(read);
    }
  });

  test('messages of a conversation come oldest first, only to their owner', async () => {
    await saveMessage(message('late', { ts: '2025-03-01T10:00:09.000Z' }));
    await saveMessage(message('early', { ts: '2025-03-01T10:00:02.000Z' }));
    expect((await loadMessages('c1')).map((m) => m.id)).toEqual(['early', 'late']);
    testDb.setUser('bob');
    expect(await loadMessages('c1')).toEqual([]);
    expect(await loadConversations()).toEqual([]);
  });

  test('a blank message is stored but not synced; a message with text is', async () => {
    await delivered();
    await saveMessage(message('blank', { content: ' \n\t ' }));
    await saveMessage(message('text', { content: 'hello' }));
    expect(count('messages')).toBe(2);
    expect(await delivered()).toEqual([
      {
        write: 'POST /api/ai/conversations/c1/messages',
        body: { messages: [{ id: 'text', role: 'assistant', content: 'hello', ts: message('text').ts }] },
      },
    ]);
  });

  test('the local-only twins store what the sync pulled and start no sync', async () => {
    await delivered();
    await writeConversationLocal(conversation('pulled'));
    await writeMessageLocal(message('pulled-m', { convId: 'pulled', content: 'from the portal' }));
    expect(await loadMessages('pulled')).toHaveLength(1);
    expect(await delivered()).toEqual([]);
  });

  test('a sync that fails never reaches the caller', async () => {
    fakeHost.route = () => {
      throw 'Request failed: connection refused';
    };
    await expect(saveMessage(message('a'))).resolves.toBeUndefined();
    await expect(saveMessage(message('b'))).resolves.toBeUndefined();
    await settle();
    expect(count('messages')).toBe(2);
  });
});

describe('conversations', () => {
  test.each([
    { autoTitled: false, stored: 0, read: false },
    { autoTitled: true, stored: 1, read: true },
    { autoTitled: undefined, stored: 1, read: true },
  ])('autoTitled $autoTitled is stored as $stored', async ({ autoTitled, stored, read }) => {
    const input = conversation('c1');
    if (autoTitled !== undefined) input.autoTitled = autoTitled;
    await saveConversation(input);
    expect(rawRow('conversations', 'c1')).toMatchObject({ auto_titled: stored, user_id: 'alice' });
    expect(await loadConversations()).toEqual([{ ...conversation('c1'), autoTitled: read }]);
  });

  test('writing a conversation again keeps its messages', async () => {
    await saveConversation(conversation('c1'));
    await saveMessage(message('m1'));
    await writeConversationLocal(conversation('c1', { title: 'Pulled title' }));
    expect((await loadConversations())[0]?.title).toBe('Pulled title');
    expect(await loadMessages('c1')).toHaveLength(1);
  });

  test('are listed newest change first', async () => {
    await saveConversation(conversation('old', { updatedAt: '2025-01-01T00:00:00.000Z' }));
    await saveConversation(conversation('new', { updatedAt: '2025-06-01T00:00:00.000Z' }));
    await saveConversation(conversation('mid', { updatedAt: '2025-03-01T00:00:00.000Z' }));
    expect((await loadConversations()).map((c) => c.id)).toEqual(['new', 'mid', 'old']);
  });

  test.each([
    { operation: 'renameConversation', autoTitled: false, stored: 0 },
    { operation: 'setAutoTitle', autoTitled: true, stored: 1 },
  ] as const)('$operation sets the title, the time and the flag, then syncs', async (row) => {
    await saveConversation(conversation('c1', { autoTitled: !row.autoTitled }));
    const retitle = row.operation === 'renameConversation' ? renameConversation : setAutoTitle;
    await delivered();
    await retitle('c1', 'Fresh');
    const stored = rawRow('conversations', 'c1');
    expect(stored).toMatchObject({ title: 'Fresh', auto_titled: row.stored });
    expect(String(stored?.updated_at) > '2025-03-01T10:00:00.000Z').toBe(true);
    expect(await delivered()).toEqual([
      { write: 'PATCH /api/ai/conversations/c1', body: { title: 'Fresh', autoTitled: row.autoTitled } },
    ]);
  });

  test('another user can neither rename nor delete them', async () => {
    await saveConversation(conversation('c1'));
    await saveMessage(message('m1'));
    testDb.setUser('bob');
    await renameConversation('c1', 'Mine now');
    await deleteConversation('c1');
    expect(rawRow('conversations', 'c1')).toMatchObject({ title: 'Title c1', user_id: 'alice' });
    expect(count('messages')).toBe(1);
  });

  test('deleting removes the messages, then the conversation, then syncs', async () => {
    await saveConversation(conversation('c1'));
    await saveConversation(conversation('c2'));
    await saveMessage(message('m1'));
    await saveMessage(message('m2', { convId: 'c2' }));
    await delivered();
    await deleteConversation('c1');
    expect(await loadConversations()).toHaveLength(1);
    expect(count('messages')).toBe(1);
    expect(await delivered()).toEqual([{ write: 'DELETE /api/ai/conversations/c1', body: null }]);
  });

  test('saving one queues its creation at the portal', async () => {
    await saveConversation(conversation('c1'));
    expect(await delivered()).toEqual([
      { write: 'POST /api/ai/conversations', body: { id: 'c1', title: 'Title c1' } },
    ]);
  });
});

describe('without a signed-in user', () => {
  beforeEach(async () => {
    await saveConversation(conversation('c1'));
    await saveMessage(message('m1'));
    await saveKnowledgeDoc({
      id: 'k1',
      filename: 'a',
      content: 'b',
      pinned: false,
      createdAt: 'x',
    });
    await delivered();
    testDb.setUser('');
  });

  test('reads are empty and totals zero', async () => {
    expect(await loadConversations()).toEqual([]);
    expect(await loadMessages('c1')).toEqual([]);
    expect(await loadKnowledgeDocs()).toEqual([]);
    expect(await loadTotalSavings()).toEqual({ totalTokensSaved: 0, totalCostSaved: 0 });
    expect(await loadTotalTokensUsed()).toBe(0);
  });

  test.each([
    { name: 'saveConversation', run: () => saveConversation(conversation('c9')) },
    { name: 'saveMessage', run: () => saveMessage(message('m9')) },
    { name: 'renameConversation', run: () => renameConversation('c1', 'x') },
    { name: 'setAutoTitle', run: () => setAutoTitle('c1', 'x') },
    { name: 'deleteConversation', run: () => deleteConversation('c1') },
    {
      name: 'saveKnowledgeDoc',
      run: () =>
        saveKnowledgeDoc({ id: 'k9', filename: 'a', content: 'b', pinned: true, createdAt: 'x' }),
    },
    { name: 'deleteKnowledgeDoc', run: () => deleteKnowledgeDoc('k1') },
    { name: 'toggleKnowledgeDocPinned', run: () => toggleKnowledgeDocPinned('k1') },
  ])('$name changes nothing and syncs nothing', async ({ run }) => {
    const before = testDb
      .raw()
      .prepare('SELECT * FROM conversations, messages, knowledge_docs')
      .all();
    await run();
    expect(
      testDb.raw().prepare('SELECT * FROM conversations, messages, knowledge_docs').all(),
    ).toEqual(before);
    expect(await delivered()).toEqual([]);
  });

  test('the wipe refuses', async () => {
    await expect(wipeAllUserData()).rejects.toThrow(
      'Ingen innlogget bruker — logg inn før nullstilling',
    );
    expect(count('conversations')).toBe(1);
  });
});

describe('settings', () => {
  test.each([
    'TARVO_API_KEY',
    'PROVIDER_API_KEY',
    'PROVIDER_API_KEY_ANTHROPIC',
    'PROVIDER_API_KEY_OPENAI',
    'AUTH_TOKEN',
    'REFRESH_TOKEN',
  ])('%s is refused and never written', async (key) => {
    await expect(saveSetting(key, 'secret-value')).rejects.toThrow(
      `[persistence] Refusing to write secret '${key}' to SQLite. Use storeCredential() from src/lib/auth/credentials instead.`,
    );
    expect(await loadSetting(key)).toBeNull();
  });

  test('other keys are written and replaced; a missing key reads as null', async () => {
    await saveSetting('AGENT_ID', 'agent-7');
    await saveSetting('AGENT_ID', 'agent-8');
    expect(await loadSetting('AGENT_ID')).toBe('agent-8');
    expect(await loadSetting('NO_SUCH_KEY')).toBeNull();
  });
});

describe('knowledge documents', () => {
  const doc = (id: string, createdAt: string, pinned = false) => ({
    id,
    filename: `${id}.txt`,
    content: 'body',
    pinned,
    createdAt,
  });

  test('are listed newest first as stored, and a duplicate id is refused', async () => {
    await saveKnowledgeDoc(doc('a', '2025-01-01T00:00:00.000Z', true));
    await saveKnowledgeDoc(doc('b', '2025-02-01T00:00:00.000Z'));
    await expect(saveKnowledgeDoc(doc('a', '2025-03-01T00:00:00.000Z'))).rejects.toMatch(
      /UNIQUE constraint failed/,
    );
    expect(await loadKnowledgeDocs()).toEqual([
      {
        id: 'b',
        filename: 'b.txt',
        content: 'body',
        pinned: 0,
        created_at: '2025-02-01T00:00:00.000Z',
        user_id: 'alice',
      },
      {
        id: 'a',
        filename: 'a.txt',
        content: 'body',
        pinned: 1,
        created_at: '2025-01-01T00:00:00.000Z',
        user_id: 'alice',
      },
    ]);
  });

  test.each([
    { stored: 0, after: 1 },
    { stored: 1, after: 0 },
    { stored: null, after: 0 },
  ])('toggling pinned $stored gives $after', async ({ stored, after }) => {
    await saveKnowledgeDoc(doc('a', '2025-01-01T00:00:00.000Z'));
    testDb.raw().prepare("UPDATE knowledge_docs SET pinned = ? WHERE id = 'a'").run(stored);
    await toggleKnowledgeDocPinned('a');
    expect(rawRow('knowledge_docs', 'a')).toMatchObject({ pinned: after });
  });
});

describe('the model cache', () => {
  const model = (id: string, provider: string, available = true): CachedModel => ({
    id,
    name: id.toUpperCase(),
    provider,
    providerKey: provider.toLowerCase(),
    inputPricePer1k: 0.0015,
    outputPricePer1k: 0.002,
    available,
  });

  test('holds exactly the last list saved, ordered by provider and name', async () => {
    // Refreshes within one millisecond must still replace each other.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-05-01T12:00:00.000Z'));
    onTestFinished(() => {
      vi.useRealTimers();
    });
    await saveModels(['a', 'b', 'c', 'd', 'e'].map((id) => model(id, 'OpenAI')));
    await saveModels([model('z', 'Anthropic', false), model('b', 'OpenAI')]);
    await saveModels([]);
    const rows = await loadModels();
    expect(rows.map((r) => [r.provider, r.name, r.available, r.provider_key])).toEqual([
      ['Anthropic', 'Z', 0, 'anthropic'],
      ['OpenAI', 'B', 1, 'openai'],
    ]);
    expect(new Set(rows.map((r) => r.updated_at)).size).toBe(1);
    expect(await getModelsLastUpdated()).toBe(rows[0]?.updated_at);
  });

  test('an empty cache has no refresh time', async () => {
    expect(await getModelsLastUpdated()).toBeNull();
  });
});

describe('totals', () => {
  beforeEach(async () => {
    await saveConversation(conversation('c1'));
  });

  test('savings prefer the customer share and fall back to the cost difference', async () => {
    await saveMessage(
      message('a', {
        tokensSaved: 10,
        customerSavings: 0.5,
        costWithTarvo: 9,
        costWithoutTarvo: 1,
      }),
    );
    await saveMessage(
      message('b', { tokensSaved: 5, customerSavings: 0, costWithTarvo: 3, costWithoutTarvo: 1 }),
    );
    await saveMessage(
      message('c', { tokensSaved: null, costWithTarvo: 1, costWithoutTarvo: 1.25 }),
    );
    testDb
      .raw()
      .exec("UPDATE messages SET customer_savings = NULL, cost_with_tarvo = NULL WHERE id = 'c'");
    const totals = await loadTotalSavings();
    expect(totals.totalTokensSaved).toBe(15);
    expect(totals.totalCostSaved).toBeCloseTo(0.5 + 2 + 1.25, 10);
  });

  test('tokens used count the assistant turns only', async () => {
    await saveMessage(message('a', { compressedTokens: 300 }));
    await saveMessage(message('u', { role: 'user', compressedTokens: 1000 }));
    await saveMessage(message('b', { compressedTokens: 200 }));
    expect(await loadTotalTokensUsed()).toBe(500);
  });
});

describe('wiping a user’s data', () => {
  async function fill(userId: string, rows: number): Promise<void> {
    testDb.setUser(userId);
    const raw = testDb.raw();
    for (let i = 0; i < rows; ++i) {
      const id = `${userId}-${i}`;
      await saveConversation(conversation(`c-${id}`));
      await saveMessage(message(`m-${id}`, { convId: `c-${id}` }));
      await saveMessage(message(`n-${id}`, { convId: `c-${id}` }));
      await saveKnowledgeDoc({
        id: `k-${id}`,
        filename: 'f',
        content: 'c',
        pinned: false,
        createdAt: 't',
      });
      raw
        .prepare(
          "INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES (?, 't', 't', '{}', ?)",
        )
        .run(`l-${id}`, userId);
      raw
        .prepare(
          "INSERT INTO analytics_events (id, event_type, ts, user_id) VALUES (?, 'e', 't', ?)",
        )
        .run(`a-${id}`, userId);
      raw
        .prepare(
          "INSERT INTO audit_log (id, user_id, category, action, ts) VALUES (?, ?, 'auth', 'auth.logout', 't')",
        )
        .run(`e-${id}`, userId);
    }
    await saveSetting(`ai_sync_conv_seq:${userId}`, '12');
    await saveSetting(`ai_sync_msg_seq:${userId}`, '{}');
    await delivered();
  }

  test('answers the counts it found, deletes only that user’s rows and cursors', async () => {
    await fill('bob', 1);
    await fill('alice', 2);
    testDb
      .raw()
      .exec(
        "INSERT INTO outbox (id, endpoint, method, created_at, next_retry_at, kind) VALUES ('o', '/x', 'PUT', 't', 't', 'theme')",
      );

    expect(await wipeAllUserData()).toEqual({
      conversations: 2,
      messages: 4,
      knowledgeDocs: 2,
      labResults: 2,
      analyticsEvents: 2,
      auditEvents: 2,
    });
    expect(await loadConversations()).toEqual([]);
    for (const table of [
      'conversations',
      'knowledge_docs',
      'lab_results',
      'analytics_events',
      'audit_log',
    ]) {
      expect(count(table, "user_id = 'alice'"), table).toBe(0);
      expect(count(table, "user_id = 'bob'"), table).toBe(1);
    }
    expect(count('messages', "user_id = 'bob'")).toBe(2);
    expect(await loadSetting('ai_sync_conv_seq:alice')).toBeNull();
    expect(await loadSetting('ai_sync_msg_seq:alice')).toBeNull();
    expect(await loadSetting('ai_sync_conv_seq:bob')).toBe('12');
    expect(await loadSetting('USER_ID')).toBe('alice');
    expect(count('outbox')).toBe(1);
    expect(await wipeAllUserData()).toEqual({
      conversations: 0,
      messages: 0,
      knowledgeDocs: 0,
      labResults: 0,
      analyticsEvents: 0,
      auditEvents: 0,
    });
  });
});
