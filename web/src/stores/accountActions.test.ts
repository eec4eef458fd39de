import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { silenceConsole } from '../test/console';
import { answering, fakeHost, type Route } from '../test/fakeHost';
import {
  currencyFromServer,
  pushApiSettings,
  pushCurrency,
  pushLanguage,
  pushTheme,
  resetApiSettingsClock,
} from '../lib/account/apiSettingsSync';
import { bootstrapApiSettings, hydrateSecretsFromKeychain, installApiSettingsFocusSync } from './accountActions';
import { useSettingsStore, type SettingsState } from './settingsStore';
import { fetchAllowedModels, getCachedAllowedModels, resetAllowedModels } from '../lib/providers/allowedModels';
import { getPortalOrigin } from '../lib/portalAddress';
import { fetchAllowedModelsRich, invalidateAllowedModelsRich } from '../lib/providers/providersApi';
import { loadOutbox } from '../lib/sync/outboxAccess';
import { loadModelStore } from './modelStoreLoad';

const TOKEN = 'tvqat_secret-access-token';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());
const auth = vi.hoisted(() => ({ token: null as string | null }));
vi.mock('../lib/auth/auth', () => ({
  getAccessToken: async () => auth.token,
  isAuthenticated: async () => auth.token !== null,
  getIdTokenClaims: async () => null,
}));

const initialSettings = useSettingsStore.getState();

// Lets the background work started by a call run to its end.
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// The writes that reached the portal: path and body of each PUT.
const sent = () =>
  fakeHost.requests
    .filter((r) => r.method === 'PUT')
    .map((r) => ({ endpoint: r.url.slice(getPortalOrigin().length), body: JSON.parse(r.body ?? 'null') as unknown }));

// A window loads the outbox and the model store as it starts, so a push or a reload finds them
// there.
beforeAll(async () => {
  await Promise.all([loadOutbox(), loadModelStore()]);
});

