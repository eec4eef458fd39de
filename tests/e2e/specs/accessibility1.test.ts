// The accessibility rules (axe-core) in the real window, in both themes, on what is not a page of
// its own: the sign-in page, the question a handoff link asks and the get-started step; then the
// open dialogs (buy credits, the refund question, deleting a provider key, the log-out question),
// the page-help drawer and the quick-chat window. No violation of impact "serious" or "critical".
import { afterAll, beforeAll, expect, test } from 'vitest';
import { endFileRun, startAccountRun, type AccountRun } from '../harness/account';
import { checkShown, setTheme, waitForSettledPage } from '../harness/axe';
import { clickButton, inPage, navigateTo, SIGNED_OUT_SCREEN_TEXT, waitForPath, waitForRootText, waitForStartUp } from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'a11y-dialogs@tarvoline.test';
const THEMES = ['dark', 'light'] as const;

const F1 = '\uE031';
const ESCAPE = '\uE00C';

let standIns: StandIns;
let run: AccountRun | undefined;

beforeAll(async () => {
  standIns = await startStandIns();
  run = await startAccountRun(standIns, {
    email: EMAIL,
    name: 'accessibility1',
    user: { balance: 12, bonusRemainingUsd: 1 },
  });
});

afterAll(() => endFileRun(run, standIns));

const session = (): Session => run!.app.session;

function waitForElement(selector: string, what: string, present = true): Promise<boolean> {
  return poll(
    () => session().execute<boolean>('return document.querySelector(arguments[0]) !== null;', [selector]),
    (shown) => shown === present,
    { timeoutMs: 20_000, what },
  );
}

test('the sign-in page, the handoff question and the get-started step', async () => {
  const report: string[] = [];
  await waitForRootText(session(), SIGNED_OUT_SCREEN_TEXT);
  for (const theme of THEMES) {
    await setTheme(session(), theme);
    report.push(await checkShown(session(), `sign-in ${theme}`));
  }
  // A handoff link while the sign-in page is open asks whose account to sign in to.
  const { link } = await standIns.control.handoff(EMAIL);
  await inPage(session(), `await call('plugin:event|emit', { event: 'deeplink-received', payload: args[0] }); return null;`, [link]);
  await waitForElement('[role="alertdialog"]', 'the handoff question');
  for (const theme of ['light', 'dark'] as const) {
    await setTheme(session(), theme);
    report.push(await checkShown(session(), `handoff question ${theme}`, true));
  }
  await clickButton(session(), 'Confirm', { within: '[role="alertdialog"]' });
  await waitForPath(session(), '/welcome');
  await waitForRootText(session(), 'Get started');
  for (const theme of THEMES) {
    await setTheme(session(), theme);
    report.push(await checkShown(session(), `get started ${theme}`));
  }
  await setTheme(session(), 'dark');
  await clickButton(session(), 'Continue');
  await waitForPath(session(), '/chat');
  expect(report.filter(Boolean).join('\n')).toBe('');
});

// A key of the user's own on My API Keys, for the question its deletion asks.
test('a provider key saved on My API Keys', async () => {
  await navigateTo(session(), '/my-api-keys');
  await waitForElement('input[aria-label="API key"]', 'the key field');
  await inPage(
    session(),
    `const box = document.querySelector('input[aria-label="API key"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, args[0]);
     box.dispatchEvent(new Event('input', { bubbles: true }));
     return null;`,
    ['sk-pass-a11yOwnKey0123456789abcdef'],
  );
  await clickButton(session(), 'Save key');
  await waitForElement('tr[data-provider="openai"]', 'the saved key in the list');
});

// Each dialog: the page it opens from, the button that opens it and where that is, the element
// that shows it and the button in it that closes it again.
const BALANCE_PAGE = '[data-testid="credit-balance-page"]';
const DIALOGS = [
  { name: 'buy credits', path: '/credit-balance', open: 'Buy credits', within: BALANCE_PAGE, shown: '[role="dialog"]', close: 'Close' },
  { name: 'refund question', path: '/credit-balance', open: 'Request refund', within: BALANCE_PAGE, shown: '[role="dialog"]', close: 'No, keep credits' },
  { name: 'delete key', path: '/my-api-keys', open: 'Delete', within: 'table', shown: '[role="alertdialog"]', close: 'Cancel' },
  { name: 'log-out question', path: '/chat', open: 'Log out', within: 'header', shown: '[role="dialog"]', close: 'Cancel' },
];

test.each(THEMES)('the dialogs, the page-help drawer and quick chat in the %s theme', async (theme) => {
  await setTheme(session(), theme);
  const report: string[] = [];
  for (const dialog of DIALOGS) {
    await navigateTo(session(), dialog.path);
    await waitForSettledPage(session());
    await clickButton(session(), dialog.open, { within: dialog.within, timeoutMs: 20_000 });
    await waitForElement(dialog.shown, `the ${dialog.name} dialog`);
    report.push(await checkShown(session(), `${dialog.name} ${theme}`));
    await clickButton(session(), dialog.close, { within: dialog.shown });
    await waitForElement(dialog.shown, `the ${dialog.name} dialog to close`, false);
  }

  await navigateTo(session(), '/chat');
  await waitForElement('[role="menubar"]', 'the main layout');
  await session().pressKeys(F1);
  await waitForElement('[role="dialog"][aria-modal="true"]', 'the page-help drawer');
  report.push(await checkShown(session(), `page-help drawer ${theme}`));
  await session().pressKeys(ESCAPE);
  await waitForElement('[role="dialog"][aria-modal="true"]', 'the drawer to close', false);

  // Quick chat is a window of its own, in the theme the settings hold.
  const main = await session().windowHandle();
  await inPage(
    session(),
    `await call('plugin:webview|create_webview_window', {
       options: { label: 'quickchat', url: '/quickchat', width: 400, height: 280 } });
     return null;`,
  );
  const handles = await poll(
    () => session().windowHandles(),
    (all) => all.length === 2,
    { timeoutMs: 10_000, what: 'the quick-chat window' },
  );
  await session().switchToWindow(handles.find((handle) => handle !== main)!);
  await waitForPath(session(), '/quickchat');
  await waitForStartUp(session());
  report.push(await checkShown(session(), `quick chat ${theme}`));
  await session().closeWindow();
  await session().switchToWindow(main);
  await poll(
    () => session().windowHandles(),
    (all) => all.length === 1,
    { timeoutMs: 10_000, what: 'the quick-chat window to close' },
  );
  expect(report.filter(Boolean).join('\n')).toBe('');
});
