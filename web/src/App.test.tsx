import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { App } from './App';
import { ErrorBoundary } from './app/ErrorBoundary';
import { pageLoaders } from './app/routeModules';
import { runAccountChain } from './app/startupChain';
import { resetDesignTokenCache } from './lib/designTokens';
import { saveSetting } from './lib/persistence/settings';
import { setAccountSync, type AccountSync, type Profile } from './lib/seams/accountSync';
import { setExchangeRatesFetcher } from './lib/seams/exchangeRates';
import { setModelStartup } from './lib/seams/modelStore';
import { setOutboxWorkerStarter } from './lib/seams/outboxWorker';
import { setProviderKeyEffects } from './lib/seams/providerKeys';
import { setSession, type Session } from './lib/seams/session';
import { setWindowData } from './lib/seams/windowData';
import { DEFAULT_SETTINGS, useSettingsStore } from './stores/settingsStore';
import { createTestDb, type TestDb } from './test/dbFixture';

// The pages are modules loaded on demand; load them once here, not inside the first test's time.
beforeAll(() => Promise.all(Object.values(pageLoaders).map((load) => load())));

// The host as the start-up sees it: each command answers what the test scripted, or rejects as an
// unknown command does.
const host = vi.hoisted(() => {
  const calls: string[] = [];
  // The address of every http_request.
  const requested: string[] = [];
  const answers = new Map<string, (args: Record<string, unknown>) => unknown>();
  async function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
    calls.push(command);
    if (command === 'http_request') requested.push(String((args.req as { url?: unknown } | undefined)?.url));
    const answer = answers.get(command);
    if (!answer) throw `Command ${command} not found`;
    return answer(args);
  }
  return { calls, requested, answers, invoke };
});

vi.mock('./shell/core', async (original) => ({
  ...(await original<typeof import('./shell/core')>()),
  invoke: host.invoke,
}));

let db: TestDb;
let steps: string[];

function Where() {
  return <output data-testid="path">{useLocation().pathname}</output>;
}

function renderApp(path = '/', strict = false) {
  const tree = (
    <ErrorBoundary>
      <MemoryRouter initialEntries={[path]}>
        <App />
        <Where />
      </MemoryRouter>
    </ErrorBoundary>
  );
  return render(strict ? <StrictMode>{tree}</StrictMode> : tree);
}

async function afterSplash() {
  await waitFor(() => expect(screen.queryByTestId('splash')).toBeNull());
}

const step =
  <T,>(name: string, result: T) =>
  async () => {
    steps.push(name);
    return result;
  };

function signedInSession(authenticated: () => boolean = () => true): Session {
  return {
    isAuthenticated: async () => authenticated(),
    startSilentRenewTimer: () => void steps.push('startSilentRenewTimer'),
    stopSilentRenewTimer: () => {},
    syncUserIdFromIdToken: step('syncUserIdFromIdToken', undefined),
  };
}

function account(overrides: Partial<AccountSync> = {}): Partial<AccountSync> {
  return {
    hydrateSecretsFromKeychain: step('hydrateSecretsFromKeychain', undefined),
    fetchTarvoKey: step('fetchTarvoKey', null),
    fetchProfile: step<Profile | null>('fetchProfile', { creditBalance: 3 }),
    bootstrapApiSettings: async (force) => void steps.push(`bootstrapApiSettings(${force})`),
    ...overrides,
  };
}

const warned = () => vi.mocked(console.warn).mock.calls.map((args) => args.map(String).join(' '));

beforeEach(() => {
  steps = [];
  host.calls.length = 0;
  host.requested.length = 0;
  // The page's own requests (the offline probe's fallback) reach nothing in tests.
  vi.stubGlobal('fetch', async () => {
    throw new TypeError('no network in tests');
  });
  host.answers.clear();
  db = createTestDb();
  db.start();
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  document.documentElement.className = 'dark';
  document.documentElement.removeAttribute('style');
  resetDesignTokenCache();
  setExchangeRatesFetcher(step('fetchExchangeRates', undefined));
  setProviderKeyEffects({
    added: async () => {},
    removed: async () => {},
    updated: async () => {},
    toggled: async () => {},
    syncFromPortal: step('syncProviderKeysFromULVIR', null),
  });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  for (const reset of [setAccountSync, setSession, setModelStartup, setWindowData]) reset(null);
  setOutboxWorkerStarter(null);
  setExchangeRatesFetcher(null);
  setProviderKeyEffects(null);
  db.close();
});

