// Chatting as the user meets it, against the stand-in proxy: a message streams an answer that the
// page renders (heading, code block, formulas), the request carries the proxy's headers, the
// answer and its figures are stored and survive a restart, a cut stream and a rate limit show
// their texts, and quick chat answers and hands its conversation to the main window.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { endFileRun, startSignedInRun, type AccountRun } from '../harness/account';
import { artifactsDir, launchApp } from '../harness/app';
import {
  clickButton,
  inPage,
  LOST_NOTICE,
  sendMessage,
  waitForPath,
  waitForStartUp,
} from '../harness/page';
import { expectNotFound } from '../harness/routeGuard';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'chatter@tarvoline.test';
const COMPLETIONS = '/v1/chat/completions';

interface Rendered {
  headings: string[];
  code: string[];
  katex: number;
  text: string;
}

const READ_RENDERED = `
  const main = document.querySelector('main') ?? document.body;
  return {
    headings: [...main.querySelectorAll('h1, h2, h3, h4')].map((h) => h.textContent.trim()),
    code: [...main.querySelectorAll('pre code, pre')].map((c) => c.textContent),
    katex: main.querySelectorAll('.katex').length,
    text: main.textContent,
  };
`;

function waitForRendered(session: Session, until: (r: Rendered) => boolean, what: string) {
  return poll(() => inPage<Rendered>(session, READ_RENDERED), until, { timeoutMs: 20_000, what });
}

interface StoredMessage {
  conv_id: string;
  role: string;
  content: string;
  original_tokens: number;
  compressed_tokens: number;
  tokens_saved: number;
}

function storedMessages(session: Session): Promise<StoredMessage[]> {
  return inPage<StoredMessage[]>(
    session,
    `const db = await call('plugin:sql|load', { db: 'sqlite:tvq.db' });
     return call('plugin:sql|select', { db, values: [], query:
       'SELECT conv_id, role, content, original_tokens, compressed_tokens, tokens_saved ' +
       'FROM messages ORDER BY ts' });`,
  );
}

let standIns: StandIns;
let run: AccountRun | undefined;

beforeAll(async () => {
  standIns = await startStandIns();
  // A user with credits: at a balance of 0 every model of the proxy is disabled.
  run = await startSignedInRun(standIns, { email: EMAIL, name: 'chat-first', user: { balance: 25 } });
});

afterAll(() => endFileRun(run, standIns));

describe('the chat page', () => {
  test('streams an answer, renders it, and stores it with its figures', async () => {
    const mark = await standIns.logMark();
    await sendMessage(run!.app.session, 'Show me what you can render');

    const shown = await waitForRendered(
      run!.app.session,
      (r) => r.text.includes('In short:') && r.katex >= 2,
      'the streamed answer to be shown in full',
    );
    expect(shown.headings).toEqual(
      expect.arrayContaining(['Answer from the local proxy', 'A code block', 'A formula']),
    );
    expect(shown.code.join('\n')).toContain('function add(a: number, b: number): number {');
    await run!.app.session.screenshot(join(artifactsDir, 'chat-answer.png'));

    const [request] = await standIns.logSince(mark, COMPLETIONS);
    expect(request?.status).toBe(200);
    expect(request!.headers).toMatchObject({
      'content-type': 'application/json',
      'x-tarvo-key': '[redacted]',
      authorization: 'Bearer [redacted]',
      'x-client-id': 'tvq',
      'x-tarvo-budget': '3',
      'x-client-request-id': expect.stringMatching(/^[0-9a-f-]{36}$/),
      'x-tarvo-conversation-id': expect.stringMatching(/^[0-9a-f-]{36}$/),
    });
    expect((request!.body as { stream?: unknown }).stream).toBe(true);

    // The page shows "In short:" a moment before the answer ends; until it ends, the stored row
    // is the partial one, ending in the lost-connection notice.
    const finished = (row: StoredMessage) =>
      row.role === 'assistant' && row.content.includes('In short:') && !row.content.endsWith(LOST_NOTICE);
    const stored = await poll(
      () => storedMessages(run!.app.session),
      (rows) => rows.some(finished),
      { timeoutMs: 20_000, what: 'the finished answer to be stored' },
    );
    const [question, answer] = stored;
    expect(question).toMatchObject({ role: 'user', content: 'Show me what you can render' });
    expect(answer).toMatchObject({ role: 'assistant', conv_id: question!.conv_id });
    expect(answer!.content).toContain('## Answer from the local proxy');
    expect(answer!.original_tokens).toBeGreaterThan(0);
  });

  test('keeps the conversation across a restart', async () => {
    const before = await storedMessages(run!.app.session);
    await run!.app.quitByClosingWindow();
    run!.app = await launchApp({ profile: run!.profile, name: 'chat-second' });
    await waitForStartUp(run!.app.session);
    await waitForPath(run!.app.session, '/chat');
    expect(await storedMessages(run!.app.session)).toEqual(before);
  });

  test.each([
    ['a cut stream', { stream: { cutAfter: 3 } }, 'Connection to the Tarvo service was lost.'],
    ['a rate limit', { preset: 'rate_limit', retryAfter: 12 }, 'Try again in 12s.'],
  ])('shows %s as its text', async (_name, fault, text) => {
    await standIns.control.addFault({ path: COMPLETIONS, times: 1, ...fault });
    await sendMessage(run!.app.session, `And now ${_name}`);
    await waitForRendered(run!.app.session, (r) => r.text.includes(text), `the text for ${_name}`);
  });
});

describe('quick chat', () => {
  test('answers in its own window and hands the conversation to the main window', async () => {
    // Opening the handed-over conversation pulls its messages, which may reach the portal before
    // the quick-chat window's write has created it there: the portal knows no such conversation.
    expectNotFound('GET', '/api/ai/conversations/*');
    const session = run!.app.session;
    const main = await session.windowHandle();
    await inPage(
      session,
      `await call('plugin:webview|create_webview_window', {
         options: { label: 'quickchat', url: '/quickchat', width: 400, height: 280 } });
       return null;`,
    );
    const handles = await poll(
      () => session.windowHandles(),
      (all) => all.length === 2,
      { timeoutMs: 10_000, what: 'the quick-chat window' },
    );
    await session.switchToWindow(handles.find((handle) => handle !== main)!);
    await waitForPath(session, '/quickchat');
    await waitForStartUp(session);
    await sendMessage(session, 'Quick question from the overlay');
    await waitForRendered(session, (r) => r.text.includes('In short:'), 'the quick answer');
    const stored = await storedMessages(session);
    const asked = stored.find((row) => row.content === 'Quick question from the overlay');
    expect(asked).toBeDefined();

    await clickButton(session, 'Open in main window');
    await session.switchToWindow(main);
    await waitForPath(session, '/chat');
    await waitForRendered(
      session,
      (r) => r.text.includes('Quick question from the overlay'),
      'the quick-chat conversation in the main window',
    );
  });
});
