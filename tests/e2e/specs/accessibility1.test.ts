// The accessibility rules (axe-core) on the pages before and after signing in, in the real window
// and in both themes: the sign-in page, the question a handoff link asks, the get-started step,
// and the first half of the signed-in pages. No violation of impact "serious" or "critical".
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { endFileRun, startAccountRun, type AccountRun } from '../harness/account';
import { artifactsDir } from '../harness/app';
import { axeFindings, describeFindings, setTheme, waitForSettledPage } from '../harness/axe';
import { FIRST_HALF } from '../harness/routes';
import { clickButton, inPage, navigateTo, SIGNED_OUT_SCREEN_TEXT, waitForPath, waitForRootText } from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { type Session } from '../harness/webdriver';

const EMAIL = 'a11y-first@tarvoline.test';

let standIns: StandIns;
let run: AccountRun | undefined;

beforeAll(async () => {
  standIns = await startStandIns();
  run = await startAccountRun(standIns, {
    email: EMAIL,
    name: 'accessibility1',
    user: { balance: 25, providerKeys: ['openai'] },
  });
});

afterAll(() => endFileRun(run, standIns));

const session = (): Session => run!.app.session;

// The findings on what the window shows now, under `where`; a screenshot of it beside them.
async function check(where: string): Promise<string> {
  await waitForSettledPage(session());
  await session().screenshot(join(artifactsDir, `a11y-${where.replace(/[^a-z0-9]+/gi, '_')}.png`));
  const findings = await axeFindings(session());
  return findings.length === 0 ? '' : describeFindings(where, findings);
}

test('the sign-in page, the handoff question and the get-started step, in both themes', async () => {
  const report: string[] = [];
  await waitForRootText(session(), SIGNED_OUT_SCREEN_TEXT);
  for (const theme of ['dark', 'light'] as const) {
    await setTheme(session(), theme);
    report.push(await check(`sign-in ${theme}`));
  }
  // A handoff link while the sign-in page is open asks whose account to sign in to.
  const { link } = await standIns.control.handoff(EMAIL);
  await inPage(session(), `await call('plugin:event|emit', { event: 'deeplink-received', payload: args[0] }); return null;`, [link]);
  await inPage(
    session(),
    `for (let i = 0; i < 600 && !document.querySelector('[role="alertdialog"]'); i++)
       await new Promise((resolve) => requestAnimationFrame(resolve));
     return null;`,
  );
  for (const theme of ['light', 'dark'] as const) {
    await setTheme(session(), theme);
    report.push(await check(`handoff question ${theme}`));
  }
  await clickButton(session(), 'Confirm', { within: '[role="alertdialog"]' });
  await waitForPath(session(), '/welcome');
  await waitForRootText(session(), 'Get started');
  for (const theme of ['dark', 'light'] as const) {
    await setTheme(session(), theme);
    report.push(await check(`get started ${theme}`));
  }
  await setTheme(session(), 'dark');
  await clickButton(session(), 'Continue');
  await waitForPath(session(), '/chat');
  expect(report.filter(Boolean).join('\n')).toBe('');
});

test.each(['dark', 'light'] as const)('the first half of the pages in the %s theme', async (theme) => {
  await setTheme(session(), theme);
  const report: string[] = [];
  for (const path of FIRST_HALF) {
    await navigateTo(session(), path);
    report.push(await check(`${path} ${theme}`));
  }
  expect(report.filter(Boolean).join('\n')).toBe('');
});
