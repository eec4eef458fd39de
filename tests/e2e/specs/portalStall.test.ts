// A portal that accepts connections and never answers holds up nothing else: with every portal
// request held and more of them under way than the host has workers, a chat answer through the
// proxy arrives in about the time it takes with the portal answering, and a file command answers
// at once.
import { describe, expect, test } from 'vitest';
import { useSignedInRun } from '../harness/signedIn';
import { waitForFaults } from '../harness/standins';
import { inPage, sendMessage } from '../harness/page';
import { poll, type Session } from '../harness/webdriver';

const run = useSignedInRun({
  email: 'silent-portal@tarvoline.test',
  name: 'portal-stall',
  // A user with credits: at a balance of 0 every model of the proxy is disabled.
  user: { balance: 25 },
});

// Each answer ends with its own mark; its pace is the stand-in's, the same for every answer.
const ANSWER_WORDS = Array.from({ length: 45 }, (_, i) => `word${i}`).join(' ');
const answerText = (mark: string) => `${ANSWER_WORDS} ${mark}`;

function marksShown(session: Session, mark: string): Promise<boolean> {
  return inPage<boolean>(
    session,
    `return (document.querySelector('main') ?? document.body).textContent.includes(args[0]);`,
    [mark],
  );
}

// Sends a message whose answer the proxy paces, and answers the milliseconds from the send until
// the whole answer is on screen.
async function timedAnswer(session: Session, mark: string, timeoutMs: number): Promise<number> {
  await run.standIns.control.addFault({
    server: 'proxy',
    path: '/v1/chat/completions',
    stream: { text: answerText(mark), chunksPerSecond: 8 },
  });
  const started = Date.now();
  // The question leaves the mark out: the mark on screen is the answer's, not the question's.
  await sendMessage(session, 'Tell me more, please.');
  await poll(() => marksShown(session, mark), Boolean, {
    timeoutMs,
    intervalMs: 50,
    what: `the answer ending in ${mark}`,
  });
  return Date.now() - started;
}

// Milliseconds a file command takes from the page, as the page measures it.
function timedFileCommand(session: Session): Promise<number> {
  return inPage<number>(
    session,
    `const started = performance.now();
     const entries = await call('fs_list_directory', { path: '/tmp' });
     if (!Array.isArray(entries)) throw new Error('no listing');
     return performance.now() - started;`,
  );
}

describe('a silent portal', () => {
  test('holds up neither a chat answer through the proxy nor a file command', async () => {
    const session = run.run.app.session;
    const control = run.standIns.control;

    // The machine's load makes single answers vary: each side is the fastest of its tries. A
    // portal that holds the answer up holds up every try alike.
    const answering = Math.min(
      await timedAnswer(session, 'MARK-ANSWERING-1', 60_000),
      await timedAnswer(session, 'MARK-ANSWERING-2', 60_000),
    );
    const fileAnswering = await timedFileCommand(session);

    // Every portal request from now on is held, its connection open; the page asks for more
    // distinct portal reads than the host has threads, as its timers and pages would.
    await control.addFault({ server: 'portal', path: '/*', hang: true, times: null });
    const held = 24;
    await inPage<null>(
      session,
      `const origin = args[0];
       for (let i = 0; i < args[1]; i++) {
         void call('http_request', { req: { url: origin + '/api/me?held=' + i, method: 'GET',
           headers: {}, body: null } }).catch(() => {});
       }
       return null;`,
      [run.standIns.dev.portalOrigin, held],
    );
    await waitForFaults(
      control,
      (rules) => rules.reduce((sum, rule) => sum + rule.used, 0) >= held,
      'the held portal requests to arrive',
    );

    // A liveness bound, not a speed target: far below the minute a held request waits, and
    // wide enough for a loaded machine (the listing takes milliseconds).
    const fileSilent = await timedFileCommand(session);
    expect(fileSilent).toBeLessThan(1_000);

    let silent = Infinity;
    for (let attempt = 1; attempt <= 3 && silent >= 2 * answering; attempt++) {
      silent = Math.min(
        silent,
        await timedAnswer(session, `MARK-SILENT-${attempt}`, Math.max(30_000, 3 * answering)),
      );
    }
    console.log(
      `[portal-stall] chat answer ${answering} ms with the portal answering, ${silent} ms with ` +
        `it silent; file command ${fileAnswering.toFixed(1)} ms, then ${fileSilent.toFixed(1)} ms`,
    );
    expect(silent).toBeLessThan(2 * answering);
  }, 180_000);
});
