import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_AUTH_URL, DEFAULT_TARVO_ENDPOINT } from '../lib/portalAddress';
import { reportSession } from '../lib/auth/sessionEvents';
import {
  DEFAULT_SETTINGS,
  getPortalBaseUrl,
  getPortalOrigin,
  useSettingsStore,
} from './settingsStore';

const KEY = 'tvq-settings';

interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

// The host's end of the command channel, scripted: each call is recorded and answered by
// `answer`; what it throws is the host's rejection.
function scriptHost(answer: (call: HostCall) => unknown = () => null): HostCall[] {
  const calls: HostCall[] = [];
  (window as unknown as { webkit?: unknown }).webkit = {
    messageHandlers: {
      tvq: {
        postMessage: async (message: string) => {
          const call = JSON.parse(message) as HostCall;
          calls.push(call);
          return JSON.stringify((await answer(call)) ?? null);
        },
      },
    },
  };
  return calls;
}

const credentialCalls = (calls: HostCall[]) =>
  calls.filter((c) => c.cmd.endsWith('_credential')).map((c) => [c.cmd, c.args.key, c.args.value]);
const build = __TVQ_BUILD__;

// The persisted fields, in declaration order: what "tvq-settings" holds.
const PERSISTED = [
  'theme',
  'currency',
  'userEmail',
  'userName',
  'isConnectedToOmbrix',
  'welcomeCompleted',
  'syncFrequency',
  'apiMode',
  'useProxy',
  'firstPurchaseAt',
  'lowBalanceLevel',
  'lastToastedLowBalanceLevel',
  'skippedUpdateVersion',
  'usdToNokRate',
  'usdToNokRateFetchedAt',
  'usdRates',
  'enterpriseDiscountPct',
  'enterpriseDiscountReason',
  'enterpriseDiscountSetAt',
  'buyCreditsReason',
  'rateLimitInfo',
  'demoMode',
  'sidebarCollapsed',
  'sidebarGroupCollapsed',
  'showSavingsBox',
  'modelFilter',
  'tarvoEndpoint',
  'authUrl',
  'isAgent',
  'ownAgentCode',
  'agentApplicationStatus',
];

function storedRecord(): { state: Record<string, unknown>; version: unknown } | null {
  const text = localStorage.getItem(KEY);
  return text === null
    ? null
    : (JSON.parse(text) as { state: Record<string, unknown>; version: unknown });
}

// A window starting afresh: a new copy of the store module over the current local storage.
async function startWindow() {
  vi.resetModules();
  return (await import('./settingsStore')).useSettingsStore;
}

async function startWith(record: unknown) {
  localStorage.setItem(KEY, typeof record === 'string' ? record : JSON.stringify(record));
  return startWindow();
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  useSettingsStore.setState(useSettingsStore.getInitialState(), true);
  localStorage.clear();
});