beforeEach(() => {
  silenceConsole('warn');
  useSettingsStore.setState(initialSettings, true);
  resetApiSettingsClock();
  fakeHost.reset();
  fakeHost.route = answering(200, {});
  for (const command of ['store_credential', 'delete_credential']) fakeHost.commands.set(command, () => null);
  auth.token = TOKEN;
  resetAllowedModels();
  invalidateAllowedModelsRich();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('bootstrapApiSettings: when it asks', () => {
  type Step = { at: number; force?: boolean; http?: Route; token?: null; asks: boolean };
  test.each<{ what: string; steps: Step[] }>([
    {
      what: 'the first call of a window runs, a second within 30 s does not',
      steps: [{ at: 1_000, asks: true }, { at: 30_999, asks: false }, { at: 31_000, asks: true }],
    },
    {
      what: 'force ignores the clock',
      steps: [{ at: 1_000, asks: true }, { at: 2_000, force: true, asks: true }],
    },
    {
      what: 'a transport failure leaves the clock alone',
      steps: [
        { at: 1_000, asks: true },
        { at: 40_000, http: () => Promise.reject('offline'), asks: true },
        { at: 40_001, asks: true },
      ],
    },
    {
      what: 'an error status counts as answered',
      steps: [{ at: 1_000, http: answering(503, ''), asks: true }, { at: 2_000, asks: false }],
    },
    {
      what: 'without a token nothing is sent and the clock stays',
      steps: [{ at: 1_000, token: null, asks: false }, { at: 1_001, asks: true }],
    },
  ])('$what', async ({ steps }) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    for (const step of steps) {
      vi.setSystemTime(step.at);
      fakeHost.route = step.http ?? answering(200, {});
      auth.token = step.token === null ? null : TOKEN;
      const before = fakeHost.requests.length;
      await bootstrapApiSettings(step.force ?? false);
      expect(fakeHost.requests.length - before, `at ${step.at}`).toBe(step.asks ? 1 : 0);
    }
    expect(fakeHost.requests[0]).toEqual({
      url: `${getPortalOrigin()}/api/me`,
      method: 'GET',
      headers: { Authorization: `Bearer ${TOKEN}`, Accept: 'application/json' },
      body: null,
    });
  });

  test('window focus runs it, throttled, until the listener is removed', async () => {
    const remove = installApiSettingsFocusSync();
    window.dispatchEvent(new Event('focus'));
    await settle();
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(fakeHost.requests).toHaveLength(1);
    remove();
    resetApiSettingsClock();
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect(fakeHost.requests).toHaveLength(1);
  });
});

describe('bootstrapApiSettings: what it adopts', () => {
  test.each<{
    what: string;
    before?: Partial<SettingsState>;
    reply: unknown;
    after: Partial<SettingsState>;
  }>([
    {
      what: 'everything the portal holds',
      reply: {
        apiMode: 'own-key',
        useProxy: false,
        preferredTheme: 'light',
        preferredCulture: 'nb-NO',
        preferredCurrency: 'nok',
        isAgent: true,
        ownAgentCode: 'OWN',
        agentApplicationStatus: 'approved',
        credits: { balance: 3, usdToNokRate: 11, bonusRemainingUsd: 1, totalAvailableUsd: 4 },
        enterpriseDiscountPct: 10,
        enterpriseDiscountReason: 'volume',
        enterpriseDiscountSetAt: '2025-01-01',
        email: 'kari@example.test',
        name: 'Kari',
      },
      after: {
        apiMode: 'own-key',
        useProxy: false,
        theme: 'light',
        language: 'nb',
        currency: 'nok',
        isAgent: true,
        ownAgentCode: 'OWN',
        agentApplicationStatus: 'approved',
        creditBalance: 3,
        usdToNokRate: 11,
        bonusRemainingUsd: 1,
        totalAvailableUsd: 4,
        enterpriseDiscountPct: 10,
        enterpriseDiscountReason: 'volume',
        enterpriseDiscountSetAt: '2025-01-01',
        userEmail: 'kari@example.test',
        userName: 'Kari',
      },
    },
    { what: 'no currency means auto', before: { currency: 'nok' }, reply: {}, after: { currency: 'auto' } },
    { what: 'pounds sterling means auto', before: { currency: 'eur' }, reply: { preferredCurrency: 'GBP' }, after: { currency: 'auto' } },
    { what: 'a numeric currency changes nothing', before: { currency: 'eur' }, reply: { preferredCurrency: 3 }, after: { currency: 'eur' } },
    { what: 'snake_case currency is not read', before: { currency: 'eur' }, reply: { preferred_currency: 'EUR' }, after: { currency: 'auto' } },
    {
      what: 'credits without a total take the balance',
      before: { bonusRemainingUsd: 5, totalAvailableUsd: 5 },
      reply: { credits: { balance: 2.5 } },
      after: { creditBalance: 2.5, bonusRemainingUsd: 0, totalAvailableUsd: 2.5 },
    },
    {
      what: 'no credits member leaves the figures',
      before: { creditBalance: 7, bonusRemainingUsd: 5, totalAvailableUsd: 12 },
      reply: {},
      after: { creditBalance: 7, bonusRemainingUsd: 5, totalAvailableUsd: 12 },
    },
    {
      what: 'an unchanged rate is not set again',
      before: { usdToNokRate: 11 },
      reply: { credits: { usdToNokRate: 11 } },
      after: { usdToNokRate: 11, usdToNokRateFetchedAt: null },
    },
    {
      what: 'unknown values and empty texts',
      before: { apiMode: 'tarvo-credits', theme: 'dark', language: 'en', userEmail: 'a@b', userName: 'A' },
      reply: { apiMode: 'free', useProxy: 'no', preferredTheme: 'blue', preferredCulture: 'sv-SE', email: '', name: 7 },
      after: { apiMode: 'tarvo-credits', useProxy: true, theme: 'dark', language: 'en', userEmail: 'a@b', userName: 'A' },
    },
    {
      what: 'snake_case discount, and agent fields of the wrong form',
      before: { isAgent: true, ownAgentCode: 'X', agentApplicationStatus: 'pending' },
      reply: { enterprise_discount_pct: 5, isAgent: 'yes', ownAgentCode: '', agentApplicationStatus: 'done' },
      after: { enterpriseDiscountPct: 5, isAgent: false, ownAgentCode: null, agentApplicationStatus: 'none' },
    },
    { what: 'a body that is not JSON', before: { currency: 'eur' }, reply: '<html>', after: { currency: 'eur' } },
  ])('$what', async ({ before, reply, after }) => {
    useSettingsStore.setState(before ?? {});
    fakeHost.route = answering(200, reply);
    await bootstrapApiSettings(true);
    expect(useSettingsStore.getState()).toMatchObject(after);
  });

  // What the model store asked the portal for since `from`: the permissions (asked only when their
  // cache was emptied) and the catalogue.
  const modelReloads = (from: number) =>
    fakeHost.requests
      .slice(from)
      .map((r) => (r.url.includes('/api/me/allowed-models') ? 'allowed models' : r.url.includes('/catalog/v1/bootstrap') ? 'catalogue' : null))
      .filter((what) => what !== null);

  test('a changed routing mode is pushed back and reloads the model permissions', async () => {
    fakeHost.route = async (req) =>
      answering(200, req.url.includes('allowed-models') ? { allowedModelIds: ['m1'], models: [] } : { apiMode: 'own-key', useProxy: true })(req);
    await fetchAllowedModels();
    await fetchAllowedModelsRich();
    expect(getCachedAllowedModels()).not.toBeNull();
    const before = fakeHost.requests.length;
    await bootstrapApiSettings(true);
    await settle();
    expect(sent()).toEqual([{ endpoint: '/api/me/api-settings', body: { apiMode: 'own-key' } }]);
    expect(modelReloads(before)).toEqual(['allowed models', 'catalogue']);
    // The rich cache was emptied too: the next read asks the portal again.
    const asked = fakeHost.requests.length;
    await fetchAllowedModelsRich();
    expect(fakeHost.requests.length).toBe(asked + 1);
    // The same answer again changes nothing and sends nothing.
    const again = fakeHost.requests.length;
    await bootstrapApiSettings(true);
    await settle();
    expect(sent()).toHaveLength(1);
    expect(modelReloads(again)).toEqual([]);
  });

  test('a failed model reload is only logged', async () => {
    // The host made the exchanges and they failed.
    const down = 'Request failed: catalogue down';
    fakeHost.route = async (req) =>
      req.url.includes('/api/me/allowed-models') || req.url.includes('/catalog/v1/bootstrap')
        ? Promise.reject(down)
        : answering(200, { apiMode: 'own-key' })(req);
    await bootstrapApiSettings(true);
    await settle();
    expect(useSettingsStore.getState().apiMode).toBe('own-key');
    await vi.waitFor(() => {
      expect(vi.mocked(console.warn)).toHaveBeenCalledWith('[allowedModels] fetch error:', down);
      expect(vi.mocked(console.warn)).toHaveBeenCalledWith('[catalog] bootstrap network error:', down);
    });
  });
});

describe('pushes', () => {
  test.each<{ what: string; run: () => Promise<void>; request: { endpoint: string; body: unknown } }>([
    { what: 'nb', run: () => pushLanguage('nb'), request: { endpoint: '/api/me/culture', body: { culture: 'nb-NO' } } },
    { what: 'en', run: () => pushLanguage('en'), request: { endpoint: '/api/me/culture', body: { culture: 'en-US' } } },
    { what: 'auto', run: () => pushCurrency('auto'), request: { endpoint: '/api/me/currency', body: { currency: 'AUTO' } } },
    { what: 'sek', run: () => pushCurrency('sek'), request: { endpoint: '/api/me/currency', body: { currency: 'SEK' } } },
    { what: 'light', run: () => pushTheme('light'), request: { endpoint: '/api/me/theme', body: { theme: 'light' } } },
    { what: 'useProxy', run: () => pushApiSettings({ useProxy: false }), request: { endpoint: '/api/me/api-settings', body: { useProxy: false } } },
  ])('$what', async ({ run, request }) => {
    await run();
    expect(sent()).toEqual([request]);
  });

  test('without an access token nothing is sent or queued', async () => {
    auth.token = null;
    await Promise.all([pushLanguage('nb'), pushCurrency('auto'), pushTheme('dark'), pushApiSettings({ apiMode: 'own-key' })]);
    expect(sent()).toEqual([]);
  });

  test('a failing outbox does not reach the caller', async () => {
    // The portal cannot be reached and the write cannot be queued either: there is no database.
    fakeHost.route = () => Promise.reject('Request failed: connection refused');
    await expect(pushTheme('dark')).resolves.toBeUndefined();
  });

  test('the store pushes its routing changes', async () => {
    useSettingsStore.getState().setUseProxy(false);
    await settle();
    expect(sent().map((r) => r.body)).toEqual([{ useProxy: false }]);
  });
});

test.each([
  [undefined, 'auto'],
  [null, 'auto'],
  ['', 'auto'],
  ['auto', 'auto'],
  ['Nok', 'nok'],
  ['GBP', 'auto'],
  [12, null],
  [{}, null],
])('currencyFromServer(%j) is %j', (value, expected) => {
  expect(currencyFromServer(value)).toBe(expected);
});

test('the keys from the credential store replace the ones in memory, in one change', async () => {
  fakeHost.commands.set('get_credential', (args) => (args.key === 'TARVO_API_KEY' ? 'tk_held' : null));
  useSettingsStore.setState({ providerKeys: [{ provider: 'google', key: 'g', active: true }] });
  const seen: unknown[] = [];
  const stop = useSettingsStore.subscribe((s) => seen.push([s.tarvoApiKey, s.providerKeys]));
  await hydrateSecretsFromKeychain();
  stop();
  expect(seen).toEqual([['tk_held', []]]);
});
