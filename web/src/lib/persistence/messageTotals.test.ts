// The savings and token totals come from figures kept as messages are written; whatever happens to
// the messages, they must be the numbers a full scan of the user's messages gives.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { testConversation, testMessage as message } from '../../test/chatRecords';
import { openUserDb, type TestDb } from '../../test/dbFixture';
import type { Message } from '../chatTypes';
import { deleteConversationLocal, writeConversationLocal } from './conversations';
import { writeMessageLocal } from './messages';
import { loadTotalSavings, loadTotalTokensUsed } from './totals';
import { wipeAllUserData } from './wipe';

let testDb: TestDb;

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  testDb = await openUserDb('alice');
});

afterEach(() => {
  testDb.close();
  vi.restoreAllMocks();
});

// The sums as they were read before the totals were kept: a scan of every message of the user.
function scanned(userId: string) {
  const raw = testDb.raw();
  const savings = raw
    .prepare(
      `SELECT SUM(tokens_saved) AS tokens,
         SUM(CASE WHEN customer_savings IS NOT NULL AND customer_savings > 0 THEN customer_savings
                  ELSE ABS(COALESCE(cost_with_tarvo, 0) - COALESCE(cost_without_tarvo, 0)) END) AS cost
       FROM messages WHERE user_id = ?`,
    )
    .get(userId) as { tokens: number | null; cost: number | null };
  const used = raw
    .prepare(
      "SELECT SUM(compressed_tokens) AS total FROM messages WHERE user_id = ? AND role = 'assistant'",
    )
    .get(userId) as { total: number | null };
  return { tokens: savings.tokens ?? 0, cost: savings.cost ?? 0, used: used.total ?? 0 };
}

async function expectTotalsOfScan(userId = 'alice') {
  testDb.setUser(userId);
  const expected = scanned(userId);
  const savings = await loadTotalSavings();
  expect(savings.totalTokensSaved).toBe(expected.tokens);
  expect(savings.totalCostSaved).toBeCloseTo(expected.cost, 9);
  expect(await loadTotalTokensUsed()).toBe(expected.used);
}

// A spread of figures: savings above, at and below 0, costs either way round, absent figures.
const MIXED: Message[] = [
  message('a', { tokensSaved: 120, customerSavings: 0.75, costWithTarvo: 3, costWithoutTarvo: 1, compressedTokens: 300 }),
  message('b', { tokensSaved: 5, customerSavings: 0, costWithTarvo: 0.1, costWithoutTarvo: 0.35, compressedTokens: 40 }),
  message('c', { tokensSaved: null, customerSavings: -2, costWithTarvo: 1.5, compressedTokens: 7 }),
  message('u', { role: 'user', tokensSaved: 9, compressedTokens: 1000, costWithoutTarvo: 0.2 }),
  message('d', { tokensSaved: 33, customerSavings: 0.125, compressedTokens: 0 }),
];

async function writeAll(messages: readonly Message[], convId = 'c1') {
  await writeConversationLocal(testConversation(convId));
  for (const m of messages) await writeMessageLocal({ ...m, convId });
}

