// The logs pages' reads at 50,000 messages, over the real schema in a real SQLite file
// (better-sqlite3 in this process, so the command channel's round trip is not in the figures):
// the request log's 500 rows and the recall log's 1000, with each statement's query plan. The page
// itself is measured in a real web view by `bench/render/run logs`. Prints medians; checks nothing.
import { beforeAll, test, vi } from 'vitest';
import { loadRecallLog, loadRequestLog } from '../../web/src/lib/persistence/logs';
import { openUserDb } from '../../web/src/test/dbFixture';

beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

const MESSAGES = 50_000;
const CONVERSATIONS = 200;
const ROUNDS = 21;

const median = (times: number[]) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)]!;

async function timed(run: () => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  return median(times);
}

test(`the logs at ${MESSAGES} messages`, { timeout: 600_000 }, async () => {
  const testDb = await openUserDb('alice');
  const raw = testDb.raw();
  const conversation = raw.prepare(
    "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES (?, ?, 'x', 'x', 'alice')",
  );
  const message = raw.prepare(
    `INSERT INTO messages (id, conv_id, role, content, ts, model_used, original_tokens, compressed_tokens,
       recall_count, recall_keywords, customer_charge, user_id)
     VALUES (?, ?, ?, ?, ?, 'gpt-4o-mini', ?, ?, ?, ?, ?, 'alice')`,
  );
  raw.transaction(() => {
    for (let c = 0; c < CONVERSATIONS; ++c) conversation.run(`c${c}`, `Conversation ${c}`);
    for (let i = 0; i < MESSAGES; ++i) {
      const assistant = i % 2 === 1;
      // One answer in 25 recalled something.
      const recall = assistant && i % 50 === 1 ? 1 + (i % 4) : 0;
      message.run(
        `m${i}`,
        `c${i % CONVERSATIONS}`,
        assistant ? 'assistant' : 'user',
        `## Answer ${i}\n\nSome **answer** text with \`code\` and more words to clean up.`,
        new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString(),
        1000 + (i % 700),
        400 + (i % 300),
        recall,
        recall > 0 ? '["fjord","Geiranger"]' : null,
        (i % 13) / 1000,
      );
    }
  })();

  const plan = (sql: string) =>
    (raw.prepare(`EXPLAIN QUERY PLAN ${sql}`).all('alice', 500) as { detail: string }[]).map((r) => r.detail).join('; ');
  const requestPlan = plan(
    "SELECT id FROM messages WHERE user_id = ? AND role = 'assistant' ORDER BY ts DESC LIMIT ?",
  );
  const recallPlan = plan(
    `SELECT m.id, c.title FROM messages m LEFT JOIN conversations c ON c.id = m.conv_id AND c.user_id = m.user_id
      WHERE m.user_id = ? AND m.role = 'assistant' AND m.recall_count > 0 ORDER BY m.ts DESC LIMIT ?`,
  );

  const requestRead = await timed(loadRequestLog);
  const recallRead = await timed(loadRecallLog);

  console.log(`\nthe logs at ${MESSAGES} messages (median of ${ROUNDS}):`);
  console.log(`  request log read (500 rows)          ${requestRead.toFixed(2)} ms`);
  console.log(`  recall log read (1000 of 1000 rows)  ${recallRead.toFixed(2)} ms`);
  console.log(`  plan, request log: ${requestPlan}`);
  console.log(`  plan, recall log:  ${recallPlan}`);
  testDb.close();
});
