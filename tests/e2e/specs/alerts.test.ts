// Account alerts in the real window, against the stand-in portal and a notification service on
// the test session's bus: a suspended account shows its banner, a low balance raises exactly one
// desktop notification per level (also across a restart), with the program's icon, and a click on
// it brings the main window back; a rate limit shows its countdown. Screenshots of the banners go
// to the artefacts directory in both themes and both languages.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { endFileRun, startSignedInRun, type AccountRun } from '../harness/account';
import { artifactsDir, launchApp } from '../harness/app';
import { startNotificationService, type NotificationService } from '../harness/notifications';
import { inPage, nextFrames, sendMessage, showIn, waitForPath, waitForScript, waitForStartUp } from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'alerts@tarvoline.test';
const COMPLETIONS = '/v1/chat/completions';

let standIns: StandIns;
let notifications: NotificationService;
let run: AccountRun | undefined;

beforeAll(async () => {
  notifications = await startNotificationService();
  standIns = await startStandIns();
  // The stand-in's thresholds: warn below 2, critical below 0.5.
  run = await startSignedInRun(standIns, {
    email: EMAIL,
    name: 'alerts',
    user: { balance: 1.5, bonusRemainingUsd: 0, accountStatus: { suspended: true, arrearsUsd: 60 } },
  });
});

afterAll(async () => {
  try {
    await endFileRun(run, standIns);
  } finally {
    await notifications?.stop();
  }
});

const session = (): Session => run!.app.session;

const waitFor = (what: string, script: string, timeoutMs?: number) => waitForScript(session(), what, script, timeoutMs);

async function shot(name: string): Promise<void> {
  await nextFrames(session());
  await session().screenshot(join(artifactsDir, `alerts-${name}.png`));
}

async function restart(name: string): Promise<void> {
  // The language last chosen reaches the portal before the program quits: the next start takes
  // the portal's language, and a push cut off by quitting would only be delivered after it.
  await poll(
    async () => (await standIns.logSince(0, '/api/me/culture')).filter((e) => e.method === 'PUT' && e.status === 200),
    (puts) => puts.length === 0 || (puts.at(-1)!.body as { culture?: unknown } | undefined)?.culture === 'en-US',
    { timeoutMs: 10_000, what: 'the portal to hold the English culture' },
  );
  await run!.app.quitByClosingWindow();
  run!.app = await launchApp({ profile: run!.profile, name });
  await waitForStartUp(run!.app.session);
  await waitForPath(run!.app.session, '/chat');
}

// The title bar's balance shows the portal's figure once the start-up chain has read the profile.
function waitForBalance(text: string): Promise<boolean> {
  return waitFor(
    `the balance ${text}`,
    `return !!document.querySelector('[data-testid="balance-amount"]')?.textContent.includes(${JSON.stringify(text)});`,
  );
}

describe('suspension banner', () => {
  test('a suspended account shows its banner in both themes and languages', async () => {
    await waitFor(
      'the suspension banner',
      `const banner = document.querySelector('[role="alert"][data-severity="suspended"]');
       return !!banner && banner.textContent.includes('Account suspended') && banner.textContent.includes('Pay now');`,
    );
    await showIn(session(), 'dark', 'en');
    await shot('suspended-dark-en');
    await showIn(session(), 'light', 'nb');
    await waitFor('the Norwegian banner', `return !!document.querySelector('[data-severity="suspended"]')?.textContent.includes('Betal nå');`);
    await shot('suspended-light-nb');
    await showIn(session(), 'light', 'en');
    await shot('suspended-light-en');
    await showIn(session(), 'dark', 'nb');
    await shot('suspended-dark-nb');
    await showIn(session(), 'dark', 'en');
  });
});

describe('low-balance notifications', () => {
  // The level comes from the profile the start-up reads, so each step starts the program again.
  test('a low balance at start-up raises one desktop notification with the program\u2019s icon', async () => {
    await restart('alerts-warn');
    await waitForBalance('1.5');
    const [first] = await notifications.waitForShown(1);
    expect(first).toMatchObject({
      summary: 'Balance running low',
      body: 'Top up soon to keep chatting without interruption.',
      actions: ['default', expect.any(String)],
      image: { width: 256, height: 256, has_alpha: true, bits_per_sample: 8, channels: 4 },
    });
    expect(first!.image!.bytes).toBeGreaterThanOrEqual(256 * 255 * 4);
  });

  test('the same level after a restart stays silent; a deeper one is announced once', async () => {
    await restart('alerts-same-level');
    await waitForBalance('1.5');
    await standIns.control.putUser(EMAIL, { balance: 0.3 });
    await restart('alerts-critical');
    await waitForBalance('0.3');
    const shown = await notifications.waitForShown(2);
    // A second announcement of the first level would have reached the service before the
    // critical one did.
    expect(shown.map((n) => n.summary)).toEqual(['Balance running low', 'Balance critically low']);
  });

  test('a click on the notification brings the main window back', async () => {
    const [, critical] = await notifications.shown();
    await inPage<null>(session(), `await call('plugin:window|minimize', { label: 'main' }); return null;`);
    await poll(
      () => inPage<boolean>(session(), `return await call('plugin:window|is_minimized', { label: 'main' });`),
      (minimized) => minimized,
      { timeoutMs: 10_000, what: 'the main window minimized' },
    );
    await notifications.click(critical!.id);
    await poll(
      () => inPage<boolean>(session(), `return await call('plugin:window|is_minimized', { label: 'main' });`),
      (minimized) => !minimized,
      { timeoutMs: 10_000, what: 'the main window back' },
    );
  });
});

describe('rate-limit banner', () => {
  test('a rate limit shows the seconds left, counting down', async () => {
    await standIns.control.addFault({ path: COMPLETIONS, times: 1, preset: 'rate_limit', retryAfter: 600 });
    await sendMessage(session(), 'How fast may I ask?');
    const seconds = () =>
      inPage<number | null>(
        session(),
        `const text = document.querySelector('[role="status"][aria-label="Rate limit reached"]')?.textContent ?? '';
         const found = /Try again in (\\d+)s/.exec(text);
         return found ? Number(found[1]) : null;`,
      );
    const start = await poll(seconds, (s) => s !== null && s <= 600, { timeoutMs: 30_000, what: 'the rate-limit banner' });
    await poll(seconds, (s) => s !== null && s < start!, { timeoutMs: 10_000, what: 'the countdown' });
    await shot('rate-limit-dark-en');
    await showIn(session(), 'light', 'nb');
    await shot('rate-limit-light-nb');
    await showIn(session(), 'dark', 'en');
  });
});
