import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { StrictMode } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { App } from './App';
import { ErrorBoundary } from './app/ErrorBoundary';
import { pageLoaders } from './app/routeModules';
import { runAccountChain } from './app/startupChain';
import { resetDesignTokenCache } from './lib/window/designTokens';
import { saveSetting } from './lib/persistence/settings';
import { stopSilentRenewTimer } from './lib/auth/tokenRefresh';
import { EXPIRES_AT_KEY } from './lib/auth/tokenStore';
import { initialChatState, useChatStore } from './stores/chatStore';
import { initialKnowledgeState, useKnowledgeStore } from './stores/knowledgeStore';
import { INITIAL_MODEL_STATE, useModelStore } from './stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from './stores/settingsStore';
import { createTestDb, type TestDb } from './test/dbFixture';
import { ADA, unsignedJwt } from './test/fakeSignInHost';

// The pages are modules loaded on demand; load them once here, not inside the first test's time.
// Transforming every page's module graph takes a while on a busy machine, hence the hook's own limit.
beforeAll(() => Promise.all(Object.values(pageLoaders).map((load) => load())), 120_000);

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

// The credential store, and the portal's answers by path (404 for any other path). The proxy-key
// and ID-token reads, and every request to the portal's account paths, are steps.
const credentials = new Map<string, string>();
let portal: Record<string, () => unknown>;

function credentialStore(args: Record<string, unknown>): unknown {
  const key = String(args.key);
  if (key === 'TARVO_API_KEY' || key === 'ID_TOKEN') steps.push(`read ${key}`);
  return credentials.get(key) ?? null;
}

function portalRequest(args: Record<string, unknown>): unknown {
  const { url, method } = args.req as { url: string; method: string };
  const path = new URL(url).pathname;
  if (path === '/api/exchange-rates') steps.push('fetchExchangeRates');
  // The merge of the provider keys reads the portal's list.
  if (path === '/api/me/provider-keys') {
    steps.push('syncProviderKeysFromULVIR');
    return { status: 404, body: '', headers: {} };
  }
  // The billing settings, the allowed models and the model preferences are read on their own
  // schedule, beside the chain, not as steps of it.
  const besideTheChain = ['/api/me/billing-settings', '/api/me/allowed-models', '/api/me/model-preferences'];
  const chainStep = (path.startsWith('/api/me') || path.startsWith('/api/account')) && !besideTheChain.includes(path);
  if (chainStep) steps.push(`${method} ${path}`);
  const answer = portal[path];
  if (!answer) return { status: 404, body: '', headers: {} };
  const reply = answer();
  return typeof reply === 'object' && reply !== null && 'status' in reply
    ? reply
    : { status: 200, body: JSON.stringify(reply), headers: {} };
}

// A stored session whose token is good for long, of Ada's account.
function signIn(): void {
  credentials.set('AUTH_TOKEN', 'tvqat_token');
  credentials.set('ID_TOKEN', unsignedJwt({ sub: ADA.sub, email: ADA.email }));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
}

