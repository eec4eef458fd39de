// What the suites do with an account at the stand-in portal: sign in through the scripted system
// browser, pass the get-started step, and forget the session's secrets again.
import { expect } from 'vitest';
import type { RunningApp } from './app';
import type { ScriptedBrowser } from './browser';
import {
  clickButton,
  inPage,
  SIGNED_OUT_SCREEN_TEXT,
  waitForPath,
  waitForRootText,
} from './page';
import type { StandIns } from './standins';
import type { Session } from './webdriver';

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

export async function completeGetStarted(app: RunningApp): Promise<void> {
  await waitForRootText(app.session, 'Get started');
  await clickButton(app.session, 'Continue');
  await waitForPath(app.session, '/chat');
}
