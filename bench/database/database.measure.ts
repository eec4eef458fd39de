// The savings and token totals at 50,000 messages: the kept totals read next to the scan they
// replace, over the real schema in a real SQLite file (better-sqlite3 in this process, so the
// command channel's round trip is not in the figures). Prints medians; checks nothing.
import { beforeAll, test, vi } from 'vitest';
import { getDb } from '../../web/src/lib/persistence/db';
import { getLocalUserId } from '../../web/src/lib/persistence/shared';
import { loadTotalSavings, loadTotalTokensUsed } from '../../web/src/lib/persistence/totals';
import { createTestDb, openUserDb } from '../../web/src/test/dbFixture';

// The owner indexes' first-run warnings (expected) would drown the figures.
beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const MESSAGES = 50_000;
const ROUNDS = 21;

async function median(run: () => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(ROUNDS / 2)]!;
}

test(`totals at ${MESSAGES} messages`, { timeout: 600_000 }, async () => {
  const testDb = await openUserDb('alice');
  const raw = testDb.raw();
  raw.prepare("INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c', 't', 'x', 'x', 'alice')").run();
  const insert = raw.prepare(
    `INSERT INTO messages (id, conv_id, role, content, ts, tokens_saved, compressed_tokens,
       customer_savings, cost_with_tarvo, cost_without_tarvo, user_id)
     VALUES (?, 'c', ?, 'some answer text', ?, ?, ?, ?, ?, ?, 'alice')`,
  );
  const fill = performance.now();
  raw.transaction(() => {
    for (let i = 0; i < MESSAGES; ++i) {
      insert.run(`m${i}`, i % 2 ? 'assistant' : 'user', `2025-01-01T00:00:${i}`, i % 97, i % 301, (i % 7) / 10 - 0.2, (i % 5) / 100, (i % 3) / 100);
    }
  })();
  const filled = performance.now() - fill;
  const db = await getDb();
  const userId = await getLocalUserId();
  const scanSavings = () =>
    db.select(
      `SELECT SUM(tokens_saved) AS tokens,
         SUM(CASE WHEN customer_savings IS NOT NULL AND customer_savings > 0 THEN customer_savings
                  ELSE ABS(COALESCE(cost_with_tarvo, 0) - COALESCE(cost_without_tarvo, 0)) END) AS cost
       FROM messages WHERE user_id = $1`,
      [userId],
    );
  const scanUsed = () =>
    db.select("SELECT SUM(compressed_tokens) AS total FROM messages WHERE user_id = $1 AND role = 'assistant'", [userId]);
  const rows = [
    ['savings total, kept', await median(loadTotalSavings)],
    ['tokens used, kept', await median(loadTotalTokensUsed)],
    ['savings total, scan', await median(scanSavings)],
    ['tokens used, scan', await median(scanUsed)],
  ] as const;
  console.log(`\n${MESSAGES} messages written in ${filled.toFixed(0)} ms (the triggers included)`);
  for (const [name, ms] of rows) console.log(`  ${name.padEnd(22)} median ${ms.toFixed(3)} ms   target <= 5 ms`);
  testDb.close();
});

// The schema step of a first run (a new file: the schema list as one batch, one transaction), of
// a second run and of a warm run (one read finds the schema current), the same file each time;
// with the number of calls each makes on the database (each is a round trip over the command
// channel in the program, which these in-process figures do not include).
test('opening the database, first and warm run', { timeout: 600_000 }, async () => {
  const runs = { first: [] as number[], second: [] as number[], warm: [] as number[] };
  const calls = { first: 0, second: 0, warm: 0 };
  for (let i = 0; i < ROUNDS; ++i) {
    const testDb = createTestDb();
    for (const run of ['first', 'second', 'warm'] as const) {
      let count = 0;
      testDb.start({}, (db) => ({
        execute: (query, values) => (++count, db.execute(query, values)),
        select: (query, values) => (++count, db.select(query, values)),
        batch: (name) => (++count, db.batch(name)),
      }));
      const start = performance.now();
      await getDb();
      runs[run].push(performance.now() - start);
      calls[run] = count;
    }
    testDb.close();
  }
  const mid = (list: number[]) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]!;
  const spread = (list: number[]) => `${Math.min(...list).toFixed(2)}..${Math.max(...list).toFixed(2)}`;
  console.log('\nopening the database (median, min..max of ' + ROUNDS + '; calls on the database):');
  for (const run of ['first', 'second', 'warm'] as const) {
    console.log(`  ${run.padEnd(7)} ${mid(runs[run]).toFixed(2)} ms (${spread(runs[run])})   ${calls[run]} calls`);
  }
});