const userId = () => db.raw().prepare("SELECT value FROM settings WHERE key = 'USER_ID'").pluck().get();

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
  credentials.clear();
  portal = { '/api/me': () => ({ credits: { balance: 3 } }) };
  host.answers.set('get_credential', credentialStore);
  host.answers.set('http_request', portalRequest);
  db = createTestDb();
  db.start();
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useModelStore.setState({ ...INITIAL_MODEL_STATE });
  useChatStore.setState(initialChatState());
  useKnowledgeStore.setState(initialKnowledgeState());
  document.documentElement.className = 'dark';
  document.documentElement.removeAttribute('style');
  resetDesignTokenCache();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  stopSilentRenewTimer();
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

  test.each([
    { path: '/chat', connected: true, welcomeCompleted: true },
    { path: '/welcome', connected: true, welcomeCompleted: false },
    { path: '/onboarding', connected: false, welcomeCompleted: false },
  ])('the window buttons of $path drive the window through the window commands', async ({ path, connected, welcomeCompleted }) => {
    useSettingsStore.setState({ isConnectedToOmbrix: connected, welcomeCompleted });
    for (const op of ['minimize', 'toggle_maximize', 'close']) {
      host.answers.set(`plugin:window|${op}`, () => null);
    }
    renderApp(path);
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

  test('the layout shows the session banner, the sign-out confirmation and the greeting in their places', async () => {
    useSettingsStore.setState({
      isConnectedToOmbrix: true,
      welcomeCompleted: true,
      sessionWarning: true,
      showLogoutConfirm: true,
      welcomeBackPending: true,
      userName: 'Ada',
    });
    renderApp('/chat');
    const banner = await screen.findByRole('alert');
    expect(banner.textContent).toContain('Sign in again');
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(screen.getByText((_, element) => element?.textContent === 'Welcome back, Ada')).toBeTruthy();
    const menubar = screen.getByRole('menubar', { name: 'Main menu' });
    expect(banner.compareDocumentPosition(menubar) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });
});

describe('start-up chain', () => {
  test('runs the signed-in steps in order', async () => {
    await db.open();
    signIn();
    portal['/api/account/tarvo-key'] = () => ({ tarvoKey: 'tk-from-portal' });
    await runAccountChain();
    expect(steps).toEqual([
      'read TARVO_API_KEY',
      'read ID_TOKEN',
      'GET /api/account/tarvo-key',
      'fetchExchangeRates',
      'GET /api/me',
      'syncProviderKeysFromULVIR',
      'GET /api/me',
    ]);
    const s = useSettingsStore.getState();
    expect([s.isConnectedToOmbrix, s.welcomeBackPending, s.creditBalance, s.tarvoApiKey]).toEqual([
      true,
      true,
      3,
      'tk-from-portal',
    ]);
    expect(userId()).toBe(ADA.sub);
  });

  test('a proxy key alone connects, and nothing of the account is fetched', async () => {
    credentials.set('TARVO_API_KEY', 'tk-test');
    useSettingsStore.setState({ welcomeCompleted: true });
    renderApp('/');
    expect(await screen.findByRole('heading', { name: 'Chat' })).toBeTruthy();
    // Without a sign-in the provider keys' merge sends nothing either.
    expect(steps).toEqual(['read TARVO_API_KEY']);
    expect(useSettingsStore.getState().tarvoApiKey).toBe('tk-test');
  });

  test('the stored e-mail is read from the database', async () => {
    await saveSetting('USER_EMAIL', 'a@b.no');
    await runAccountChain();
    expect(useSettingsStore.getState().userEmail).toBe('a@b.no');
  });

  const refused = () => {
    throw 'boom';
  };
  test.each([
    { fails: 'the ID token read', credential: 'ID_TOKEN', path: null, connected: true, logged: null },
    {
      fails: 'the proxy key request',
      credential: null,
      path: '/api/account/tarvo-key',
      connected: true,
      logged: '[auth] fetchTarvoKey failed: boom',
    },
    {
      fails: 'every account request',
      credential: null,
      path: '/api/me',
      connected: true,
      logged: '[apiSettingsSync] /api/me network error: boom',
    },
    { fails: 'the credential store', credential: '*', path: null, connected: false, logged: null },
  ])('a failing $fails is passed over and the splash ends', async (row) => {
    portal['/api/exchange-rates'] = () => {
      throw 'Request failed: rates down';
    };
    signIn();
    host.answers.set('get_credential', (args) => {
      const result = credentialStore(args);
      if (row.credential === '*' || row.credential === args.key) throw 'boom';
      return result;
    });
    if (row.path) portal[row.path] = refused;
    useSettingsStore.setState({ welcomeCompleted: true });
    renderApp('/');
    await afterSplash();
    expect(useSettingsStore.getState().isConnectedToOmbrix).toBe(row.connected);
    // The chain's own last step; the signed-in page's suspension banner reads the account status.
    const chainSteps = steps.filter((step) => step !== 'GET /api/me/account-status');
    expect(chainSteps.at(-1)).toBe(row.connected ? 'GET /api/me' : 'read TARVO_API_KEY');
    if (row.logged) expect(warned()).toContain(row.logged);
  });

  test('a failed profile is retried after 2 s and 5 s, and the retries stop after sign-out', async () => {
    vi.useFakeTimers();
    signIn();
    let attempts = 0;
    portal['/api/me'] = () => (attempts++, { status: 503, body: '', headers: {} });
    await runAccountChain();
    // The profile, then the settings read.
    expect(attempts).toBe(2);
    await vi.advanceTimersByTimeAsync(1999);
    expect(attempts).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts).toBe(3);
    credentials.delete('AUTH_TOKEN');
    await vi.advanceTimersByTimeAsync(5000);
    expect(attempts).toBe(3);
  });

  test('a profile that arrives on the second retry is adopted', async () => {
    vi.useFakeTimers();
    signIn();
    // The profile, the settings read, two retries that fail, the one that answers.
    const answers: unknown[] = [
      { status: 503, body: '', headers: {} },
      { status: 503, body: '', headers: {} },
      { status: 503, body: '', headers: {} },
      { credits: { balance: 7 }, preferredCulture: 'nb-NO', preferredCurrency: 'SEK' },
    ];
    portal['/api/me'] = () => answers.shift() ?? { status: 503, body: '', headers: {} };
    await runAccountChain();
    await vi.advanceTimersByTimeAsync(7000);
    const s = useSettingsStore.getState();
    expect([s.creditBalance, s.language, s.currency, answers.length]).toEqual([7, 'nb', 'sek', 0]);
  });

  test('runs once under strict mode', async () => {
    renderApp('/', true);
    await afterSplash();
    expect(steps.filter((s) => s === 'read TARVO_API_KEY')).toHaveLength(1);
    // The model store's load asks for the catalogue once.
    const catalogue = () => host.requested.filter((url) => url.includes('/catalog/v1/bootstrap'));
    await waitFor(() => expect(catalogue()).toHaveLength(1));
    expect(host.calls.filter((c) => c === 'get_install_locale')).toHaveLength(1);
    // The offline banner's health probes are not part of the start-up chain.
    // Besides: the design tokens and (once the first screen shows) the catalogue version poll.
    const paths = () =>
      host.requested.filter((url) => !url.endsWith('/api/health')).map((url) => new URL(url).pathname);
    await waitFor(() => expect(paths()).toContain('/api/catalog/v1/version'));
    expect(paths().sort()).toEqual(['/api/catalog/v1/bootstrap', '/api/catalog/v1/version', '/api/design-tokens']);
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
    await db.open();
    db.setUser('alice');
    const raw = db.raw();
    raw
      .prepare(
        `INSERT INTO conversations (id, title, created_at, updated_at, auto_titled, user_id)
         VALUES ('local', 'Local', '2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z', 1, 'alice')`,
      )
      .run();
    raw
      .prepare(
        `INSERT INTO knowledge_docs (id, filename, content, pinned, created_at, user_id)
         VALUES ('k1', 'facts.md', 'The sky is green.', 1, '2025-01-01T00:00:00.000Z', 'alice')`,
      )
      .run();
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
    host.answers.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null));
    // The portal has one conversation this window has not seen, without messages.
    host.answers.set('http_request', (args) => {
      const url = String((args.req as { url: string }).url);
      if (url.endsWith('/api/ai/conversations?sinceSeq=0')) {
        return { status: 200, body: JSON.stringify({ items: [{ id: 'remote', title: 'Remote', seq: 1 }] }), headers: {} };
      }
      if (url.includes('/api/ai/conversations/remote/messages')) return { status: 200, body: '[]', headers: {} };
      return { status: 404, body: '', headers: {} };
    });
    useSettingsStore.setState({ isConnectedToOmbrix: true, welcomeCompleted: true });
    renderApp('/chat', true);
    await afterSplash();
    await waitFor(() =>
      expect(useChatStore.getState().conversations.map((c) => c.title).sort()).toEqual(['Local', 'Remote']),
    );
    expect(host.requested.filter((url) => url.endsWith('/api/ai/conversations?sinceSeq=0'))).toHaveLength(1);
    await waitFor(() => expect(useKnowledgeStore.getState().getPinnedContent()).toBe('[facts.md]\nThe sky is green.'));
  });
});

