// Quitting while the network holds the program: with a portal request, a chat stream and a
// sign-in wait all held open by their peers, closing the window ends the process at once, and a
// copy started meanwhile shows its own window.
import { chmod, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';
import { startStandIns, waitForFaults, type StandIns } from '../harness/standins';
import { isProcessGone, poll, waitForProcessExit } from '../harness/webdriver';

const HELD_PATH = '/__echo/held';
const COMPLETIONS = '/v1/chat/completions';
// How long the stand-ins would hold each call: far beyond any bound below.
const HOLD_MS = 600_000;

describe('quitting', () => {
  let standIns: StandIns;
  let profile: Profile;
  const running: RunningApp[] = [];

  beforeAll(async () => {
    standIns = await startStandIns();
  });

  afterAll(async () => {
    for (const app of running.splice(0)) await app.stop();
    await profile?.remove();
    await standIns?.close();
  });

  test('closing the window ends the program at once though every transfer is held', async () => {
    await standIns.control.reset();
    // Standing rules (times: null) keep counting the calls they took.
    await standIns.control.addFault({ path: HELD_PATH, delayMs: HOLD_MS, times: null });
    await standIns.control.addFault({ server: 'proxy', path: COMPLETIONS, delayMs: HOLD_MS, times: null });
    profile = await createProfile();
    // A system browser that takes the sign-in page and never comes back.
    const browser = join(profile.binDir, 'xdg-open');
    await writeFile(browser, '#!/bin/sh\nexit 0\n');
    await chmod(browser, 0o755);

    const first = await launchApp({ profile, name: 'quit-first' });
    running.push(first);
    await waitForRootText(first.session, SIGNED_OUT_SCREEN_TEXT);
    const portal = standIns.dev.portalOrigin;
    const proxy = standIns.dev.proxyOrigin;
    // Started from the page as the interface starts them; their answers never come.
    await first.session.execute(
      `const [calls] = arguments;
       for (const call of calls) window.webkit.messageHandlers.tvq.postMessage(JSON.stringify(call))
         .catch(() => {});`,
      [
        [
          { cmd: 'http_request', args: { req: { url: `${portal}${HELD_PATH}`, method: 'POST', headers: {}, body: '{}' } } },
          { cmd: 'stream_chat_request', args: { req: { url: `${proxy}${COMPLETIONS}`, method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"stream":true}' } } },
          { cmd: 'oidc_login', args: { url: `${portal}/connect/authorize?client_id=tvq-desktop`, timeoutSecs: 600 } },
        ],
      ],
    );
    await waitForFaults(standIns.control, (rules) => rules.every((rule) => rule.used === 1), 'the held calls to reach the stand-ins');
    await poll(
      () => fetch('http://127.0.0.1:19847/').then(() => true, () => false),
      (listening) => listening,
      { timeoutMs: 10_000, what: 'the sign-in listener to wait' },
    );

    await first.session.closeWindow();
    // A second start right away: it must come up with its own window.
    const second = await launchApp({ profile, name: 'quit-second' });
    running.push(second);
    await waitForProcessExit(first.pid, 5_000, 'the first program to end after its window closed');
    await waitForRootText(second.session, SIGNED_OUT_SCREEN_TEXT);
    expect(await isProcessGone(first.pid)).toBe(true);
  });
});
