// What a screen reader gets from the running window: the accessible tree that the toolkit and the
// web view publish on the session's accessibility bus, read over AT-SPI as a screen reader reads
// it. In English and in Norwegian it names the message input, the send and stop buttons, the
// conversation list's entries, the model picker and the balance; the generating indicator's label
// is there while it shows; a finished answer reaches the polite live region once, whole.
import { execFile } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { expect, test } from 'vitest';
import { titleBar as titleBarEn } from '../../../web/src/i18n/en/account';
import { chat as chatEn } from '../../../web/src/i18n/en/chat';
import { titleBar as titleBarNb } from '../../../web/src/i18n/nb/account';
import { chat as chatNb } from '../../../web/src/i18n/nb/chat';
import { artifactsDir } from '../harness/app';
import { clickButton, FINISHED_ANSWER_SQL, inPage, queryLocalDb, sendMessage, showIn } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'reader@tarvoline.test', name: 'screen-reader', user: { balance: 25 } });
const session = (): Session => file.run.app.session;
const COMPLETIONS = '/v1/chat/completions';
const READER = fileURLToPath(new URL('../harness/atspi.py', import.meta.url));

interface Accessible {
  depth: number;
  role: string;
  name: string;
  description: string;
  states: string[];
  attributes?: Record<string, string>;
  text?: string;
}

let reads = 0;

// The program's accessible objects, as a screen reader finds them on the bus. Each read is kept
// in the artefacts directory.
async function readTree(): Promise<Accessible[]> {
  const { stdout } = await promisify(execFile)('/usr/bin/python3', [READER, ''], { maxBuffer: 64 * 1024 * 1024 });
  const apps = JSON.parse(stdout) as { name: string; objects: Accessible[] }[];
  reads += 1;
  await writeFile(join(artifactsDir, `screen-reader-tree-${reads}.json`), JSON.stringify(apps, null, 1));
  return apps.flatMap((app) => app.objects);
}

// A button as the web view publishes it: a plain one, or one that opens a menu or a list.
const BUTTON_ROLES = ['push button', 'toggle button', 'combo box', 'popup button', 'menu button'];
// Names as they are read out: runs of blanks count as one.
const spoken = (text: string) => text.replace(/\s+/g, ' ').trim();
const buttons = (objects: Accessible[], name: string | RegExp) =>
  objects.filter(
    (o) => BUTTON_ROLES.includes(o.role) && (typeof name === 'string' ? o.name === spoken(name) : name.test(o.name)),
  );

