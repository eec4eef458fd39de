// e2e: runs alone
// (it measures how lively the page stays during a 1 MB answer: beside seven other windows on a
// busy machine that says more of the machine than of the page)
//
// Long and hostile answers in the real window, against the stand-in proxy: a 1 MB answer streams
// while the page keeps answering, and the input takes typed text soon after the stop; a stored
// answer full of unclosed formula openers opens without freezing the page; and an answer cut by a
// killed process is there after the restart with the lost-connection notice.
//
// Time bounds here are generous liveness bounds, far above what the window needs (the targets are
// measured in bench/): a window blocked by the answer takes tens of seconds.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { endFileRun, startSignedInRun, type AccountRun } from '../harness/account';
import { artifactsDir, launchApp } from '../harness/app';
import {
  clickButton,
  inPage,
  LOST_NOTICE as LOST,
  queryLocalDb,
  sendMessage as sendWhenReady,
  waitForPath,
  waitForStartUp,
} from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const COMPLETIONS = '/v1/chat/completions';

// Sends once the input takes text (no answer is running).
const sendMessage = (session: Session, text: string) => sendWhenReady(session, text, 60_000);

// The text of the last answer on the page, with its white space made single blanks.
function lastAnswerText(session: Session): Promise<string> {
  return inPage<string>(
    session,
    `const answers = document.querySelectorAll('[data-role="assistant"]');
     const last = answers[answers.length - 1];
     return last ? last.textContent.replace(/\\s+/g, ' ').trim() : '';`,
  );
}

// The height of the last answer on the page. It grows with what is shown, while its text need
// not: the groups of a long answer far above the view are kept as empty boxes of their size.
function lastAnswerHeight(session: Session): Promise<number> {
  return inPage<number>(
    session,
    `const answers = document.querySelectorAll('[data-role="assistant"]');
     const last = answers[answers.length - 1];
     return last ? last.getBoundingClientRect().height : 0;`,
  );
}

// Clicks the sidebar's entry of the stored conversation `convId`.
async function openFromSidebar(session: Session, convId: string): Promise<void> {
  if (!/^[0-9a-f-]{36}$/.test(convId)) throw new Error(`not a conversation id: ${convId}`);
  const [row] = await queryLocalDb<{ title: string }>(session, `SELECT title FROM conversations WHERE id = '${convId}'`);
  if (!row) throw new Error(`no stored conversation ${convId}`);
  await clickButton(session, row.title, { within: '[data-testid="chat-sidebar"]', timeoutMs: 20_000 });
}

interface StoredAnswer {
  id: string;
  conv_id: string;
  content: string;
}

function storedAnswers(session: Session): Promise<StoredAnswer[]> {
  return inPage<StoredAnswer[]>(
    session,
    `const db = await call('plugin:sql|load', { db: 'sqlite:tvq.db' });
     return call('plugin:sql|select', { db, values: [], query:
       "SELECT id, conv_id, content FROM messages WHERE role = 'assistant' ORDER BY ts" });`,
  );
}

// Opens a stored conversation in the main window, as quick chat's "Open in main window" does.
function openConversation(session: Session, convId: string): Promise<void> {
  return inPage<void>(
    session,
    `await call('plugin:event|emit', { event: 'quickchat:open-in-main', payload: { convId: args[0] } });
     return null;`,
    [convId],
  );
}

// How long one script round trip takes, as the page sees it: from the call until the page's
// next frame has run.
async function roundTrip(session: Session): Promise<number> {
  const started = Date.now();
  await inPage<null>(session, 'await new Promise((resolve) => requestAnimationFrame(resolve)); return null;');
  return Date.now() - started;
}

// A script round trip or a key press that takes longer than this means the window froze.
const LIVELY_MS = 10_000;

// The message box's state and value.
function messageBox(session: Session): Promise<{ disabled: boolean; value: string }> {
  return inPage(
    session,
    `const box = document.querySelector('textarea');
     return { disabled: box.disabled, value: box.value };`,
  );
}