describe('route guards', () => {
  test.each([
    { connected: false, welcome: false, path: '/', lands: '/onboarding', heading: 'Welcome to Tarvoline' },
    { connected: false, welcome: false, path: '/index.html', lands: '/onboarding', heading: 'Welcome to Tarvoline' },
    { connected: false, welcome: true, path: '/chat', lands: '/onboarding', heading: 'Welcome to Tarvoline' },
    { connected: false, welcome: false, path: '/welcome', lands: '/onboarding', heading: 'Welcome to Tarvoline' },
    { connected: false, welcome: false, path: '/no-such-page', lands: '/onboarding', heading: 'Welcome to Tarvoline' },
    { connected: true, welcome: false, path: '/chat', lands: '/welcome', heading: 'Get started' },
    { connected: true, welcome: false, path: '/onboarding', lands: '/welcome', heading: 'Get started' },
    { connected: true, welcome: true, path: '/onboarding', lands: '/chat', heading: 'Chat' },
    { connected: true, welcome: true, path: '/welcome', lands: '/chat', heading: 'Chat' },
    { connected: true, welcome: true, path: '/index.html', lands: '/chat', heading: 'Chat' },
    { connected: true, welcome: true, path: '/no-such-page', lands: '/chat', heading: 'Chat' },
    { connected: false, welcome: false, path: '/quickchat', lands: '/quickchat', heading: 'QuickChat' },
    { connected: true, welcome: false, path: '/quickchat', lands: '/quickchat', heading: 'QuickChat' },
  ])('$path, connected $connected, welcome $welcome → $lands', async (row) => {
    useSettingsStore.setState({ isConnectedToOmbrix: row.connected, welcomeCompleted: row.welcome });
    renderApp(row.path);
    expect(screen.getByText('Loading...')).toBeTruthy();
    expect(await screen.findByRole('heading', { name: row.heading })).toBeTruthy();
    expect(screen.getByTestId('path').textContent).toBe(row.lands);
  });

  test('the title bar of the layout drives the window through the window commands', async () => {
    useSettingsStore.setState({ isConnectedToOmbrix: true, welcomeCompleted: true });
    for (const op of ['minimize', 'toggle_maximize', 'close']) {
      host.answers.set(`plugin:window|${op}`, () => null);
    }
    renderApp('/chat');
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Minimize' }));
    await user.click(screen.getByRole('button', { name: 'Maximize' }));
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(host.calls.filter((c) => c.startsWith('plugin:window|'))).toEqual([
      'plugin:window|minimize',
      'plugin:window|toggle_maximize',
      'plugin:window|close',
    ]);
  });
});

