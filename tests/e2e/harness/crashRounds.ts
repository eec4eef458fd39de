// Crash safety: the program is killed with SIGKILL at a random moment of a streamed answer or of
// the outbox delivering conversation writes to the portal, several rounds in a row on one profile
// (ten rounds over the files crash1.test.ts and crash2.test.ts, which run side by side). After
// every restart the database passes its integrity check and holds every message the user sent; at
// the end the outbox has delivered everything it holds, and no write ran twice (the portal ran
// each Idempotency-Key at most once; repeats are answered as replays).
//
// The kill points come from a seeded generator: a failing round is replayed with the seed it
// prints, as TVQ_CRASH_SEED=<seed> scripts/e2e specs/crash1.test.ts (or crash2).
import { afterAll, beforeAll, expect, test } from 'vitest';
import { endFileRun, startSignedInRun, type AccountRun } from './account';
import { launchApp } from './app';
import { inPage, queryLocalDb, sendMessage, waitForPath, waitForStartUp } from './page';
import { startStandIns, type LogEntry, type StandIns } from './standins';
import { poll, waitForProcessExit } from './webdriver';
import { seededRandom } from '../../../web/src/test/seededRandom';

const COMPLETIONS = '/v1/chat/completions';
const CONVERSATION_WRITES = '/api/ai/conversations*';

const seed = process.env.TVQ_CRASH_SEED
  ? Number(process.env.TVQ_CRASH_SEED)
  : Math.floor(Math.random() * 2 ** 31);
const random = seededRandom(seed);

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

interface StoredMessage {
  id: string;
  role: string;
  content: string;
}

