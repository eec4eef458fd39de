// The main road with the keyboard alone, as real key presses and no pointer event at all: sign in,
// get started, send a message (Shift+Enter breaks the line, Enter sends), open a conversation from
// the sidebar and rename it, open settings through the menu bar, open and close the page help
// with F1 and Escape, sign out. At every focus the focused control shows a ring; the dialogs and
// the drawer keep Tab inside and give the focus back to what opened them; the menus open and
// move with the arrow keys. Screenshots of focus rings in both themes.
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { endAccountRun, startAccountRun, type AccountRun } from '../harness/account';
import { artifactsDir } from '../harness/app';
import {
  FINISHED_ANSWER_SQL,
  inPage,
  nextFrames,
  pressUntil,
  queryLocalDb,
  SIGNED_OUT_SCREEN_TEXT,
  waitForPath,
  waitForRootText,
} from '../harness/page';
import { startStandIns, waitForFaults, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'keys@tarvoline.test';

// WebDriver key codes.
const TAB = '\uE004';
const ENTER = '\uE007';
const ESCAPE = '\uE00C';
const SHIFT = '\uE008';
const CONTROL = '\uE009';
const F1 = '\uE031';
const F10 = '\uE03A';
const DOWN = '\uE015';
const UP = '\uE013';
const RIGHT = '\uE014';

let standIns: StandIns;
let run: AccountRun;
const session = (): Session => run.app.session;

beforeAll(async () => {
  standIns = await startStandIns();
  run = await startAccountRun(standIns, { email: EMAIL, name: 'keyboard', user: { balance: 25 } });
});

afterAll(async () => {
  try {
    await endAccountRun(run);
  } finally {
    await standIns?.close();
  }
});

interface Focused {
  // Tag, role and name of the focused element, for messages.
  what: string;
  name: string;
  role: string;
  // A ring shows: a visible outline, or a box shadow with a spread of at least 1 px.
  ring: boolean;
  // Inside the open modal dialog (none open: null).
  inDialog: boolean | null;
}

const READ_FOCUSED = `
  const el = document.activeElement;
  const dialog = document.querySelector('[aria-modal="true"]');
  if (!el || el === document.body) return { what: 'body', name: '', role: '', ring: false, inDialog: dialog ? false : null };
  const alpha = (colour) => {
    const parts = (colour.match(/rgba?\\(([^)]*)\\)/) || [null, '0,0,0,1'])[1].split(',');
    return parts.length > 3 ? parseFloat(parts[3]) : 1;
  };
  const style = getComputedStyle(el);
  const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1 && alpha(style.outlineColor) > 0;
  const shadows = style.boxShadow === 'none' ? [] : style.boxShadow.split(/,(?![^(]*\\))/);
  const shadow = shadows.some((one) => {
    const colour = (one.match(/rgba?\\([^)]*\\)/) || ['rgb(0,0,0)'])[0];
    const lengths = one.replace(/rgba?\\([^)]*\\)/, '').match(/-?[\\d.]+px/g) || [];
    return lengths.length >= 4 && parseFloat(lengths[3]) >= 1 && alpha(colour) > 0;
  });
  const name = (el.getAttribute('aria-label') || el.textContent || el.getAttribute('title') || '').trim().slice(0, 80);
  const role = el.getAttribute('role') || el.tagName.toLowerCase();
  return { what: role + ' ' + JSON.stringify(name), name, role, ring: outline || shadow, inDialog: dialog ? dialog.contains(el) : null };
`;

async function focused(): Promise<Focused> {
  return session().execute<Focused>(READ_FOCUSED);
}

// The focus after a key press, once it shows a ring: a focus that lands somewhere without one
// fails the test, naming the control.
async function expectRing(): Promise<Focused> {
  await nextFrames(session());
  const now = await focused();
  expect(now.ring, `a focus ring on ${now.what}`).toBe(true);
  return now;
}

// A key that leaves the page: the next one starts with the focus at its top, on nothing.
async function leaveBy(key: string): Promise<void> {
  await session().pressKeys(key);
}

async function press(...keys: (string | string[])[]): Promise<Focused> {
  await session().pressKeys(...keys);
  return expectRing();
}

// Presses Tab (Shift+Tab when `back`) until the focus is on a control whose name starts with
// `name`, checking the ring at every stop. Past the last control the focus leaves the page (the
// document's body has it) and the next Tab brings it back to the first: that one stop is the
// only one without a control.
async function tabTo(name: string, { back = false, role }: { back?: boolean; role?: string } = {}): Promise<Focused> {
  const seen: string[] = [];
  for (let i = 0; i < 120; i++) {
    await session().pressKeys(back ? [SHIFT, TAB] : TAB);
    const edge = (await focused()).what === 'body' && seen.at(-1) !== 'body';
    const now = edge ? await focused() : await expectRing();
    if (now.name.startsWith(name) && (role === undefined || now.role === role)) return now;
    seen.push(now.what);
  }
  throw new Error(`no control named ${JSON.stringify(name)} within reach of Tab; passed ${seen.join(', ')}`);
}

// Each key in turn, and the name of the menu entry (or menu title) that has the focus after it.
async function expectMoves(steps: [string | string[], string][]): Promise<void> {
  for (const [key, name] of steps) {
    const now = await press(key);
    expect(now.name, `the focus after ${JSON.stringify(key)}`).toBe(name);
  }
}

// Waits until the focus is inside an open modal dialog (`inDialog` true) or no dialog is open
// (null).
function focusWhere(inDialog: true | null, what: string): Promise<Focused> {
  return poll(focused, (f) => f.inDialog === inDialog, { timeoutMs: 10_000, what });
}

async function typeText(text: string): Promise<void> {
  await session().pressKeys(...[...text]);
}

async function shoot(name: string): Promise<void> {
  await inPage(
    session(),
    `const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
     await Promise.all(ending.map((a) => a.finished));
     return null;`,
  );
  await nextFrames(session());
  // The view may answer with the frame before: the second one shows the page as it is.
  await session().screenshot(join(artifactsDir, `keyboard-${name}.png`));
  await session().screenshot(join(artifactsDir, `keyboard-${name}.png`));
}

// Tab round a modal dialog: the focus stays inside it all the way, back to where it started.
async function expectTabStaysInside(): Promise<void> {
  const start = await focused();
  expect(start.inDialog, `${start.what} inside the dialog`).toBe(true);
  const count = await session().execute<number>(
    `const dialog = document.querySelector('[aria-modal="true"]');
     return [...dialog.querySelectorAll('a[href], button:not([disabled]), input:not([disabled]), select, textarea, [tabindex]:not([tabindex="-1"])')]
       .filter((el) => el.getClientRects().length > 0).length;`,
  );
  let now = start;
  for (let i = 0; i < count; i++) {
    now = await press(TAB);
    expect(now.inDialog, `${now.what} inside the dialog after ${i + 1} Tab`).toBe(true);
  }
  expect(now.what).toBe(start.what);
  now = await press([SHIFT, TAB]);
  expect(now.inDialog, `${now.what} inside the dialog after Shift+Tab`).toBe(true);
  await press(TAB);
}

// Opens a dialog with `key`: the focus goes to `first` inside it, and Tab stays inside.
async function openDialog(key: string, first: string, shot: string): Promise<void> {
  await press(key);
  const now = await focusWhere(true, `the focus on ${first} in the dialog`);
  expect(now.name).toBe(first);
  await shoot(shot);
  await expectTabStaysInside();
}

function conversationTitles(): Promise<string[]> {
  return session().execute<string[]>(
    `return [...document.querySelectorAll('[data-testid="chat-sidebar"] nav li button')].map((b) => b.textContent.trim());`,
  );
}

async function waitForAnswers(count: number): Promise<void> {
  await poll(
    () => queryLocalDb<{ n: number }>(session(), `SELECT COUNT(*) AS n FROM messages WHERE ${FINISHED_ANSWER_SQL}`),
    (rows) => rows[0]!.n >= count,
    { timeoutMs: 60_000, what: `${count} answers stored` },
  );
  await poll(
    () => session().execute<boolean>(`return !document.querySelector('textarea')?.disabled;`),
    (ready) => ready,
    { timeoutMs: 30_000, what: 'the message box to take the next message' },
  );
}

// Enter in the message box, until the box has taken the message: on a busy machine the window
// may still be settling the conversation just made when the first Enter comes.
async function sendWithEnter(): Promise<void> {
  await pressUntil(
    session(),
    [ENTER],
    () => session().execute<string>(`return document.querySelector('textarea')?.value ?? '';`),
    (text) => text === '',
    'the message box to take the message',
  );
}

test('the main road, from sign-in to sign-out, with the keyboard alone', async () => {
  await waitForRootText(session(), SIGNED_OUT_SCREEN_TEXT);
  // Sign in: the portal's page opens in the (scripted) system browser and sends the user back.
  await tabTo('Sign in with Ombrix');
  await leaveBy(ENTER);
  await waitForPath(session(), '/welcome');
  await waitForRootText(session(), 'Get started');
  await tabTo('Continue');
  await leaveBy(ENTER);
  await waitForPath(session(), '/chat');
  await poll(
    () => session().execute<boolean>(`return document.querySelector('[role="menubar"]') !== null;`),
    (shown) => shown,
    { timeoutMs: 10_000, what: 'the main layout' },
  );

  // A message: Shift+Enter breaks the line without sending, Enter sends.
  await tabTo('Type a message', { role: 'textarea' });
  await typeText('Fjord');
  await press([SHIFT, ENTER]);
  await typeText('ferries');
  expect(await session().execute<string>(`return document.querySelector('textarea').value;`)).toBe('Fjord\nferries');
  await shoot('input-dark');
  // While the answer is on its way (held by the proxy) the focus waits on the stop button; Enter
  // stops it, and the focus goes back to the box.
  const held = await standIns.control.addFault({ path: '/v1/chat/completions', times: 1, stream: { stallAfter: 1 } });
  let now = await press(ENTER);
  expect(now.name).toBe('Stop generation');
  // Stopped only once the proxy holds it: an answer stopped before its request left would leave
  // the rule to hold the next message's answer instead.
  await waitForFaults(standIns.control, (rules) => !rules.some((rule) => rule.id === held), 'the answer held by the proxy');
  await session().pressKeys(ENTER);
  await waitForAnswers(1);
  now = await expectRing();
  expect(now.role).toBe('textarea');
  const stored = await queryLocalDb<{ content: string }>(session(), "SELECT content FROM messages WHERE role = 'user'");
  expect(stored.map((row) => row.content)).toEqual(['Fjord\nferries']);

  // A second conversation, so that there is one to go back to.
  await tabTo('New conversation', { back: true });
  await press(ENTER);
  await tabTo('Type a message', { role: 'textarea' });
  await typeText('Glacier walks');
  await sendWithEnter();
  await waitForAnswers(2);
  await poll(conversationTitles, (titles) => titles.length === 2, { timeoutMs: 20_000, what: 'two conversations' });

  // Open the first from the sidebar.
  const first = (await conversationTitles()).find((title) => title.startsWith('Fjord') || !title.startsWith('Glacier'))!;
  await tabTo(first.slice(0, 10), { back: true });
  await press(ENTER);
  await poll(
    () => session().execute<string | null>(`return document.querySelector('[data-testid="chat-sidebar"] [aria-current="true"]')?.textContent.trim() ?? null;`),
    (active) => active === first,
    { timeoutMs: 10_000, what: `${JSON.stringify(first)} open` },
  );

  // Rename it: Shift+F10 opens its menu on the first entry; the arrows move and wrap round.
  await expectMoves([
    [[SHIFT, F10], 'Rename'],
    [DOWN, 'Export'],
    [UP, 'Rename'],
    [UP, 'Delete'],
    [DOWN, 'Rename'],
  ]);
  await shoot('context-menu-dark');
  now = await press(ESCAPE);
  expect(now.name, 'Escape gives the focus back to the entry').toBe(first);
  await press([SHIFT, F10]);
  await press(ENTER);
  now = await expectRing();
  expect(now.role).toBe('input');
  await session().pressKeys([CONTROL, 'a']);
  await typeText('Ferry timetable');
  now = await press(ENTER);
  expect(now.name, 'the focus back on the renamed entry').toBe('Ferry timetable');
  await poll(
    () => queryLocalDb<{ title: string }>(session(), 'SELECT title FROM conversations'),
    (rows) => rows.some((row) => row.title === 'Ferry timetable'),
    { timeoutMs: 10_000, what: 'the new title stored' },
  );

  // Settings through the menu bar: Tab reaches its first title, the arrows do the rest.
  await tabTo('File', { back: true, role: 'menuitem' });
  await expectMoves([
    [RIGHT, 'Edit'],
    [RIGHT, 'View'],
    [RIGHT, 'Settings'],
    [DOWN, 'My profile'],
    [DOWN, 'Appearance'],
  ]);
  await shoot('menu-dark');
  await leaveBy(ENTER);
  await waitForPath(session(), '/settings');
  // The address changes first; the chat page stays until the settings page has loaded.
  await poll(
    () => session().execute<boolean>(`return document.querySelector('[data-testid="chat-sidebar"]') === null;`),
    (gone) => gone,
    { timeoutMs: 20_000, what: 'the settings page in place of the chat page' },
  );
  expect(await session().execute<string>('return location.search')).toBe('?tab=appearance');

  // The page help: F1 opens it on its close button, Tab stays inside, Escape closes it and the
  // focus goes back where it was.
  const opener = await tabTo('Help for this page');
  await openDialog(F1, 'Close help', 'drawer-dark');
  await press(ESCAPE);
  now = await focusWhere(null, 'the drawer closed');
  expect(now.what).toBe(opener.what);
  await expectRing();

  // The light theme, from its title-bar button.
  await tabTo('Switch to light mode');
  now = await press(ENTER);
  await poll(
    () => session().execute<boolean>(`return !document.documentElement.classList.contains('dark');`),
    (light) => light,
    { timeoutMs: 10_000, what: 'the light theme' },
  );
  await shoot('theme-button-light');
  await tabTo('File', { back: true, role: 'menuitem' });
  await press(DOWN);
  await shoot('menu-light');
  await press(ESCAPE);
  await press(F1);
  await focusWhere(true, 'the focus in the drawer');
  await shoot('drawer-light');
  await press(F1);
  await focusWhere(null, 'the drawer closed by F1');

  // Sign out: the confirmation keeps Tab inside, Escape gives the focus back to the button that
  // opened it; opened again, its confirm button signs out.
  const logout = await tabTo('Log out');
  await openDialog(ENTER, 'Cancel', 'logout-light');
  now = await press(ESCAPE);
  expect(now.what).toBe(logout.what);
  await press(ENTER);
  await focusWhere(true, 'the confirmation again');
  await tabTo('Log out');
  await session().pressKeys(ENTER);
  await waitForRootText(session(), SIGNED_OUT_SCREEN_TEXT, 30_000);
});
