// The accessibility rules (axe-core) in the real window, in both themes: the second half of the
// signed-in pages, the open dialogs (buy credits, the log-out question, deleting a provider key,
// the refund question), the page-help drawer and the quick-chat window. No violation of impact
// "serious" or "critical".
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { axeFindings, describeFindings, setTheme, waitForSettledPage } from '../harness/axe';
import { clickButton, inPage, navigateTo, waitForPath, waitForStartUp } from '../harness/page';
import { SECOND_HALF } from '../harness/routes';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const THEMES = ['dark', 'light'] as const;

const file = useSignedInRun({
  email: 'a11y-second@tarvoline.test',
  name: 'accessibility2',
  user: { balance: 12, bonusRemainingUsd: 1, providerKeys: ['openai'] },
});

const session = (): Session => file.run.app.session;

const F1 = '\uE031';
const ESCAPE = '\uE00C';

// The findings on what the window shows now, under `where`; a screenshot of it beside them.
async function check(where: string): Promise<string> {
  await waitForSettledPage(session());
  await session().screenshot(join(artifactsDir, `a11y-${where.replace(/[^a-z0-9]+/gi, '_')}.png`));
  const findings = await axeFindings(session());
  return findings.length === 0 ? '' : describeFindings(where, findings);
}

// Waits until the page shows an element that `selector` selects.
function waitForElement(selector: string, what: string): Promise<boolean> {
  return poll(
    () => session().execute<boolean>('return document.querySelector(arguments[0]) !== null;', [selector]),
    (shown) => shown,
    { timeoutMs: 20_000, what },
  );
}

function waitForNoElement(selector: string, what: string): Promise<boolean> {
  return poll(
    () => session().execute<boolean>('return document.querySelector(arguments[0]) === null;', [selector]),
    (gone) => gone,
    { timeoutMs: 20_000, what },
  );
}

test.each(THEMES)('the second half of the pages in the %s theme', async (theme) => {
  await setTheme(session(), theme);
  const report: string[] = [];
  for (const path of SECOND_HALF) {
    await navigateTo(session(), path);
    report.push(await check(`${path} ${theme}`));
  }
  expect(report.filter(Boolean).join('\n')).toBe('');
});

// Each dialog: how to open it, the element that shows it open, and how to close it again.
const DIALOGS: { name: string; path: string; open: string; shown: string; close: string }[] = [
  {
    name: 'buy credits',
    path: '/credit-balance',
    open: 'Buy credits',
    shown: '[role="dialog"]',
    close: 'Cancel',
  },
  { name: 'refund question', path: '/credit-balance', open: 'Request refund', shown: '[role="dialog"]', close: 'Cancel' },
  { name: 'delete key', path: '/my-api-keys', open: 'Delete', shown: '[role="alertdialog"]', close: 'Cancel' },
  { name: 'log-out question', path: '/chat', open: 'Log out', shown: '[role="alertdialog"], [role="dialog"]', close: 'Cancel' },
];

test.each(THEMES)('the dialogs, the page-help drawer and quick chat in the %s theme', async (theme) => {
  await setTheme(session(), theme);
  const report: string[] = [];
  for (const dialog of DIALOGS) {
    await navigateTo(session(), dialog.path);
    await waitForSettledPage(session());
    await clickButton(session(), dialog.open);
    await waitForElement(dialog.shown, `the ${dialog.name} dialog`);
    report.push(await check(`${dialog.name} ${theme}`));
    await clickButton(session(), dialog.close, { within: dialog.shown });
    await waitForNoElement(dialog.shown, `the ${dialog.name} dialog to close`);
  }

  await navigateTo(session(), '/chat');
  await waitForElement('[role="menubar"]', 'the main layout');
  await session().pressKeys(F1);
  await waitForElement('[role="dialog"][aria-modal="true"]', 'the page-help drawer');
  report.push(await check(`page-help drawer ${theme}`));
  await session().pressKeys(ESCAPE);
  await waitForNoElement('[role="dialog"][aria-modal="true"]', 'the drawer to close');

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
  report.push(await check(`quick chat ${theme}`));
  await session().closeWindow();
  await session().switchToWindow(main);
  await poll(
    () => session().windowHandles(),
    (all) => all.length === 1,
    { timeoutMs: 10_000, what: 'the quick-chat window to close' },
  );
  expect(report.filter(Boolean).join('\n')).toBe('');
});
