// The screen a returning user waits for every day, made for `bench/run --screen --signed-in`: a
// user signed in through the scripted system browser against the stand-ins, past the get-started
// step, with a conversation of a few dozen messages sent through the chat page (so the local
// database and the portal hold it as they would). The program is then started again on the same
// profile, and the page it settles on is kept as a static snapshot (the markup and its styles,
// without scripts) for MiniBrowser to show. The stand-ins stay up for bench/run's measured runs
// and end when it says so; then what they were asked in those runs is written down, so bench/run
// can tell whether every warm run was signed in.
//
// Environment (set by bench/run): TVQ_BENCH_SCREEN_PROFILE, the profile's folder (home, config,
// data, cache, state; the session's keyring keeps its file in data); TVQ_BENCH_SCREEN_PAGES, where
// the snapshot and the files that talk to bench/run go; TVQ_BENCH_SCREEN_TURNS, the questions sent.
import { existsSync } from 'node:fs';
import { mkdir, rename, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'vitest';
import { completeGetStarted, signInThroughBrowser } from '../../tests/e2e/harness/account';
import { launchApp, type Profile, type RunningApp } from '../../tests/e2e/harness/app';
import { installScriptedBrowser } from '../../tests/e2e/harness/browser';
import {
  FINISHED_ANSWER_SQL,
  inPage,
  queryLocalDb,
  sendMessage,
  waitForPath,
  waitForStartUp,
} from '../../tests/e2e/harness/page';
import { startStandIns } from '../../tests/e2e/harness/standins';
import { poll } from '../../tests/e2e/harness/webdriver';

const EMAIL = 'returning@tarvoline.test';

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: this file is started by bench/run --screen --signed-in`);
  return value;
}

const root = required('TVQ_BENCH_SCREEN_PROFILE');
const pages = required('TVQ_BENCH_SCREEN_PAGES');
const turns = Number(process.env.TVQ_BENCH_SCREEN_TURNS ?? 20);

// The profile in bench/run's layout. The session around this process already points HOME and the
// XDG folders at it; the scripted browser goes in a folder of its own that the measured runs do
// not copy.
function benchProfile(): Profile {
  const binDir = join(root, 'bin');
  return {
    root,
    home: join(root, 'home'),
    configHome: join(root, 'config'),
    dataHome: join(root, 'data'),
    cacheHome: join(root, 'cache'),
    runtimeDir: join(root, 'runtime'),
    binDir,
    openDialogDir: join(root, 'home'),
    env: () => ({ ...process.env, PATH: `${binDir}:${process.env.PATH ?? ''}` }),
    remove: async () => {},
  };
}

// bench/run ends this process by writing `done`, also when it is stopped while the profile is
// still being made: then there is no point in going on.
function stopWhenAbandoned(): void {
  if (existsSync(join(pages, 'done'))) throw new Error('bench/run has ended');
}

async function writeAtomically(file: string, text: string): Promise<void> {
  await writeFile(`${file}.tmp`, text);
  await rename(`${file}.tmp`, file);
}

const countStored = async (app: RunningApp, where: string) =>
  (await queryLocalDb<{ n: number }>(app.session, `SELECT count(*) AS n FROM messages WHERE ${where}`))[0]?.n ?? 0;

// Each question through the chat page, as a user sends it, and its answer finished and stored. A
// question the message box did not take (a key lost on a busy machine) is sent again.
async function sendTurns(app: RunningApp): Promise<void> {
  for (let turn = 1; turn <= turns; ++turn) {
    stopWhenAbandoned();
    const text = `Question ${turn} about the fjords: how deep is the water at bend ${turn}?`;
    for (let attempt = 1; ; ++attempt) {
      await sendMessage(app.session, text, 120_000);
      const taken = await poll(() => countStored(app, "role = 'user'"), (n) => n >= turn, {
        timeoutMs: 30_000,
        what: `question ${turn} stored`,
      }).then(
        () => true,
        (error: unknown) => {
          if (attempt >= 3) throw error;
          return false;
        },
      );
      if (taken) break;
    }
    await poll(() => countStored(app, FINISHED_ANSWER_SQL), (n) => n >= turn, { timeoutMs: 180_000, what: `answer ${turn}` });
    await poll(
      () => inPage<boolean>(app.session, `return !document.querySelector('textarea')?.disabled;`),
      (ready) => ready,
      { timeoutMs: 120_000, what: `the message box after answer ${turn}` },
    );
  }
}

// The page's markup once it has not changed for a second, without scripts and module preloads;
// addresses of the program's own scheme become paths of the server that serves the snapshot.
async function settledSnapshot(app: RunningApp): Promise<string> {
  const read = `const copy = document.documentElement.cloneNode(true);
     for (const element of copy.querySelectorAll('script, link[rel="modulepreload"]')) element.remove();
     return '<!doctype html>\\n' + copy.outerHTML;`;
  let last = '';
  let since = Date.now();
  return poll(
    async () => {
      const now = await inPage<string>(app.session, read);
      if (now !== last) {
        last = now;
        since = Date.now();
      }
      return now;
    },
    () => Date.now() - since >= 1_000,
    { timeoutMs: 120_000, what: 'the returning screen to settle' },
  ).then((html) => html.replaceAll('tvq://localhost/', '/'));
}

test('a returning user: signed in, a conversation in the database', async () => {
  const standIns = await startStandIns();
  try {
    // Nothing in the measured runs may renew the session: each run starts from a copy of the same
    // profile, and a rotated refresh token would sign out every copy after the first.
    await standIns.control.reset();
    await standIns.control.settings({
      autoApprove: true,
      autoApproveEmail: EMAIL,
      rotateRefreshTokens: false,
      lifetimes: { accessTokenSeconds: 7 * 86_400 },
    });
    await standIns.control.putUser(EMAIL, { balance: 25 });
    const profile = benchProfile();
    await mkdir(profile.binDir, { recursive: true });
    const browser = await installScriptedBrowser(profile, standIns.dev.caFile);

    const first = await launchApp({ profile, name: 'sign-in' });
    try {
      await first.session.setScriptTimeout(120_000);
      await signInThroughBrowser(first, browser, standIns);
      await completeGetStarted(first, standIns);
      await sendTurns(first);
      await first.quitByClosingWindow(60_000);
    } finally {
      await first.stop();
    }

    stopWhenAbandoned();
    const again = await launchApp({ profile, name: 'returning' });
    try {
      await again.session.setScriptTimeout(120_000);
      await waitForStartUp(again.session, 120_000);
      await waitForPath(again.session, '/chat');
      await poll(
        () => inPage<number>(again.session, `return document.querySelectorAll('[data-testid="chat-sidebar"] li button').length;`),
        (n) => n > 0,
        { timeoutMs: 60_000, what: 'the conversation listed on the returning screen' },
      );
      await writeAtomically(join(pages, 'chat.html'), await settledSnapshot(again));
      await again.quitByClosingWindow(60_000);
    } finally {
      await again.stop();
    }
    await rm(profile.binDir, { recursive: true, force: true });

    const mark = await standIns.logMark();
    await writeAtomically(join(pages, 'ready'), 'ready\n');
    await poll(async () => existsSync(join(pages, 'done')), (done) => done, {
      timeoutMs: 4 * 3600_000,
      intervalMs: 500,
      what: "bench/run's measured runs",
    });
    // What the measured runs asked the stand-ins: signed in, a run reads the profile with its token.
    const entries = await standIns.logSince(mark);
    const count = (keep: (path: string, status: number) => boolean) =>
      entries.filter((entry) => keep(entry.path, entry.status)).length;
    await writeAtomically(
      join(pages, 'standins.json'),
      JSON.stringify({
        requests: entries.length,
        profileRead: count((path, status) => path === '/api/me' && status === 200),
        unauthorized: count((_, status) => status === 401),
        tokenRequests: count((path) => path === '/connect/token'),
      }),
    );
  } finally {
    await standIns.close();
  }
});