describe('the kept totals equal a full scan', () => {
  test('with no messages', async () => {
    await expectTotalsOfScan();
    expect(await loadTotalSavings()).toEqual({ totalTokensSaved: 0, totalCostSaved: 0 });
  });

  test('after messages are written', async () => {
    await writeAll(MIXED);
    await expectTotalsOfScan();
    expect(await loadTotalTokensUsed()).toBe(347);
  });

  test('after an answer is written again and again as it streams, then with its figures', async () => {
    await writeAll(MIXED.slice(0, 2));
    for (const text of ['Hel', 'Hello', 'Hello there']) {
      await writeMessageLocal(message('s', { content: text }));
      await expectTotalsOfScan();
    }
    await writeMessageLocal(
      message('s', { content: 'Hello there.', tokensSaved: 50, customerSavings: 0.2, compressedTokens: 90 }),
    );
    await expectTotalsOfScan();
  });

  test('after stored messages are written again with other figures', async () => {
    await writeAll(MIXED);
    await writeMessageLocal({ ...MIXED[0]!, tokensSaved: 7, customerSavings: 0, compressedTokens: 1 });
    await writeMessageLocal({ ...MIXED[3]!, role: 'assistant' });
    await writeMessageLocal({ ...MIXED[2]!, customerSavings: 2.5 });
    await expectTotalsOfScan();
  });

  test('after figures, roles and owners change in place', async () => {
    await writeAll(MIXED);
    const raw = testDb.raw();
    raw.exec("UPDATE messages SET customer_savings = NULL, cost_with_tarvo = NULL WHERE id = 'c'");
    raw.exec("UPDATE messages SET role = 'assistant' WHERE id = 'u'");
    raw.exec("UPDATE messages SET tokens_saved = tokens_saved * 2, compressed_tokens = 11 WHERE id = 'a'");
    raw.exec("UPDATE messages SET user_id = 'bob' WHERE id = 'd'");
    raw.exec("UPDATE messages SET content = 'edited' WHERE id = 'b'");
    await expectTotalsOfScan('alice');
    await expectTotalsOfScan('bob');
  });

  test('after a conversation is deleted, and after the user’s data is wiped', async () => {
    await writeAll(MIXED, 'c1');
    await writeAll(MIXED.map((m) => ({ ...m, id: `2${m.id}` })), 'c2');
    await deleteConversationLocal('c1');
    await expectTotalsOfScan();
    await wipeAllUserData();
    await expectTotalsOfScan();
    expect(testDb.raw().prepare('SELECT COUNT(*) AS n FROM message_totals').get()).toEqual({ n: 0 });
  });

  test('each user has their own totals', async () => {
    await writeAll(MIXED);
    testDb.setUser('bob');
    await writeAll([message('x', { tokensSaved: 1, customerSavings: 4, compressedTokens: 2 })], 'c9');
    await expectTotalsOfScan('alice');
    await expectTotalsOfScan('bob');
    expect(await loadTotalTokensUsed()).toBe(2);
  });

  test('a message that cannot be stored leaves the totals as they were', async () => {
    await writeAll(MIXED);
    // Its conversation does not exist: the foreign key refuses the row and the trigger's work.
    await expect(writeMessageLocal(message('orphan', { convId: 'missing', tokensSaved: 1000 }))).rejects.toBeDefined();
    await expect(writeMessageLocal({ ...MIXED[0]!, convId: 'missing', tokensSaved: 1000 })).rejects.toBeDefined();
    await expectTotalsOfScan();
  });

  test('a database that had messages before the totals were kept starts from their scan', async () => {
    await writeAll(MIXED);
    testDb.setUser('bob');
    await writeAll([message('x', { tokensSaved: 8, customerSavings: 1.5, compressedTokens: 3 })], 'c9');
    testDb.raw().exec(`
      DROP TRIGGER message_totals_replace; DROP TRIGGER message_totals_insert;
      DROP TRIGGER message_totals_update; DROP TRIGGER message_totals_delete;
      DROP TABLE message_totals;`);
    // Written while nothing kept the totals.
    testDb.raw().prepare(
      `INSERT INTO messages (id, conv_id, role, content, ts, tokens_saved, compressed_tokens, user_id)
       VALUES ('late', 'c1', 'assistant', 'x', '2025-03-02', 77, 12, 'alice')`,
    ).run();
    await testDb.open();
    await expectTotalsOfScan('alice');
    await expectTotalsOfScan('bob');
    await writeMessageLocal(message('after', { tokensSaved: 3, compressedTokens: 4 }));
    await expectTotalsOfScan('bob');
  });

  test('the schema step run again over kept totals counts nothing twice', async () => {
    await writeAll(MIXED);
    // An index gone makes the next start run the whole schema list again.
    testDb.raw().exec('DROP INDEX idx_outbox_due');
    await testDb.open();
    await expectTotalsOfScan();
  });
});