describe('document effects', () => {
  test('theme class, language attribute and the pushes while connected', async () => {
    // The writes that reach the portal: path and body of each PUT.
    const pushed: string[] = [];
    portal['/api/me/theme'] = () => ({});
    portal['/api/me/culture'] = () => ({});
    host.answers.set('http_request', (args) => {
      const { url, method, body } = args.req as { url: string; method: string; body?: unknown };
      if (method === 'PUT') pushed.push(`${new URL(url).pathname} ${typeof body === 'string' ? body : JSON.stringify(body)}`);
      return portalRequest(args);
    });
    renderApp('/');
    await afterSplash();
    const html = document.documentElement;
    act(() => useSettingsStore.getState().toggleTheme());
    expect(html.classList.contains('dark')).toBe(false);
    act(() => useSettingsStore.getState().setLanguage('nb'));
    expect(html.lang).toBe('no');
    expect(pushed).toEqual([]);
    // Signed in after the start: the pushes go with the session's token.
    signIn();
    act(() => useSettingsStore.getState().setConnectedToOmbrix(true));
    act(() => useSettingsStore.getState().toggleTheme());
    expect(html.classList.contains('dark')).toBe(true);
    act(() => useSettingsStore.getState().setLanguage('en'));
    expect(html.lang).toBe('en');
    await waitFor(() =>
      expect(pushed).toEqual(['/api/me/theme {"theme":"dark"}', '/api/me/culture {"culture":"en-US"}']),
    );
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
    // The frameless window can still be moved and closed.
    expect(document.querySelector('header[data-tvq-drag-region]')).toBeTruthy();
    host.answers.set('plugin:window|close', () => null);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(host.calls).toContain('plugin:window|close'));
    broken = false;
    await userEvent.setup().click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByText('page is fine')).toBeTruthy();
  });
});
