// Signing in as the user meets it, against the stand-in portal: the sign-in button opens the
// portal's sign-in address in the system browser (a scripted one, which the portal approves at
// once and sends back to the program's loopback listener, as a browser would), the new user passes
// the get-started step, keeps the session across a restart and signs out. Then two windows renew
// short-lived tokens side by side and the user stays signed in, and a sign-out in one window holds
// against a renewal the other window has under way.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { launchApp } from '../harness/app';
import {
  completeGetStarted,
  endAccountRun,
  EXPIRES_AT_KEY,
  OVERFLOW_PREFIX,
  SESSION_KEYS,
  signInThroughBrowser,
  startAccountRun,
  type AccountRun,
} from '../harness/account';
import {
  clickButton,
  currentPath,
  inPage,
  SIGNED_OUT_SCREEN_TEXT,
  waitForPath,
  waitForRootText,
  waitForStartUp,
} from '../harness/page';
import { startStandIns, type LogEntry, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

// What the session looks like from the page, without any secret: each credential's form (the
// stand-in's token prefix, "jwt" for an ID token, null when absent), its overflow entry, and the
// expiry entry.
interface StoredSession {
  credentials: Record<string, string | null>;
  overflow: string[];
  expiresAt: string | null;
}

const READ_SESSION = `
  const [keys, expiresAtKey, overflowPrefix] = args;
  const form = (value) => {
    if (value === null || value === '') return null;
    if (value.split('.').length === 3 && value.startsWith('eyJ')) return 'jwt';
    const prefix = /^(tvq[a-z]+_)/.exec(value);
    return prefix ? prefix[1] : 'other';
  };
  const credentials = {};
  for (const key of keys) credentials[key] = form(await call('get_credential', { key }));
  return {
    credentials,
    overflow: keys.filter((key) => localStorage.getItem(overflowPrefix + key) !== null),
    expiresAt: localStorage.getItem(expiresAtKey),
  };
`;

const NO_SESSION: StoredSession = {
  credentials: { AUTH_TOKEN: null, REFRESH_TOKEN: null, ID_TOKEN: null, TARVO_API_KEY: null },
  overflow: [],
  expiresAt: null,
};

function readSession(session: Session): Promise<StoredSession> {
  return inPage<StoredSession>(session, READ_SESSION, [
    SESSION_KEYS,
    EXPIRES_AT_KEY,
    OVERFLOW_PREFIX,
  ]);
}

// The USER_ID setting of the local database.
function storedUserId(session: Session): Promise<string | null> {
  return inPage<string | null>(
    session,
    `const db = await call('plugin:sql|load', { db: 'sqlite:tvq.db' });
     const rows = await call('plugin:sql|select', {
       db, query: "SELECT value FROM settings WHERE key = 'USER_ID'", values: [] });
     return rows[0]?.value ?? null;`,
  );
}

// The status the portal answers a profile read with the stored access token; the token stays in
// the page.
function portalStatusWithStoredToken(session: Session, portalOrigin: string): Promise<number> {
  return inPage<number>(
    session,
    `const token = await call('get_credential', { key: 'AUTH_TOKEN' });
     const answer = await call('http_request', { req: {
       url: args[0] + '/api/me', method: 'GET', body: null,
       headers: { Authorization: 'Bearer ' + token, Accept: 'application/json' } } });
     return answer.status;`,
    [portalOrigin],
  );
}

function grantOf(entry: LogEntry): unknown {
  return (entry.body as Record<string, unknown> | undefined)?.['grant_type'];
}

// The token endpoint's answers: grant type, status, and the refusal the stand-in noted.
function tokenAnswers(entries: LogEntry[]): [unknown, number, unknown][] {
  return entries.map((entry) => [grantOf(entry), entry.status, entry.note['refused'] ?? null]);
}

let standIns: StandIns;

beforeAll(async () => {
  standIns = await startStandIns();
});

afterAll(async () => {
  await standIns?.close();
});

// One user's way through, step by step on one profile: each test starts where the last ended.
describe('a new user signs in through the system browser', () => {
  const EMAIL = 'first.timer@tarvoline.test';
  let run: AccountRun | undefined;

  beforeAll(async () => {
    run = await startAccountRun(standIns, { email: EMAIL, name: 'signin-first' });
  });

  afterAll(() => endAccountRun(run));

  test('the portal approves in the browser, the code is exchanged once and the user lands on /welcome', async () => {
    await waitForRootText(run!.app.session, SIGNED_OUT_SCREEN_TEXT);
    expect(await readSession(run!.app.session)).toEqual(NO_SESSION);
    const mark = await standIns.logMark();

    await signInThroughBrowser(run!.app, run!.browser, standIns);

    const [authorize, ...moreAuthorize] = await standIns.logSince(mark, '/connect/authorize');
    expect(moreAuthorize).toEqual([]);
    expect(authorize?.status).toBe(302);
    expect(authorize?.note).toMatchObject({ user: EMAIL, autoApproved: true });
    expect(tokenAnswers(await standIns.logSince(mark, '/connect/token'))).toEqual([
      ['authorization_code', 200, null],
    ]);
    // The identity the page wrote is the portal's user.
    const user = await standIns.control.user(EMAIL);
    expect(await storedUserId(run!.app.session)).toBe(user['sub']);
    // The proxy key fetched after the sign-in joins the session in the background.
    const stored = await poll(
      () => readSession(run!.app.session),
      (session) => session.credentials['TARVO_API_KEY'] !== null,
      { timeoutMs: 10_000, what: 'the proxy key to be stored' },
    );
    expect(stored.credentials).toEqual({
      AUTH_TOKEN: 'tvqat_',
      REFRESH_TOKEN: 'tvqrt_',
      ID_TOKEN: 'jwt',
      TARVO_API_KEY: 'tvqk_',
    });
    expect(Number(stored.expiresAt)).toBeGreaterThan(Date.now());
  });

  test('completing the get-started step leads to /chat', async () => {
    await completeGetStarted(run!.app);
  });

  test('a restart keeps the session: /chat without signing in again', async () => {
    await run!.app.quitByClosingWindow();
    const mark = await standIns.logMark();

    run!.app = await launchApp({ profile: run!.profile, name: 'signin-restart' });
    await waitForPath(run!.app.session, '/chat');
    // The stored access token still works at the portal: the start-up reads the profile with it.
    await poll(
      () => standIns.logSince(mark, '/api/me'),
      (entries) => entries.some((entry) => entry.method === 'GET' && entry.status === 200),
      { timeoutMs: 15_000, what: 'the profile to be read with the stored token' },
    );
    expect(await standIns.logSince(mark, '/connect/authorize')).toEqual([]);
    expect(tokenAnswers(await standIns.logSince(mark, '/connect/token'))).toEqual([]);
    expect((await run!.browser.visits()).length).toBe(1);
  });

  test('signing out from the title bar ends the session and empties the credential store', async () => {
    await waitForPath(run!.app.session, '/chat');
    await clickButton(run!.app.session, 'Log out', { within: 'header' });
    await waitForRootText(run!.app.session, 'Log out?');
    await clickButton(run!.app.session, 'Log out', { within: '[role="dialog"]' });

    await waitForPath(run!.app.session, '/onboarding');
    await waitForRootText(run!.app.session, SIGNED_OUT_SCREEN_TEXT);
    expect(await readSession(run!.app.session)).toEqual(NO_SESSION);
  });
});

describe('two windows renewing short-lived tokens', () => {
  const EMAIL = 'two.windows@tarvoline.test';
  // Any lifetime under the one-minute on-demand renewal window makes every token request of
  // either window a renewal, so the windows renew at once without waiting for the timer. Long
  // enough that a token is still good when the request it was fetched for arrives.
  const ACCESS_TOKEN_SECONDS = 30;
  let run: AccountRun | undefined;

  beforeAll(async () => {
    run = await startAccountRun(standIns, {
      email: EMAIL,
      name: 'signin-two-windows',
      settings: { lifetimes: { accessTokenSeconds: ACCESS_TOKEN_SECONDS } },
    });
  });

  afterAll(() => endAccountRun(run));

  let windows: TwoWindows | undefined;

  test('both windows start up and renew side by side: no refusal, still signed in', async () => {
    windows = await signInWithTwoWindows(run!, standIns);
    const { session } = run!.app;
    const answers = tokenAnswers(await standIns.logSince(windows.mark, '/connect/token'));
    expect(answers.length).toBeGreaterThanOrEqual(2);
    expect(answers).toEqual(answers.map(() => ['refresh_token', 200, null]));
    const reads = await standIns.logSince(windows.mark, '/api/me');
    expect(reads.length).toBeGreaterThanOrEqual(2);
    expect(reads.map((entry) => [entry.method, entry.status])).toEqual(
      reads.map(() => ['GET', 200]),
    );

    // Still signed in: the main window stays on /chat with the session stored, and the stored
    // access token is one the portal accepts.
    expect(await readSession(session)).toMatchObject({
      credentials: { AUTH_TOKEN: 'tvqat_', REFRESH_TOKEN: 'tvqrt_', ID_TOKEN: 'jwt' },
    });
    expect(await portalStatusWithStoredToken(session, standIns.dev.portalOrigin)).toBe(200);
    expect(await currentPath(session)).toBe('/chat');
  });

  test('signing out in the main window while the quick-chat window renews: the sign-out holds', async () => {
    const { session } = run!.app;
    const { mainWindow, quickChat, mark } = windows!;
    // The quick-chat window's next renewal reaches the portal and waits there for its answer.
    const HELD_MS = 4_000;
    const rule = await standIns.control.addFault({
      path: '/connect/token',
      times: 1,
      delayMs: HELD_MS,
    });
    await session.switchToWindow(quickChat);
    await session.navigate('tvq://localhost/quickchat');
    await poll(
      // A rule for one call leaves the list when a request takes it.
      () => standIns.control.call<{ rules: { id: string }[] }>('GET', '/faults'),
      ({ rules }) => !rules.some((r) => r.id === rule),
      { timeoutMs: 15_000, what: "the quick-chat window's renewal to reach the portal" },
    );

    await session.switchToWindow(mainWindow);
    const signedOutAt = Date.now();
    await clickButton(session, 'Log out', { within: 'header' });
    await waitForRootText(session, 'Log out?');
    await clickButton(session, 'Log out', { within: '[role="dialog"]' });
    await waitForPath(session, '/onboarding');
    await waitForRootText(session, SIGNED_OUT_SCREEN_TEXT);

    // The held renewal is answered after the sign-out; its tokens must not come back.
    const held = await poll(
      () => standIns.logSince(mark, '/connect/token'),
      (entries) => entries.some((entry) => entry.note['fault'] === rule),
      { timeoutMs: HELD_MS + 15_000, what: 'the held renewal to be answered' },
    );
    expect(held.find((entry) => entry.note['fault'] === rule)?.status).toBe(200);
    // Each window, once it has seen the answer, stores nothing: watched for a while, as a write
    // would follow the answer within milliseconds.
    const watchUntil = Date.now() + 3_000;
    while (Date.now() < watchUntil) {
      expect(await readSession(session)).toEqual(NO_SESSION);
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
    await session.switchToWindow(quickChat);
    expect(await readSession(session)).toEqual(NO_SESSION);
    await session.switchToWindow(mainWindow);

    // No window asked the portal for tokens after the sign-out.
    const asked = (await standIns.logSince(mark, '/connect/token')).filter(
      (entry) => Date.parse(entry.time) >= signedOutAt,
    );
    expect(asked).toEqual([]);
  });
});

interface TwoWindows {
  mainWindow: string;
  quickChat: string;
  // The request log's mark before the two start-ups.
  mark: number;
}

// Signs in on the main window, then starts the quick-chat window while the main window reloads,
// so that both run their start-up and every portal call of either renews the token first. Leaves
// the main window current.
async function signInWithTwoWindows(run: AccountRun, standIns: StandIns): Promise<TwoWindows> {
  const { session } = run.app;
  const signInMark = await standIns.logMark();
  await signInThroughBrowser(run.app, run.browser, standIns);
  await completeGetStarted(run.app);
  // The sign-in's own background work has ended once the proxy key is stored and the profile
  // has been read.
  await poll(
    async () => ({
      stored: await readSession(session),
      reads: await standIns.logSince(signInMark, '/api/me'),
    }),
    ({ stored, reads }) => stored.credentials['TARVO_API_KEY'] !== null && reads.length > 0,
    { timeoutMs: 10_000, what: 'the proxy key and the profile of the sign-in' },
  );
  const mark = await standIns.logMark();
  const mainWindow = await session.windowHandle();

  await inPage(
    session,
    `await call('plugin:webview|create_webview_window', {
       options: { label: 'quickchat', url: '/quickchat' },
     });
     return null;`,
  );
  // The main window starts again beside the new one, reloaded between two renewals: a renewal the
  // reload cut off after the portal rotated the refresh token would leave the new one unstored.
  // The page holds the renewal lock until it unloads.
  await inPage(
    session,
    `await new Promise((held) =>
       navigator.locks.request('tvq-auth-refresh', () => {
         held(null);
         return new Promise(() => {});
       }),
     );
     return null;`,
  );
  await session.navigate('tvq://localhost/chat');

  // A window leaves its splash once its start-up (profile read included) has ended.
  const others = await poll(
    async () => (await session.windowHandles()).filter((handle) => handle !== mainWindow),
    (handles) => handles.length === 1,
    { timeoutMs: 10_000, what: 'the quick-chat window to open' },
  );
  const quickChat = others[0]!;
  await session.switchToWindow(quickChat);
  expect(new URL((await waitForRootText(session, 'QuickChat')).href).pathname).toBe('/quickchat');
  await session.switchToWindow(mainWindow);
  await waitForStartUp(session);
  return { mainWindow, quickChat, mark };
}