// Registers the file's hooks and tests: rounds `first` to `last` of the kills, for the user
// `email`, on one profile.
export function testCrashRounds({ email, first, last }: { email: string; first: number; last: number }): void {
  let standIns: StandIns;
  let run: AccountRun | undefined;

  beforeAll(async () => {
    console.log(`crash rounds: seed ${seed} (replay with TVQ_CRASH_SEED=${seed})`);
    standIns = await startStandIns();
    run = await startSignedInRun(standIns, { email, name: `crash-${first - 1}`, user: { balance: 25 } });
  });

  afterAll(() => endFileRun(run, standIns));

  // The portal's conversation writes of the run, and how often each Idempotency-Key really ran
  // (successfully and not as a replay).
  async function portalWrites(): Promise<{ writes: LogEntry[]; runs: Map<string, number> }> {
    const writes = (await standIns.control.log({ server: 'portal' })).filter(
      (entry) => typeof entry.note['idempotencyKey'] === 'string',
    );
    const runs = new Map<string, number>();
    for (const entry of writes) {
      const key = entry.note['idempotencyKey'] as string;
      const ran = entry.status < 300 && entry.note['replayed'] !== true ? 1 : 0;
      runs.set(key, (runs.get(key) ?? 0) + ran);
    }
    return { writes, runs };
  }

  // Kills the program without warning and starts it again on the same profile.
  async function killAndRestart(name: string): Promise<void> {
    const app = run!.app;
    process.kill(app.pid, 'SIGKILL');
    await waitForProcessExit(app.pid, 5_000, `the killed program (pid ${app.pid}) to end`);
    // The session died with the program: ending it can only fail now.
    await app.stop().catch(() => {});
    await standIns.control.clearFaults();
    run!.app = await launchApp({ profile: run!.profile, name });
    await waitForStartUp(run!.app.session);
    await waitForPath(run!.app.session, '/chat');
  }

  test(`kills ${first} to ${last} during answers and deliveries lose no message and run no write twice`, async () => {
    const sent: string[] = [];
    for (let round = first; round <= last; round++) {
      const session = run!.app.session;
      // Odd rounds kill inside the delivery of the writes the message queued (each held up at the
      // portal, so the kill finds them in flight), even rounds inside a streamed answer. The drain's
      // lock ends with the killed program, so every restart delivers again.
      const during = round % 2 === 1 ? 'delivery' : 'answer';
      const killAfterMs = Math.floor(random() * (during === 'answer' ? 2_500 : 3_000));
      const label = `round ${round} (seed ${seed}): kill ${killAfterMs} ms into the ${during}`;
      if (during === 'answer') {
        await standIns.control.addFault({
          path: COMPLETIONS,
          times: 1,
          stream: { chunkDelayMs: 60, durationMs: 3_000 },
        });
      } else {
        await standIns.control.addFault({
          server: 'portal',
          path: CONVERSATION_WRITES,
          times: null,
          delayMs: 200 + Math.floor(random() * 600),
        });
      }
      const text = `Crash round ${round}, seed ${seed}`;
      await sendMessage(session, text);
      sent.push(text);
      // Sent: the page shows it.
      await poll(
        () => inPage<string>(session, `return (document.querySelector('main') ?? document.body).textContent;`),
        (shown) => shown.includes(text),
        { timeoutMs: 10_000, what: `${label}: the message on screen` },
      );
      // The page shows a message first and stores it a moment later (the store appends, then
      // saves): the kill's clock starts once the row is there, so the rounds judge what a kill
      // does to stored messages, not that moment.
      await poll(
        () =>
          queryLocalDb<{ n: number }>(
            session,
            `SELECT count(*) AS n FROM messages WHERE role = 'user' AND content = $1`,
            [text],
          ),
        (rows) => rows[0]?.n === 1,
        { timeoutMs: 10_000, what: `${label}: the message stored` },
      );
      await sleep(killAfterMs);
      await killAndRestart(`crash-${round}`);

      const restarted = run!.app.session;
      expect(await queryLocalDb(restarted, 'PRAGMA integrity_check'), label).toEqual([
        { integrity_check: 'ok' },
      ]);
      const stored = await queryLocalDb<StoredMessage>(
        restarted,
        `SELECT id, role, content FROM messages WHERE role = 'user'`,
      );
      const storedTexts = stored.map((m) => m.content);
      for (const message of sent) expect(storedTexts, `${label}: "${message}" stored`).toContain(message);
    }

    // Delivery after the last restart: items a killed pass had tried wait out their back-off, and
    // the worker looks every minute.
    const session = run!.app.session;
    const waitingSince = Date.now();
    await poll(
      () => queryLocalDb<{ n: number }>(session, 'SELECT COUNT(*) AS n FROM outbox'),
      (rows) => rows[0]?.n === 0,
      { timeoutMs: 240_000, intervalMs: 2_000, what: 'the outbox to deliver every write' },
    );

    // No write ran twice: at most one successful run per Idempotency-Key that was not a replay.
    const { writes, runs } = await portalWrites();
    expect(writes.length).toBeGreaterThan(0);
    const replays = writes.filter((entry) => entry.note['replayed'] === true).length;
    console.log(
      `crash rounds: ${runs.size} writes, ${replays} answered as replays, delivered ` +
        `${Math.round((Date.now() - waitingSince) / 1000)} s after the last restart`,
    );
    const twice = [...runs].filter(([, n]) => n > 1);
    expect(twice, 'Idempotency-Keys run more than once').toEqual([]);
  }, 600_000);

  // Every row a round stored reaches the portal: a row is stored together with the id of the write it
  // owes, and what a kill left owed is queued again at the restart. Runs after the rounds above, on
  // their profile.
  test('every write of the rounds ran once and every stored message reached the portal', async () => {
    const { runs } = await portalWrites();
    const never = [...runs].filter(([, n]) => n === 0);
    expect(never, 'Idempotency-Keys that never ran').toEqual([]);

    const local = await queryLocalDb<StoredMessage>(
      run!.app.session,
      `SELECT id, role, content FROM messages WHERE role = 'user'`,
    );
    const user = (await standIns.control.user(email)) as {
      conversations: { messages: { id: string }[] }[];
    };
    const atPortal = new Set(user.conversations.flatMap((c) => c.messages.map((m) => m.id)));
    expect(local.length).toBeGreaterThan(0);
    for (const message of local)
      expect(atPortal.has(message.id), `"${message.content}" at the portal`).toBe(true);
  });
}
