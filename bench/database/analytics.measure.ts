// The token analytics page at 50,000 messages in the local database: the reads it stands on (the
// conversation list and the open conversation's messages, as the chat store makes them) with
// their query plans, and the page's figures from what they read. Over the real schema in a real
// SQLite file (better-sqlite3 in this process, so the command channel's round trip is not in the
// figures). The page itself is measured in WebKitGTK by `bench/render/run analytics`. Prints
// medians; checks nothing.
import { beforeAll, test, vi } from 'vitest';
import {
  analyticsFigures,
  compressionSeries,
  fallbackMessages,
  thinSeries,
  topConversations,
} from '../../web/src/analytics/analyticsFigures';
import { getDb } from '../../web/src/lib/persistence/db';
import { loadConversations } from '../../web/src/lib/persistence/conversations';
import { loadMessages } from '../../web/src/lib/persistence/messages';
import { getLocalUserId } from '../../web/src/lib/persistence/shared';
import { initialChatState, useChatStore } from '../../web/src/stores/chatStore';
import { openUserDb } from '../../web/src/test/dbFixture';

beforeAll(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

const MESSAGES = 50_000;
const ROUNDS = 11;
const TARGET_MS = 300;

function median(times: number[]): number {
  return [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)]!;
}

async function timed(run: () => Promise<unknown>): Promise<number> {
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; ++i) {
    const start = performance.now();
    await run();
    times.push(performance.now() - start);
  }
  return median(times);
}

// Two layouts of the 50,000 messages: the open conversation holds 2,000 of them (the rest in 480
// conversations of 100), or all of them.
test.each([
  { open: 2_000, label: 'open conversation of 2,000' },
  { open: MESSAGES, label: 'open conversation of 50,000' },
])(`analytics at ${MESSAGES} messages, $label`, { timeout: 600_000 }, async ({ open }) => {
  const testDb = await openUserDb('alice');
  const raw = testDb.raw();
  const addConversation = raw.prepare(
    "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES (?, ?, ?, ?, 'alice')",
  );
  const insert = raw.prepare(
    `INSERT INTO messages (id, conv_id, role, content, ts, tokens_saved, recall_count, compression_ratio,
       compressed_tokens, customer_charge, gross_savings, customer_savings, ombrix_profit,
       cost_with_tarvo, cost_without_tarvo, user_id)
     VALUES (?, ?, ?, 'some answer text', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'alice')`,
  );
  const day = Date.now() - 200 * 86_400_000;
  const fill = performance.now();
  raw.transaction(() => {
    const rest = MESSAGES - open;
    const conversations = 1 + Math.ceil(rest / 100);
    for (let c = 0; c < conversations; ++c) {
      const at = new Date(day + c * 60_000).toISOString();
      addConversation.run(`c${c}`, `Conversation number ${c} about something`, at, at);
    }
    for (let i = 0; i < MESSAGES; ++i) {
      const conv = i < open ? 'c0' : `c${1 + Math.floor((i - open) / 100)}`;
      const assistant = i % 2 === 1;
      insert.run(
        `m${i}`,
        conv,
        assistant ? 'assistant' : 'user',
        new Date(day + i * 300_000).toISOString(),
        assistant ? i % 97 : 0,
        assistant ? i % 4 : null,
        assistant ? (i % 80) / 100 : null,
        i % 301,
        (i % 5) / 1000,
        (i % 3) / 1000,
        ((i % 3) / 1000) * 0.6,
        ((i % 3) / 1000) * 0.4,
        (i % 5) / 1000,
        (i % 7) / 1000,
      );
    }
  })();
  const filled = performance.now() - fill;

  const db = await getDb();
  const userId = await getLocalUserId();
  const plan = async (query: string, values: unknown[]) =>
    (await db.select<{ detail: string }[]>(`EXPLAIN QUERY PLAN ${query}`, values as string[])).map((r) => r.detail).join('; ');
  const plans = [
    [
      'conversations',
      await plan('SELECT id, title, created_at, updated_at, auto_titled FROM conversations WHERE user_id = $1 ORDER BY updated_at DESC', [userId]),
    ],
    ['messages', await plan('SELECT id FROM messages WHERE conv_id = $1 AND user_id = $2 ORDER BY ts ASC', ['c0', userId])],
  ];

  let loaded = { conversations: 0, messages: 0 };
  const reads = await timed(async () => {
    const conversations = await loadConversations();
    const messages = await loadMessages('c0');
    loaded = { conversations: conversations.length, messages: messages.length };
    useChatStore.setState({ ...initialChatState(), conversations, activeConversationId: 'c0', messages });
  });
  const state = useChatStore.getState();
  const figures = await timed(async () => {
    const local = fallbackMessages(state.messages, 'all', Date.now());
    analyticsFigures(null, local);
    thinSeries(compressionSeries(local, 'all', []));
    topConversations(state.conversations, local);
  });

  console.log(`\n${MESSAGES} messages written in ${filled.toFixed(0)} ms; ${loaded.conversations} conversations, ${loaded.messages} open`);
  for (const [name, detail] of plans) console.log(`  plan, ${name}: ${detail}`);
  console.log(`  reads (conversation list + open conversation)  median ${reads.toFixed(1)} ms`);
  console.log(`  the page's figures and chart rows from them     median ${figures.toFixed(1)} ms`);
  console.log(`  together                                       ${(reads + figures).toFixed(1)} ms   (the page: bench/render/run analytics; target <= ${TARGET_MS} ms)`);
  testDb.close();
});