afterEach(() => {
  delete (window as unknown as { webkit?: unknown }).webkit;
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('loading at start', () => {
  test('without a stored record: the defaults, and nothing stored until the first change', async () => {
    const store = await startWindow();
    expect(store.getState()).toMatchObject(DEFAULT_SETTINGS);
    expect(store.getState().language).toBe('en');
    expect(localStorage.getItem(KEY)).toBeNull();
    store.getState().toggleTheme();
    expect(storedRecord()).toMatchObject({ version: 5, state: { theme: 'light' } });
  });

  test.each<{
    name: string;
    version: unknown;
    state: unknown;
    loaded: Record<string, unknown>;
    writtenBack: boolean;
  }>([
    {
      name: 'version 2 holding secrets and lacking the routing fields',
      version: 2,
      state: {
        theme: 'light',
        tarvoApiKey: 'tk-old-secret',
        providerKeys: [{ provider: 'openai', key: 'sk-old-secret', active: true }],
      },
      loaded: {
        theme: 'light',
        tarvoApiKey: '',
        providerKeys: [],
        apiMode: 'tarvo-credits',
        useProxy: true,
        tarvoEndpoint: DEFAULT_TARVO_ENDPOINT,
      },
      writtenBack: true,
    },
    {
      name: 'version 1 with null routing fields',
      version: 1,
      state: { apiMode: null, useProxy: null, tarvoEndpoint: null },
      loaded: { apiMode: 'tarvo-credits', useProxy: true, tarvoEndpoint: DEFAULT_TARVO_ENDPOINT },
      writtenBack: true,
    },
    {
      name: 'version 2 with routing fields set',
      version: 2,
      state: {
        apiMode: 'own-key',
        useProxy: false,
        tarvoEndpoint: `https://${build.proxyHost}:9443`,
      },
      loaded: {
        apiMode: 'own-key',
        useProxy: false,
        tarvoEndpoint: `https://${build.proxyHost}:9443`,
      },
      writtenBack: true,
    },
    {
      name: 'version 3 holding the language',
      version: 3,
      state: { language: 'nb', currency: 'nok' },
      loaded: { language: 'en', currency: 'nok' },
      writtenBack: true,
    },
    {
      name: 'version 4 holding the language',
      version: 4,
      state: { language: 'nb', sidebarCollapsed: true },
      loaded: { language: 'en', sidebarCollapsed: true },
      writtenBack: true,
    },
    {
      name: 'version 5',
      version: 5,
      state: { theme: 'light', usdRates: { NOK: 10 } },
      loaded: { theme: 'light', usdRates: { NOK: 10 } },
      writtenBack: false,
    },
    {
      name: 'a newer version',
      version: 6,
      state: { theme: 'light', modelFilter: 'all' },
      loaded: { theme: 'light', modelFilter: 'all' },
      writtenBack: true,
    },
    {
      name: 'a version that is not a number',
      version: '3',
      state: { theme: 'light' },
      loaded: { theme: 'light' },
      writtenBack: false,
    },
    {
      name: 'version 3 whose state is not an object',
      version: 3,
      state: 'light',
      loaded: DEFAULT_SETTINGS,
      writtenBack: true,
    },
    {
      name: 'version 2 whose state is null',
      version: 2,
      state: null,
      loaded: DEFAULT_SETTINGS,
      writtenBack: true,
    },
    {
      name: 'version 5 whose state is a list',
      version: 5,
      state: ['light'],
      loaded: DEFAULT_SETTINGS,
      writtenBack: false,
    },
  ])('$name', async ({ version, state, loaded, writtenBack }) => {
    const text = JSON.stringify({ state, version });
    const store = await startWith(text);
    expect(store.getState()).toMatchObject(loaded);
    if (writtenBack) {
      const record = storedRecord();
      expect(record?.version).toBe(5);
      expect(Object.keys(record?.state ?? {})).toEqual(PERSISTED);
      expect(localStorage.getItem(KEY)).not.toMatch(/old-secret|"language"/);
    } else {
      expect(localStorage.getItem(KEY)).toBe(text);
    }
  });

  test('unparsable stored text leaves the defaults and is replaced by the next change', async () => {
    const store = await startWith('{"state": {"theme": "light"');
    expect(store.getState()).toMatchObject(DEFAULT_SETTINGS);
    expect(localStorage.getItem(KEY)).toBe('{"state": {"theme": "light"');
    store.getState().setCurrency('eur');
    expect(storedRecord()).toMatchObject({ version: 5, state: { currency: 'eur', theme: 'dark' } });
  });

  test('nested objects are replaced whole, not merged', async () => {
    const store = await startWith({
      state: { usdRates: { NOK: 11 }, sidebarGroupCollapsed: { tools: true } },
      version: 5,
    });
    expect(store.getState().usdRates).toEqual({ NOK: 11 });
    expect(store.getState().sidebarGroupCollapsed).toEqual({ tools: true });
  });

  test('in-memory fields and actions are never taken from a record', async () => {
    const store = await startWith({
      state: { tarvoApiKey: 'tk-planted', language: 'nb', creditBalance: 99, toggleTheme: 1 },
      version: 5,
    });
    expect(store.getState()).toMatchObject({ tarvoApiKey: '', language: 'en', creditBalance: 0 });
    expect(typeof store.getState().toggleTheme).toBe('function');
  });
});

describe('the service addresses read from storage', () => {
  test.each([
    { stored: `https://${build.siteHost}/api/auth`, usable: true },
    { stored: `https://www.${build.siteHost}:8443/api/auth`, usable: true },
    { stored: `https://${build.proxyHost}`, usable: true },
    { stored: `https://${build.siteHost.toUpperCase()}/api/auth`, usable: true },
    { stored: `http://${build.siteHost}/api/auth`, usable: false },
    { stored: 'https://attacker.example/api/auth', usable: false },
    { stored: `https://${build.siteHost}.attacker.example/api/auth`, usable: false },
    { stored: `https://attacker.example/${build.siteHost}`, usable: false },
    { stored: `https://sub.${build.siteHost}/api/auth`, usable: false },
    { stored: `https://evil${build.siteHost}/api/auth`, usable: false },
    { stored: `https://evil${build.proxyHost}`, usable: false },
    { stored: 'not a url', usable: false },
    { stored: '', usable: false },
    { stored: 42, usable: false },
  ])('$stored is used: $usable', async ({ stored, usable }) => {
    const store = await startWith({
      state: { authUrl: stored, tarvoEndpoint: stored },
      version: 5,
    });
    expect(store.getState().authUrl).toBe(usable ? stored : DEFAULT_AUTH_URL);
    expect(store.getState().tarvoEndpoint).toBe(usable ? stored : DEFAULT_TARVO_ENDPOINT);
  });

  test('the defaults derive from the build values', () => {
    expect(DEFAULT_AUTH_URL).toBe(`${build.siteOrigin}/api/auth`);
    expect(DEFAULT_TARVO_ENDPOINT).toBe(build.proxyOrigin);
    expect(DEFAULT_TARVO_ENDPOINT.endsWith('/')).toBe(false);
  });
});

describe('the portal address', () => {
  test.each([
    { authUrl: DEFAULT_AUTH_URL, origin: build.siteOrigin },
    {
      authUrl: 'https://www.portal.example:8443/api/auth',
      origin: 'https://www.portal.example:8443',
    },
    { authUrl: 'https://portal.example/', origin: 'https://portal.example' },
    { authUrl: '', origin: build.siteOrigin },
    { authUrl: 'not a url', origin: build.siteOrigin },
  ])('authUrl "$authUrl" gives $origin', ({ authUrl, origin }) => {
    useSettingsStore.getState().setAuthUrl(authUrl);
    expect(getPortalOrigin()).toBe(origin);
    expect(getPortalBaseUrl()).toBe(`${origin}/`);
  });
});

describe('nothing secret is stored', () => {
  test('keys, balances, flags and the language stay in memory', () => {
    scriptHost();
    const s = useSettingsStore.getState();
    s.setTarvoApiKey('tk-live-0123456789');
    s.addProviderKey('anthropic', 'sk-ant-live-abcdef');
    s.setCreditBalance(12.5);
    s.setBonusAndTotalAvailable(3.25, 15.75);
    s.setLanguage('nb');
    s.setShowBuyCreditsModal(true, 'lowBalance');
    s.setShowLogoutConfirm(true);
    s.setSessionWarning(true);
    s.setWelcomeBackPending(true);
    s.setUlvirReachable(false);
    useSettingsStore.setState({
      providerKeys: [{ provider: 'openai', key: 'sk-proj-xyz987', active: true }],
    });

    const text = localStorage.getItem(KEY) ?? '';
    for (const secret of ['tk-live', 'sk-ant-live', 'sk-proj', 'sk-an', '12.5', '15.75']) {
      expect(text).not.toContain(secret);
    }
    const record = storedRecord();
    expect(record?.version).toBe(5);
    expect(Object.keys(record?.state ?? {})).toEqual(PERSISTED);
    expect(record?.state.buyCreditsReason).toBe('lowBalance');
  });
});

describe('both windows agree', () => {
  const storageEvent = (key: string | null) =>
    window.dispatchEvent(new StorageEvent('storage', { key }));

  test('a stored change reaches the other window; its in-memory fields stay', async () => {
    const main = await startWindow();
    const quick = await startWindow();
    quick.getState().setLanguage('nb');
    quick.setState({ tarvoApiKey: 'tk-quick' });
    main.getState().setLanguage('en');

    main.getState().toggleTheme();
    main.getState().setCurrency('sek');
    storageEvent(KEY);
    expect(quick.getState()).toMatchObject({
      theme: 'light',
      currency: 'sek',
      language: 'nb',
      tarvoApiKey: 'tk-quick',
    });

    // And back: the main window also reads what the quick-chat window stored.
    quick.getState().setSidebarCollapsed(true);
    storageEvent(KEY);
    expect(main.getState()).toMatchObject({
      sidebarCollapsed: true,
      theme: 'light',
      language: 'en',
    });
  });

  test.each([
    { key: null, reread: true },
    { key: 'tvq-settings', reread: true },
    { key: 'tvq-settings-extra', reread: true },
    { key: 'tvq_enc_AUTH_TOKEN', reread: false },
  ])('a storage event with key $key re-reads: $reread', async ({ key, reread }) => {
    const quick = await startWindow();
    localStorage.setItem(KEY, JSON.stringify({ state: { theme: 'light' }, version: 5 }));
    storageEvent(key);
    expect(quick.getState().theme).toBe(reread ? 'light' : 'dark');
  });

  test('a stored address off the maker hosts is not taken over on re-reading', async () => {
    const quick = await startWindow();
    localStorage.setItem(
      KEY,
      JSON.stringify({ state: { authUrl: 'https://attacker.example/api/auth' }, version: 5 }),
    );
    storageEvent(KEY);
    expect(quick.getState().authUrl).toBe(DEFAULT_AUTH_URL);
  });
});

describe('actions with rules', () => {
  test.each([{ rate: 0 }, { rate: -2 }, { rate: Number.NaN }, { rate: Number.POSITIVE_INFINITY }])(
    'setUsdToNokRate refuses $rate',
    ({ rate }) => {
      useSettingsStore.getState().setUsdToNokRate(rate);
      expect(useSettingsStore.getState()).toMatchObject({
        usdToNokRate: 9.25,
        usdToNokRateFetchedAt: null,
      });
      expect(console.warn).toHaveBeenCalledWith(
        `[settingsStore] setUsdToNokRate: ignoring invalid rate ${String(rate)}`,
      );
    },
  );

  test('setUsdToNokRate takes a valid rate with its time', () => {
    useSettingsStore.getState().setUsdToNokRate(10.5);
    const { usdToNokRate, usdToNokRateFetchedAt } = useSettingsStore.getState();
    expect(usdToNokRate).toBe(10.5);
    expect(Date.parse(usdToNokRateFetchedAt ?? '')).not.toBeNaN();
  });

  test.each<{ given: Record<string, number>; rates: Record<string, number> }>([
    { given: { sek: 10, EUR: -1 }, rates: { NOK: 9.25, SEK: 10, DKK: 6.55, EUR: 0.88 } },
    { given: { gbp: 0.79 }, rates: { NOK: 9.25, SEK: 9.7, DKK: 6.55, EUR: 0.88, GBP: 0.79 } },
    { given: { NOK: 0, SEK: Number.NaN }, rates: DEFAULT_SETTINGS.usdRates },
    { given: {}, rates: DEFAULT_SETTINGS.usdRates },
  ])('setUsdRates($given)', ({ given, rates }) => {
    useSettingsStore.getState().setUsdRates(given);
    expect(useSettingsStore.getState().usdRates).toEqual(rates);
  });

  test.each([
    { show: true, reason: undefined, stored: 'userInitiated' },
    { show: true, reason: 'lowBalance', stored: 'lowBalance' },
    { show: false, reason: 'lowBalance', stored: null },
  ] as const)('setShowBuyCreditsModal($show, $reason)', ({ show, reason, stored }) => {
    useSettingsStore.getState().setShowBuyCreditsModal(show, reason);
    expect(useSettingsStore.getState()).toMatchObject({
      showBuyCreditsModal: show,
      buyCreditsReason: stored,
    });
  });

  test('sidebar groups flip one at a time and collapse together', () => {
    const s = useSettingsStore.getState();
    s.toggleSidebarGroup('economy');
    s.toggleSidebarGroup('tools');
    s.toggleSidebarGroup('tools');
    expect(useSettingsStore.getState().sidebarGroupCollapsed).toEqual({
      economy: true,
      tools: false,
    });
    s.setAllSidebarGroupsCollapsed(true);
    expect(useSettingsStore.getState().sidebarGroupCollapsed).toEqual({
      tools: true,
      economy: true,
      reportsLogs: true,
    });
  });

  test('setRateLimitInfo stamps a copy with the current time; null clears it', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2025-04-01T09:30:00.000Z'));
    try {
      const info = { retryAfterSec: 30, limit: 60 };
      useSettingsStore.getState().setRateLimitInfo(info);
      expect(useSettingsStore.getState().rateLimitInfo).toEqual({
        retryAfterSec: 30,
        limit: 60,
        setAt: Date.parse('2025-04-01T09:30:00.000Z'),
      });
      expect(info).toEqual({ retryAfterSec: 30, limit: 60 });
      useSettingsStore.getState().setRateLimitInfo(null);
      expect(useSettingsStore.getState().rateLimitInfo).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  test('setEnterpriseDiscount turns a missing reason or time into null', () => {
    useSettingsStore.getState().setEnterpriseDiscount(15);
    expect(useSettingsStore.getState()).toMatchObject({
      enterpriseDiscountPct: 15,
      enterpriseDiscountReason: null,
      enterpriseDiscountSetAt: null,
    });
  });

  test('toggleTheme turns anything but dark into dark', () => {
    useSettingsStore.setState({ theme: 'sepia' as 'dark' });
    useSettingsStore.getState().toggleTheme();
    expect(useSettingsStore.getState().theme).toBe('dark');
    useSettingsStore.getState().toggleTheme();
    expect(useSettingsStore.getState().theme).toBe('light');
  });
});

describe('what the actions hand on', () => {
  test.each([
    { key: 'tk-abc', call: 'store' },
    { key: '', call: 'delete' },
  ])('setTarvoApiKey("$key") goes to the credential store ($call)', async ({ key, call }) => {
    const calls = scriptHost();
    useSettingsStore.getState().setTarvoApiKey(key);
    expect(useSettingsStore.getState().tarvoApiKey).toBe(key);
    await vi.waitFor(() => expect(credentialCalls(calls)).toHaveLength(1));
    expect(credentialCalls(calls)[0]).toEqual(
      call === 'store'
        ? ['store_credential', 'TARVO_API_KEY', key]
        : ['delete_credential', 'TARVO_API_KEY', undefined],
    );
  });

  test('by default the proxy key reaches the host’s credential store', async () => {
    const sent: unknown[] = [];
    const host = window as unknown as { webkit?: unknown };
    host.webkit = {
      messageHandlers: {
        tvq: {
          postMessage: async (message: string) => {
            sent.push(JSON.parse(message));
            return 'null';
          },
        },
      },
    };
    try {
      useSettingsStore.getState().setTarvoApiKey('tk-via-host');
      useSettingsStore.getState().setTarvoApiKey('');
      await vi.waitFor(() => expect(sent).toHaveLength(2));
      expect(sent).toEqual([
        { cmd: 'store_credential', args: { key: 'TARVO_API_KEY', value: 'tk-via-host' } },
        { cmd: 'delete_credential', args: { key: 'TARVO_API_KEY' } },
      ]);
    } finally {
      delete host.webkit;
    }
  });

  test('a credential store failure is logged without the key and the key is set anyway', async () => {
    scriptHost(() => {
      throw new Error('keyring locked');
    });
    useSettingsStore.getState().setTarvoApiKey('tk-must-not-appear');
    expect(useSettingsStore.getState().tarvoApiKey).toBe('tk-must-not-appear');
    await vi.waitFor(() =>
      expect(console.warn).toHaveBeenCalledWith(
        '[credentials] Failed to persist TARVO_API_KEY:',
        'keyring locked',
      ),
    );
    expect(JSON.stringify(vi.mocked(console.warn).mock.calls)).not.toContain('tk-must-not-appear');
  });

  test('setApiMode and setUseProxy push their own field', async () => {
    const pushed: unknown[] = [];
    // Signed in: the access token is held and far from its expiry.
    scriptHost(({ cmd, args }) => {
      if (cmd === 'get_credential') return args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null;
      if (cmd !== 'http_request') return null;
      const req = args.req as { method: string; body: string | null };
      if (req.method === 'PUT') pushed.push(JSON.parse(req.body ?? 'null'));
      return { status: 200, body: '{}', headers: {} };
    });
    localStorage.setItem('tvq_auth_expires_at', String(Date.now() + 3_600_000));
    useSettingsStore.getState().setApiMode('own-key');
    useSettingsStore.getState().setUseProxy(false);
    await vi.waitFor(() => expect(pushed).toHaveLength(2));
    expect(pushed).toEqual([{ apiMode: 'own-key' }, { useProxy: false }]);
    expect(useSettingsStore.getState()).toMatchObject({ apiMode: 'own-key', useProxy: false });
  });
});

describe('what the session tells the store', () => {
  test('the banner follows the session; a sign-out drops the connection and the proxy key', async () => {
    const calls = scriptHost();
    useSettingsStore.setState({ isConnectedToOmbrix: true, tarvoApiKey: 'tk_proxy' });
    reportSession({ kind: 'warning', on: true });
    expect(useSettingsStore.getState().sessionWarning).toBe(true);
    reportSession({ kind: 'warning', on: false });
    reportSession({ kind: 'signedOut' });
    expect(useSettingsStore.getState()).toMatchObject({
      sessionWarning: false,
      isConnectedToOmbrix: false,
      tarvoApiKey: '',
    });
    await vi.waitFor(() => expect(credentialCalls(calls)).toEqual([['delete_credential', 'TARVO_API_KEY', undefined]]));
  });
});
