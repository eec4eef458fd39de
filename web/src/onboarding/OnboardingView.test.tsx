// The sign-in page against a scripted host (credential store, stand-in token endpoint, browser,
// deep links) and a real SQLite database.
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { stopSilentRenewTimer } from '../lib/auth/tokenRefresh';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { createTestDb, type TestDb } from '../test/dbFixture';
import { withIsolatesMarked } from '../test/isolation';
import { deferred, fakeSignInHost, ORIGIN, signedInBrowser } from '../test/fakeSignInHost';
import { OnboardingView } from './OnboardingView';
import { resetLaunchDeepLink } from './useDeepLinkHandoff';
import { signInErrorKey } from './useSignInFlow';

vi.mock('../shell/core', async (original) => {
  const { fakeSignInHost: hostOf } = await import('../test/fakeSignInHost');
  return { ...(await original<typeof import('../shell/core')>()), invoke: hostOf().invoke };
});

const host = fakeSignInHost();
let db: TestDb;

const SIGN_IN = 'Sign in with Ombrix';
const signInButton = () => screen.getByRole<HTMLButtonElement>('button', { name: SIGN_IN });
const tokensStored = () => [...host.credentials.keys()].filter((key) => key.endsWith('TOKEN'));
const setting = (key: string) =>
  (db.raw().prepare('SELECT value FROM settings WHERE key = ?').get(key) as { value: string } | undefined)
    ?.value ?? '';
const exchanges = () =>
  host.portal.requests.filter((req) => req.url.endsWith('api/desktop/token-exchange'));