// About `size` characters of an answer that uses every construct the chat renders.
function longAnswer(size: number): string {
  const block = [
    '## Section heading',
    'A paragraph of plain prose with **bold words** and an inline formula \\(a^2 + b^2 = c^2\\), then more text.',
    'Another line of the same paragraph, long enough to wrap inside the bubble at the usual width of the window.',
    '```ts',
    'const total = items.reduce((sum, item) => sum + item.price, 0);',
    '```',
    '$$\\int_0^1 x^2 \\, dx = \\frac{1}{3}$$',
    '',
  ].join('\n');
  return block.repeat(Math.ceil(size / (block.length + 1)));
}

let standIns: StandIns;
let run: AccountRun | undefined;

beforeAll(async () => {
  standIns = await startStandIns();
  run = await startSignedInRun(standIns, {
    email: 'long-answers@tarvoline.test',
    name: 'answers-first',
    user: { balance: 25 },
  });
});

afterAll(() => endFileRun(run, standIns));

describe('long and hostile answers', () => {
  test('a 1 MB answer streams while the page keeps answering, and the stop button ends it', async () => {
    const session = run!.app.session;
    const text = longAnswer(1_000_000);
    // 6,000 pieces of 5 characters a second: the megabyte takes about 40 s to arrive.
    await standIns.control.addFault({ path: COMPLETIONS, times: 1, stream: { text, chunksPerSecond: 6000, pieceChars: 5 } });
    await sendMessage(session, 'Write me a very long answer');

    // While it streams the page answers script calls and keeps showing more of the answer.
    const trips: number[] = [];
    const firstShown = (await lastAnswerText(session)).length;
    const samples: number[] = [];
    let stopOffered = 0;
    for (let i = 0; i < 8; i++) {
      trips.push(await roundTrip(session));
      samples.push(Math.round(await lastAnswerHeight(session)));
      if (await inPage<boolean>(session, `return !!document.querySelector('button[aria-label="Stop generation"]:not(:disabled)');`))
        stopOffered += 1;
    }
    console.info(`[answers] round trips while streaming (ms): ${trips.join(', ')}; heights of the answer (px): ${samples.join(', ')}`);
    expect(samples.at(-1)).toBeGreaterThan(samples[0]!);
    expect(Math.max(...trips)).toBeLessThan(LIVELY_MS);
    // The input bar offers its stop button throughout; the message box waits for the answer.
    expect(stopOffered).toBeGreaterThanOrEqual(7);
    expect((await messageBox(session)).disabled).toBe(true);

    // The stop button ends it. What arrived before it is still shown at the reveal's pace, which
    // takes a share of the queue on every tick, so the box takes text again within seconds; keys
    // typed into it then land in it.
    const stoppedAt = Date.now();
    await clickButton(session, 'Stop generation');
    await poll(() => messageBox(session), (box) => !box.disabled, { timeoutMs: 60_000, what: 'the message box to take text after the stop' });
    const usableAfter = Date.now() - stoppedAt;
    // Key by key: the bound is for one key press, as for a script round trip.
    const box = await session.findElement('textarea');
    const keys: number[] = [];
    for (const key of 'Typed after the stop') {
      const pressed = Date.now();
      await session.sendKeys(box, key);
      keys.push(Date.now() - pressed);
    }
    expect((await messageBox(session)).value).toBe('Typed after the stop');
    const typedIn = keys.reduce((sum, ms) => sum + ms, 0);
    console.info(`[answers] the message box took text ${usableAfter} ms after the stop; typing took ${typedIn} ms, the slowest key ${Math.max(...keys)} ms`);
    expect(Math.max(...keys)).toBeLessThan(LIVELY_MS);
    expect(await roundTrip(session)).toBeLessThan(LIVELY_MS);

    // The text shown so far is the answer, stored without the notice.
    await sendMessage(session, 'Thanks');
    const rows = await poll(
      () => storedAnswers(session),
      (all) => all.length >= 2 && all.at(-1)!.content !== '',
      { timeoutMs: 60_000, what: 'the answer after the stop, and the next one' },
    );
    const stopped = rows.at(-2)!.content;
    expect(stopped.length).toBeGreaterThan(firstShown);
    expect(text.startsWith(stopped)).toBe(true);
    await session.screenshot(join(artifactsDir, 'answers-long.png'));
  }, 300_000);

  test('a stored answer of 120,000 unclosed formula openers opens without freezing the page', async () => {
    const session = run!.app.session;
    const hostile = '\\('.repeat(120_000);
    await standIns.control.addFault({ path: COMPLETIONS, times: 1, stream: { text: hostile, chunkDelayMs: 0 } });
    await sendMessage(session, 'A hostile answer');
    const rows = await poll(
      () => storedAnswers(session),
      (all) => all.at(-1)?.content.length === hostile.length,
      { timeoutMs: 120_000, intervalMs: 1000, what: 'the hostile answer to be stored' },
    );
    const convId = rows.at(-1)!.conv_id;

    // Opened again from the database, as after a restart; the page answers while it opens.
    await openConversation(session, rows.at(-2)!.conv_id);
    await openConversation(session, convId);
    const whileOpening = await roundTrip(session);
    await poll(
      () => lastAnswerText(session),
      (shown) => shown.length === hostile.length,
      { timeoutMs: 30_000, what: 'the hostile answer on the page' },
    );
    const afterOpening = await roundTrip(session);
    console.info(`[answers] round trip while opening the hostile answer: ${whileOpening} ms, after: ${afterOpening} ms`);
    expect(whileOpening).toBeLessThan(LIVELY_MS);
    expect(afterOpening).toBeLessThan(LIVELY_MS);
    await session.screenshot(join(artifactsDir, 'answers-hostile.png'));
  }, 200_000);

  test('an answer cut by a killed process shows after the restart with the lost-connection notice', async () => {
    const session = run!.app.session;
    const prose = 'Plain words stream one after another so that the text can be compared exactly. ';
    await standIns.control.addFault({
      path: COMPLETIONS,
      times: 1,
      stream: { text: prose, chunkDelayMs: 20, durationMs: 60_000 },
    });
    await sendMessage(session, 'Keep talking until I pull the plug');
    await poll(() => lastAnswerText(session), (shown) => shown.startsWith('Plain words') && shown.length > 400, {
      timeoutMs: 30_000,
      what: 'part of the answer on the page',
    });
    const earlier = await lastAnswerText(session);
    // The stored row catches up with the screen: a row written after `earlier` was shown holds
    // all of it.
    const storedThen = (await storedAnswers(session)).at(-1)?.content;
    await poll(() => storedAnswers(session), (rows) => rows.at(-1)?.content !== storedThen, {
      timeoutMs: 30_000,
      what: 'the answer row to be written again',
    });
    const shownAtKill = await lastAnswerText(session);
    process.kill(run!.app.pid, 'SIGKILL');
    await run!.app.stop();

    run!.app = await launchApp({ profile: run!.profile, name: 'answers-second' });
    const restarted = run!.app.session;
    await waitForStartUp(restarted);
    await waitForPath(restarted, '/chat');
    const answer = (await storedAnswers(restarted)).at(-1)!;
    expect(answer.content.endsWith(`\n\n${LOST}`)).toBe(true);

    // From the sidebar, as its user would: the window shows /chat a moment before it listens for
    // a conversation handed over from quick chat.
    await openFromSidebar(restarted, answer.conv_id);
    const restored = await poll(() => lastAnswerText(restarted), (shown) => shown.endsWith(LOST), {
      timeoutMs: 20_000,
      what: 'the cut answer with its notice',
    });
    const text = restored.slice(0, -LOST.length).trim();
    expect(text.startsWith(earlier), `${earlier.length} characters shown, ${text.length} restored`).toBe(true);
    expect(shownAtKill.startsWith(text) || text.startsWith(shownAtKill)).toBe(true);
    await restarted.screenshot(join(artifactsDir, 'answers-after-kill.png'));
  });
});