describe('start-up chain', () => {
  test('runs the signed-in steps in order', async () => {
    setSession(signedInSession());
    setAccountSync(account());
    await runAccountChain();
    expect(steps).toEqual([
      'hydrateSecretsFromKeychain',
      'startSilentRenewTimer',
      'syncUserIdFromIdToken',
      'fetchTarvoKey',
      'fetchExchangeRates',
      'fetchProfile',
      'syncProviderKeysFromULVIR',
      'bootstrapApiSettings(true)',
    ]);
    const s = useSettingsStore.getState();
    expect([s.isConnectedToOmbrix, s.welcomeBackPending, s.creditBalance]).toEqual([true, true, 3]);
  });

  test('a proxy key alone connects, and nothing of the account is fetched', async () => {
    setSession({ ...signedInSession(() => false) });
    setAccountSync(
      account({
        hydrateSecretsFromKeychain: async () => {
          steps.push('hydrateSecretsFromKeychain');
          useSettingsStore.setState({ tarvoApiKey: 'tk-test' });
        },
      }),
    );
    useSettingsStore.setState({ welcomeCompleted: true });
    renderApp('/');
    expect(await screen.findByRole('heading', { name: 'Chat' })).toBeTruthy();
    expect(steps).toEqual(['hydrateSecretsFromKeychain', 'syncProviderKeysFromULVIR']);
  });

  test('the stored e-mail is read from the database', async () => {
    await saveSetting('USER_EMAIL', 'a@b.no');
    await runAccountChain();
    expect(useSettingsStore.getState().userEmail).toBe('a@b.no');
  });

  const boom = async () => {
    throw 'boom';
  };
  test.each([
    {
      fails: 'syncUserIdFromIdToken',
      session: { syncUserIdFromIdToken: boom },
      account: {},
      logged: null,
      reached: 'bootstrapApiSettings(true)',
    },
    { fails: 'fetchTarvoKey', session: {}, account: { fetchTarvoKey: boom }, logged: null, reached: 'bootstrapApiSettings(true)' },
    {
      fails: 'bootstrapApiSettings',
      session: {},
      account: { bootstrapApiSettings: boom },
      logged: '[App] apiSettings bootstrap skipped: boom',
      reached: 'syncProviderKeysFromULVIR',
    },
    {
      fails: 'startSilentRenewTimer',
      session: {
        startSilentRenewTimer: () => {
          throw 'boom';
        },
      },
      account: {},
      logged: '[App] auth bootstrap skipped: boom',
      reached: 'hydrateSecretsFromKeychain',
    },
    {
      fails: 'hydrateSecretsFromKeychain',
      session: {},
      account: { hydrateSecretsFromKeychain: boom },
      logged: '[App] Startup sync skipped: boom',
      reached: null,
    },
  ])('a failing $fails is skipped and the splash ends', async (row) => {
    setExchangeRatesFetcher(async () => {
      steps.push('fetchExchangeRates');
      throw 'rates down';
    });
    setSession({ ...signedInSession(), ...row.session });
    setAccountSync(account(row.account));
    renderApp('/');
    await afterSplash();
    expect(steps.at(-1) ?? null).toBe(row.reached);
    if (row.logged) expect(warned()).toContain(row.logged);
  });

  test('a failed profile is retried after 2 s and 5 s, and the retries stop after sign-out', async () => {
    vi.useFakeTimers();
    let signedIn = true;
    setSession(signedInSession(() => signedIn));
    let attempts = 0;
    setAccountSync(account({ fetchProfile: async () => (attempts++, null) }));
    await runAccountChain();
    expect(attempts).toBe(1);
    await vi.advanceTimersByTimeAsync(1999);
    expect(attempts).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts).toBe(2);
    signedIn = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(attempts).toBe(2);
  });

  test('a profile that arrives on the second retry is adopted', async () => {
    vi.useFakeTimers();
    setSession(signedInSession());
    const answers: (Profile | null)[] = [null, null, { creditBalance: 7, preferredLanguage: 'nb', preferredCurrency: 'sek' }];
    setAccountSync(account({ fetchProfile: async () => answers.shift() ?? null }));
    await runAccountChain();
    await vi.advanceTimersByTimeAsync(7000);
    const s = useSettingsStore.getState();
    expect([s.creditBalance, s.language, s.currency, answers.length]).toEqual([7, 'nb', 'sek', 0]);
  });

  test('runs once under strict mode', async () => {
    setAccountSync(account());
    let modelLoads = 0;
    setModelStartup({ loadModels: async () => void modelLoads++ });
    renderApp('/', true);
    await afterSplash();
    expect(steps.filter((s) => s === 'hydrateSecretsFromKeychain')).toHaveLength(1);
    expect(modelLoads).toBe(1);
    expect(host.calls.filter((c) => c === 'get_install_locale')).toHaveLength(1);
    // The offline banner's health probes are not part of the start-up chain.
    expect(host.requested.filter((url) => !url.endsWith('/api/health'))).toHaveLength(1);
  });

  test.each([
    { locale: 'nb', currency: 'auto', language: 'nb', shows: 'nok' },
    { locale: 'en', currency: 'auto', language: 'en', shows: 'usd' },
    { locale: 'nb', currency: 'eur', language: 'nb', shows: 'eur' },
    { locale: 'de', currency: 'auto', language: 'en', shows: 'auto' },
  ])('install locale $locale with currency $currency', async (row) => {
    host.answers.set('get_install_locale', () => row.locale);
    useSettingsStore.setState({ currency: row.currency as 'auto' });
    renderApp('/');
    await afterSplash();
    const s = useSettingsStore.getState();
    expect([s.language, s.currency]).toEqual([row.language, row.shows]);
  });

  test('once connected the window loads its data, and reloads after portal changes', async () => {
    const loads: string[] = [];
    setWindowData({
      loadConversations: async () => void loads.push('conversations'),
      pullConversationChanges: async () => (loads.push('pull'), true),
      loadKnowledgeDocuments: async () => void loads.push('knowledge'),
    });
    useSettingsStore.setState({ isConnectedToOmbrix: true, welcomeCompleted: true });
    renderApp('/chat', true);
    await afterSplash();
    await waitFor(() => expect(loads.filter((l) => l === 'conversations')).toHaveLength(2));
    expect(loads.filter((l) => l === 'pull')).toHaveLength(1);
    expect(loads.filter((l) => l === 'knowledge')).toHaveLength(1);
  });
});

describe('document effects', () => {
  test('theme class, language attribute and the pushes while connected', async () => {
    const pushed: string[] = [];
    setAccountSync(
      account({
        pushTheme: async (t) => void pushed.push(`theme ${t}`),
        pushLanguage: async (l) => void pushed.push(`language ${l}`),
      }),
    );
    renderApp('/');
    await afterSplash();
    const html = document.documentElement;
    act(() => useSettingsStore.getState().toggleTheme());
    expect(html.classList.contains('dark')).toBe(false);
    act(() => useSettingsStore.getState().setLanguage('nb'));
    expect(html.lang).toBe('no');
    expect(pushed).toEqual([]);
    act(() => useSettingsStore.getState().setConnectedToOmbrix(true));
    act(() => useSettingsStore.getState().toggleTheme());
    expect(html.classList.contains('dark')).toBe(true);
    act(() => useSettingsStore.getState().setLanguage('en'));
    expect(html.lang).toBe('en');
    expect(pushed).toEqual(['theme dark', 'language en']);
  });
});

describe('error screen', () => {
  test('try again renders the children again', async () => {
    let broken = true;
    function Page() {
      if (broken) throw new Error('page exploded');
      return <p>page is fine</p>;
    }
    render(
      <ErrorBoundary>
        <Page />
      </ErrorBoundary>,
    );
    expect(screen.getByRole('heading', { name: 'Something went wrong' })).toBeTruthy();
    expect(screen.getByText('page exploded')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reload app' })).toBeTruthy();
    expect(vi.mocked(console.error).mock.calls.some((c) => c[0] === '[ErrorBoundary]')).toBe(true);
    broken = false;
    await userEvent.setup().click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByText('page is fine')).toBeTruthy();
  });
});