function renderPage() {
  return render(
    <MemoryRouter initialEntries={['/onboarding']}>
      <Routes>
        <Route path="/onboarding" element={<OnboardingView />} />
        <Route path="/welcome" element={<p>welcome page</p>} />
        <Route path="/chat" element={<p>chat page</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

function deliverDeepLink(link: unknown) {
  act(() => {
    (window as unknown as { __TVQ_CHANNEL__: { event(n: string, p: unknown): void } }).__TVQ_CHANNEL__.event(
      'deeplink-received',
      link,
    );
  });
}

const listening = () =>
  waitFor(() => expect(host.commands('plugin:event|listen')).toHaveLength(1));

beforeEach(async () => {
  for (const level of ['debug', 'info', 'log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  host.reset();
  resetLaunchDeepLink();
  db = createTestDb();
  await db.open();
  localStorage.clear();
  sessionStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
});

afterEach(() => {
  cleanup();
  stopSilentRenewTimer();
  db.close();
  vi.restoreAllMocks();
});

describe('browser sign-in', () => {
  test.each([
    [false, 'welcome page'],
    [true, 'chat page'],
  ])('with welcomeCompleted %s it records the user and opens the %s', async (completed, page) => {
    useSettingsStore.setState({ welcomeCompleted: completed });
    renderPage();
    await userEvent.click(screen.getByRole('button', { name: SIGN_IN }));
    await screen.findByText(page);
    expect([setting('USER_ID'), setting('USER_EMAIL')]).toEqual(['ada-0001-sub', 'ada@example.test']);
    expect(useSettingsStore.getState()).toMatchObject({
      isConnectedToOmbrix: true,
      userEmail: 'ada@example.test',
    });
    expect(tokensStored().sort()).toEqual(['AUTH_TOKEN', 'ID_TOKEN', 'REFRESH_TOKEN']);
    // The profile's balance arrives in the background; the proxy's models depend on it.
    await waitFor(() =>
      expect(useSettingsStore.getState()).toMatchObject({ creditBalance: 12.5, totalAvailableUsd: 13.5 }),
    );
    // The start-up fetched no rates while signed out: the sign-in does.
    expect(host.portal.requests.filter((req) => req.url.endsWith('/api/exchange-rates'))).toHaveLength(1);
  });

  test.each([
    ['a host time-out', async () => Promise.reject('OIDC callback timed out'), 'Sign-in timed out. Please try again.'],
    [
      'a state mismatch',
      async (authorize: URL) =>
        (await signedInBrowser(authorize, host.portal)).replace(/state=[0-9a-f]+/, `state=${'0'.repeat(64)}`),
      'Sign-in state mismatch. For your security, please try again.',
    ],
    [
      'an issuer mismatch',
      async (authorize: URL) =>
        (await signedInBrowser(authorize, host.portal)).replace(encodeURIComponent(ORIGIN), 'https%3A%2F%2Fevil.example'),
      'Sign-in failed. Please try again.',
    ],
  ])('%s shows its text and stores nothing', async (_name, browser, text) => {
    host.browser = browser;
    renderPage();
    await userEvent.click(screen.getByRole('button', { name: SIGN_IN }));
    expect((await screen.findByRole('alert')).textContent).toContain(text);
    expect(tokensStored()).toEqual([]);
    expect(signInButton().disabled).toBe(false);
  });

  test('an ID token without sub ends in the error and leaves nothing behind', async () => {
    host.portal.idClaims = { sub: undefined };
    renderPage();
    await userEvent.click(screen.getByRole('button', { name: SIGN_IN }));
    expect((await screen.findByRole('alert')).textContent).toContain('Sign-in failed. Please try again.');
    expect(setting('USER_ID')).toBe('');
    expect(tokensStored()).toEqual([]);
    expect(useSettingsStore.getState().isConnectedToOmbrix).toBe(false);
  });

  test('a database that cannot be written shows its text and discards the tokens', async () => {
    db.close();
    db = createTestDb();
    db.start(undefined, (inner) => ({
      execute: (query, values) =>
        query.includes('INSERT OR REPLACE INTO settings') && values?.[0] === 'USER_ID'
          ? Promise.reject('error returned from database: (code: 13) database or disk is full')
          : inner.execute(query, values),
      select: (query, values) => inner.select(query, values),
    }));
    renderPage();
    await userEvent.click(screen.getByRole('button', { name: SIGN_IN }));
    expect((await screen.findByRole('alert')).textContent).toContain(
      'Could not save your session to this machine. Check disk space and try again.',
    );
    expect(tokensStored()).toEqual([]);
  });

  test('a cancelled attempt reporting back later neither shows an error nor breaks the retry', async () => {
    const first = deferred<string>();
    const second = deferred<void>();
    let calls = 0;
    host.browser = async (authorize, portal) => {
      calls += 1;
      if (calls === 1) return first.promise;
      await second.promise;
      return signedInBrowser(authorize, portal);
    };
    renderPage();
    await userEvent.click(signInButton());
    await screen.findByText('A browser window has opened. Complete sign-in there, then return here.');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(signInButton().disabled).toBe(false);

    await userEvent.click(signInButton());
    first.reject('OIDC callback cancelled by user');
    await waitFor(() => expect(host.commands('oidc_login')).toHaveLength(2));
    // The retry is still waiting for the browser: no error, and a second click is still refused.
    expect(screen.queryByRole('alert')).toBeNull();
    const waiting = screen.getByRole<HTMLButtonElement>('button', {
      name: 'Waiting for sign-in to complete…',
    });
    expect(waiting.disabled).toBe(true);

    second.resolve();
    await screen.findByText('welcome page');
    expect(host.commands('oidc_login')).toHaveLength(2);
  });
});

test.each([
  ['OIDC callback timed out', 'onboarding.errorTimeout'],
  ['Token endpoint timed out after 30s', 'onboarding.errorTimeout'],
  ['OIDC state mismatch — possible CSRF, aborting', 'onboarding.errorState'],
  ['Refresh request failed: x', 'onboarding.errorNetwork'],
  ['error sending request: Network is unreachable', 'onboarding.errorNetwork'],
  ['TypeError: Failed to fetch', 'onboarding.errorNetwork'],
  ['OIDC issuer mismatch (got "a", expected "b"), aborting', 'onboarding.error'],
  ['OIDC callback cancelled by user', 'onboarding.error'],
])('the failure %j shows %s', (message, key) => {
  expect(signInErrorKey(message)).toBe(key);
});

describe('deep-link handoff', () => {
  test('the launch link signs in once the account is confirmed; the same link again is ignored', async () => {
    const link = `ombrix-tvq://auth/handoff?code=${host.portal.mintHandoffCode()}`;
    host.launchDeepLink = link;
    renderPage();
    const dialog = await screen.findByRole('alertdialog');
    expect(dialog.textContent).toContain('Sign in as ada@example.test?');
    expect(tokensStored()).toEqual([]);
    await listening();
    deliverDeepLink(link);
    await userEvent.click(screen.getByRole('button', { name: 'Confirm' }));
    await screen.findByText('welcome page');
    expect(setting('USER_ID')).toBe('ada-0001-sub');
    expect(exchanges()).toHaveLength(1);
  });

  test("an account address with a right-to-left override cannot turn the question's own words around", async () => {
    host.portal.idClaims = { email: 'admin@tarvoline.test\u202Emoc.knab' };
    host.launchDeepLink = `ombrix-tvq://auth/handoff?code=${host.portal.mintHandoffCode()}`;
    renderPage();
    await screen.findByRole('alertdialog');
    // The address isolated, and its override written out: the "?" stays the question's.
    expect(withIsolatesMarked(document.getElementById('handoff-confirm-title')!)).toBe(
      'Sign in as ⟦admin@tarvoline.test[U+202E]moc.knab⟧?',
    );
  });

  test('declining stores nothing, shows no error, and the button still signs in', async () => {
    renderPage();
    await listening();
    deliverDeepLink(`ombrix-tvq://auth/handoff?code=${host.portal.mintHandoffCode()}`);
    await userEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(signInButton().disabled).toBe(false));
    expect(tokensStored()).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();

    deliverDeepLink(`ombrix-tvq://auth/handoff?code=${host.portal.mintHandoffCode()}`);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: SIGN_IN }));
    await screen.findByText('welcome page');
  });

  test('a failed handoff shows the error; a further link is ignored until the page reopens', async () => {
    renderPage();
    await listening();
    deliverDeepLink('ombrix-tvq://auth/handoff?code=tvqho_spent');
    expect((await screen.findByRole('alert')).textContent).toContain('Sign-in failed. Please try again.');
    deliverDeepLink(`ombrix-tvq://auth/handoff?code=${host.portal.mintHandoffCode()}`);
    await act(async () => {});
    expect(exchanges()).toHaveLength(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  test.each([
    ['a link without code', 'ombrix-tvq://auth/handoff', false],
    ['a code on another path', 'ombrix-tvq://auth/other?code=abc', false],
    ['a code on another host', 'ombrix-tvq://handoff?code=abc', false],
    ['a code below the handoff path', 'ombrix-tvq://auth/handoff/x?code=abc', false],
    ['a code with a user name before the host', 'ombrix-tvq://evil@auth/handoff?code=abc', false],
    ['a link of another scheme', 'https://portal.example/?code=abc', false],
    ['a payload that is not a text', { code: 'abc' }, false],
    ['a link while connected', 'ombrix-tvq://auth/handoff?code=abc', true],
  ])('%s does nothing', async (_name, link, connected) => {
    renderPage();
    await listening();
    if (connected) act(() => useSettingsStore.setState({ isConnectedToOmbrix: true }));
    deliverDeepLink(link);
    await act(async () => {});
    expect(exchanges()).toHaveLength(0);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});

test('the trace panel lists the last attempt and clears it', async () => {
  host.browser = async () => Promise.reject('OIDC callback timed out');
  renderPage();
  await userEvent.click(screen.getByRole('button', { name: SIGN_IN }));
  await screen.findByRole('alert');
  const toggle = screen.getByRole('button', { name: /^vis signin-trace \(\d+\)$/ });
  await userEvent.click(toggle);
  expect(screen.getByText(/CATCH: OIDC callback timed out$/)).toBeTruthy();
  await userEvent.click(screen.getByRole('button', { name: 'Tøm' }));
  expect(screen.queryByRole('button', { name: /signin-trace/ })).toBeNull();
  expect(localStorage.getItem('tvq_signin_trace')).toBeNull();
});