// Waits until the tree holds what `until` looks for; answers that tree.
function treeWhere(until: (objects: Accessible[]) => boolean, what: string): Promise<Accessible[]> {
  return poll(readTree, until, { timeoutMs: 60_000, what: `the accessible tree to hold ${what}` });
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const answers = () =>
  queryLocalDb<{ n: number }>(session(), `SELECT COUNT(*) AS n FROM messages WHERE ${FINISHED_ANSWER_SQL}`);

// The address shows before the layout (and its title bar, with the language button) has rendered.
function waitForLayout(): Promise<boolean> {
  return poll(
    () => session().execute<boolean>(`return document.querySelector('[role="menubar"]') !== null;`),
    (shown) => shown,
    { timeoutMs: 30_000, what: 'the main layout' },
  );
}

const LANGUAGES = [
  { language: 'en', chat: chatEn, titleBar: titleBarEn, conversation: 'Northern lights' },
  { language: 'nb', chat: chatNb, titleBar: titleBarNb, conversation: 'Nordlys' },
] as const;

test.each(LANGUAGES)(
  'in $language the input, the send button, the conversation entries, the model picker and the balance are named',
  async ({ language, chat, titleBar, conversation }) => {
    await waitForLayout();
    await showIn(session(), 'dark', language);
    const before = (await answers())[0]!.n;
    await sendMessage(session(), conversation);
    await poll(answers, (rows) => rows[0]!.n > before, { timeoutMs: 30_000, what: 'the answer' });
    // The entries are named by their titles (the conversation's first words, or its automatic title).
    const titles = await session().execute<string[]>(
      `return [...document.querySelectorAll('[data-testid="chat-sidebar"] nav li button')].map((b) => b.textContent.trim());`,
    );
    expect(titles.length).toBeGreaterThanOrEqual(1);
    const tree = await treeWhere(
      (objects) => titles.every((title) => buttons(objects, title).length > 0) && buttons(objects, chat.send).length > 0,
      `the entries ${JSON.stringify(titles)} and the send button`,
    );
    const input = tree.filter((o) => o.name === spoken(chat.placeholder) && o.states.includes('editable'));
    expect(input.map((o) => o.role), 'the message input').not.toEqual([]);
    expect(buttons(tree, chat.send), 'the send button').toHaveLength(1);
    expect(buttons(tree, new RegExp(`^${escape(chat.modelSelect)}: \\S`)), 'the model picker').toHaveLength(1);
    // The title bar's chip and the chat page's: both read the label with the amount.
    const balance = buttons(tree, new RegExp(`^${escape(titleBar.balanceLabel)}\\s*:\\s*\\S+`));
    expect(balance.length, 'the balance').toBeGreaterThanOrEqual(1);
    // The conversation list: a landmark of its own, whose entries are its buttons.
    const list = tree.find((o) => o.name === chat.chatSidebarTitle && o.role !== 'heading');
    expect(list, 'the conversation list').toBeDefined();
  },
);

test('while an answer is on its way, the stop button and the generating label are there; the answer is announced once', async () => {
  await showIn(session(), 'dark', 'en');
  await file.standIns.control.addFault({ path: COMPLETIONS, times: 1, stream: { stallAfter: 0 } });
  await sendMessage(session(), 'Aurora forecast');
  const tree = await treeWhere(
    (objects) => buttons(objects, chatEn.stopGeneration).length > 0,
    'the stop button',
  );
  expect(
    tree.filter((o) => o.name === titleBarEn.generatingResponse),
    'the generating indicator, named',
  ).not.toEqual([]);
  await clickButton(session(), chatEn.stopGeneration);
  await treeWhere((objects) => buttons(objects, chatEn.send).length > 0, 'the send button again');

  // An answer in many pieces: the live region changes once, when it has ended, to the whole text.
  const answer = 'Clear skies over Tromsø tonight, with a strong chance of aurora after ten.';
  await file.standIns.control.addFault({ path: COMPLETIONS, times: 1, stream: { text: answer, chunkDelayMs: 40, pieceChars: 6 } });
  await inPage(
    session(),
    `const region = document.querySelector('[aria-live="polite"][data-testid="answer-announcer"]');
     window.__announced = [];
     new MutationObserver(() => window.__announced.push(region.textContent)).observe(region, { subtree: true, childList: true, characterData: true });
     return null;`,
  );
  await sendMessage(session(), 'And tomorrow?');
  const announced = await poll(
    () => session().execute<string[]>('return window.__announced;'),
    (changes) => changes.length > 0,
    { timeoutMs: 30_000, what: 'the announcement' },
  );
  await poll(
    () => session().execute<boolean>(`return !document.querySelector('textarea').disabled;`),
    (ready) => ready,
    { timeoutMs: 30_000, what: 'the answer to end' },
  );
  expect(await session().execute<string[]>('return window.__announced;')).toEqual([answer]);
  expect(announced).toEqual([answer]);
  const spoken = await treeWhere(
    (objects) => objects.some((o) => o.attributes?.live === 'polite' && (o.text ?? o.name).includes(answer)),
    'the answer in a polite live region',
  );
  expect(spoken.filter((o) => o.attributes?.live === 'polite' && (o.text ?? o.name).includes(answer))).toHaveLength(1);
});
