// What the suites do with an account at the stand-in portal: sign in through the scripted system
// browser, pass the get-started step, and forget the session's secrets again.
import { expect } from 'vitest';
import type { SettingsPatch } from '../../../devservices/src/harness';
import { createProfile, launchApp, type DesktopSettings, type Profile, type RunningApp } from './app';
import { installScriptedBrowser, type ScriptedBrowser } from './browser';
import {
  clickButton,
  inPage,
  SIGNED_OUT_SCREEN_TEXT,
  waitForPath,
  waitForRootText,
} from './page';
import type { StandIns } from './standins';
import { isProcessGone, poll, type Session } from './webdriver';

// Where the sign-in service keeps the session: three credentials and the expiry in local storage
// (a credential too long for the store lives encrypted under "tvq_enc_" + its key). The proxy key
// the sign-in fetches goes on sign-out too.
export const TOKEN_KEYS = ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN'] as const;
export const SESSION_KEYS = [...TOKEN_KEYS, 'TARVO_API_KEY'] as const;
export const EXPIRES_AT_KEY = 'tvq_auth_expires_at';
export const OVERFLOW_PREFIX = 'tvq_enc_';

export const SIGN_IN_BUTTON = 'Sign in with Ombrix';
export const CALLBACK = 'http://127.0.0.1:19847/callback';

// The session's keyring serves every profile of the run: nothing of this file's users may stay.
export async function forgetSession(session: Session): Promise<void> {
  await inPage(
    session,
    `const [keys, expiresAtKey, overflowPrefix] = args;
     for (const key of keys) {
       await call('delete_credential', { key });
       localStorage.removeItem(overflowPrefix + key);
     }
     localStorage.removeItem(expiresAtKey);
     return null;`,
    [SESSION_KEYS, EXPIRES_AT_KEY, OVERFLOW_PREFIX],
  );
}

// Presses the sign-in button, lets the scripted browser complete the portal's sign-in and waits
// for the page that follows it.
export async function signInThroughBrowser(
  app: RunningApp,
  browser: ScriptedBrowser,
  standIns: StandIns,
): Promise<void> {
  const before = (await browser.visits()).length;
  await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
  await clickButton(app.session, SIGN_IN_BUTTON);
  const visits = (await browser.waitForVisits(before + 1)).slice(before);
  // The portal sent the browser straight back to the loopback listener, whose page said so.
  expect(visits).toMatchObject([
    {
      hops: [
        { address: `${standIns.dev.portalOrigin}/connect/authorize`, status: 302 },
        { address: CALLBACK, status: 200 },
      ],
      title: 'Tarvoline',
      text: expect.stringContaining('Login successful'),
    },
  ]);
  expect(visits[0]?.error).toBeUndefined();
  await waitForPath(app.session, '/welcome');
}

// With the stand-ins given, it also waits until the portal has answered the routing mode that the
// step pushes in the background, so nothing of the step is still on its way when a test begins
// (a fault the test sets up would otherwise catch that push too).
export async function completeGetStarted(app: RunningApp, standIns?: StandIns): Promise<void> {
  await waitForRootText(app.session, 'Get started');
  await clickButton(app.session, 'Continue');
  await waitForPath(app.session, '/chat');
  if (standIns) {
    await poll(
      () => standIns.logSince(0, '/api/me/api-settings'),
      (entries) => entries.some((entry) => entry.method === 'PUT'),
      { timeoutMs: 10_000, what: "the portal's answer to the get-started step's routing mode" },
    );
  }
}

// One user's run against the stand-ins: a fresh profile with the scripted browser, and the program
// started on it (signed out).
export interface AccountRun {
  profile: Profile;
  browser: ScriptedBrowser;
  app: RunningApp;
}

export interface AccountRunOptions {
  email: string;
  // Names the driver's log in the artefacts directory.
  name: string;
  // Further switches of the stand-ins, and changes to the user's account there.
  settings?: SettingsPatch;
  user?: Record<string, unknown>;
  // The desktop's settings the program starts with.
  desktop?: DesktopSettings;
}

// Resets the stand-ins, has the portal approve `email` at once, and starts the program.
export async function startAccountRun(
  standIns: StandIns,
  { email, name, settings = {}, user, desktop }: AccountRunOptions,
): Promise<AccountRun> {
  await standIns.control.reset();
  await standIns.control.settings({ autoApprove: true, autoApproveEmail: email, ...settings });
  if (user) await standIns.control.putUser(email, user);
  const profile = await createProfile(desktop);
  const browser = await installScriptedBrowser(profile, standIns.dev.caFile);
  const app = await launchApp({ profile, name });
  return { profile, browser, app };
}

// Forgets the session's secrets while the program still runs (the session's keyring serves every
// profile of the run), then ends the program and removes the profile.
export async function endAccountRun(run: Partial<AccountRun> | undefined): Promise<void> {
  try {
    if (run?.app && !(await isProcessGone(run.app.pid))) await forgetSession(run.app.session);
  } finally {
    await run?.app?.stop();
    await run?.profile?.remove();
  }
}

// A new user signed in through the browser and past the get-started step, on the chat page.
export async function startSignedInRun(
  standIns: StandIns,
  options: AccountRunOptions,
): Promise<AccountRun> {
  const run = await startAccountRun(standIns, options);
  try {
    await signInThroughBrowser(run.app, run.browser, standIns);
    await completeGetStarted(run.app, standIns);
  } catch (error) {
    // The caller never gets the run to end: the program and its driver end here.
    await endAccountRun(run).catch(() => {});
    throw error;
  }
  return run;
}

// The end of a file's run: the account run ended, then the stand-ins closed.
export async function endFileRun(
  run: Partial<AccountRun> | undefined,
  standIns: StandIns | undefined,
): Promise<void> {
  try {
    await endAccountRun(run);
  } finally {
    await standIns?.close();
  }
}
