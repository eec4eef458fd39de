import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fetchAllowedModels, resetAllowedModels } from '../lib/providers/allowedModels';
import { resetCatalogCache, type CatalogBootstrap } from '../lib/providers/catalogClient';
import { loadModels as loadModelRows, saveModels } from '../lib/persistence/models';
import type { ProviderKey } from '../lib/providers/providerKeyEntry';
import type { HttpResult } from '../shell/http';
import { createTestDb, type TestDb } from '../test/dbFixture';
import { fakeHost, jsonAnswer } from '../test/fakeHost';
import {
  INITIAL_MODEL_STATE,
  useModelStore,
  type DisplayableModel,
  type Model,
  type ModelPreference,
} from './modelStore';
import { useSettingsStore, type ApiMode } from './settingsStore';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

// Sign-in is another service; these tests only need a token to exist.
vi.mock('../lib/auth/auth', () => ({
  getAccessToken: async () => 'access-1',
  isAuthenticated: async () => true,
}));

let testDb: TestDb;
let allowedReply: () => HttpResult;
let catalogReply: () => HttpResult;

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  testDb = createTestDb();
  await testDb.open();
  fakeHost.reset();
  allowedReply = () => ({ status: 404, body: '', headers: {} });
  catalogReply = () => jsonAnswer(200, catalogue([]));
  fakeHost.route = (req) => {
    if (req.url.includes('/api/me/allowed-models')) return allowedReply();
    if (req.url.includes('/bootstrap?')) return catalogReply();
    return jsonAnswer(200, {});
  };
  resetAllowedModels();
  resetCatalogCache();
  useModelStore.setState(INITIAL_MODEL_STATE);
  useSettingsStore.setState({ apiMode: 'tarvo-credits', providerKeys: [], creditBalance: 5 });
});

afterEach(() => {
  testDb.close();
  vi.restoreAllMocks();
});

function model(id: string, fields: Partial<Model> = {}): Model {
  return {
    id,
    name: id,
    provider: 'OpenAI',
    providerKey: 'openai',
    inputPricePer1k: 0.001,
    outputPricePer1k: 0.002,
    available: true,
    ...fields,
  };
}

function pref(modelId: string, fields: Partial<ModelPreference> = {}): ModelPreference {
  return {
    modelId,
    isHidden: false,
    isFavorite: false,
    sortOrder: null,
    lastUsedUtc: null,
    ...fields,
  };
}

function catalogue(ids: string[]): CatalogBootstrap {
  return {
    providers: [
      { id: 'openai', display_name: 'OpenAI', api_base_url: 'https://api.openai.com' },
      { id: 'anthropic', display_name: '', api_base_url: 'https://api.anthropic.com' },
    ],
    models: ids.map((id) => ({
      id,
      display_name: id.toUpperCase(),
      provider_id: id.startsWith('claude') ? 'anthropic' : 'openai',
      input_price_per_1k_usd: 0.5,
      output_price_per_1k_usd: 1.5,
      is_deprecated: id.endsWith('-old'),
      categories: ['chat'],
      tier: 'premium',
      max_context_tokens: 128000,
      max_output_tokens: 4096,
    })),
    defaults: {},
  };
}

const key = (provider: string, active: boolean, text = 'k'): ProviderKey => ({
  provider,
  key: text,
  active,
});

const reasonFields = (m: DisplayableModel | undefined) => ({
  disabledReason: m?.disabledReason,
  missingProvider: m?.missingProvider,
  unavailableReason: m?.unavailableReason,
  filteredBy: m?.filteredBy,
});

describe('getDisplayableModels: the reason of each model', () => {
  const FILTER = 'customer_type:credit';
  test.each<{
    what: string;
    allowed: unknown;
    id?: string;
    target?: Partial<Model>;
    mode?: ApiMode;
    keys?: ProviderKey[];
    balance?: number;
    reason: ReturnType<typeof reasonFields>;
  }>([
    {
      what: 'an id outside the allowed list',
      allowed: { allowedModelIds: ['other'], filteredBy: FILTER },
      reason: {
        disabledReason: 'not-allowed-for-customer-type',
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: FILTER,
      },
    },
    {
      what: 'an id that names a member of every object',
      allowed: { models: ['other'], filteredBy: FILTER },
      id: 'constructor',
      reason: {
        disabledReason: 'not-allowed-for-customer-type',
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: FILTER,
      },
    },
    {
      what: 'an id on the allowed list',
      allowed: { allowedModelIds: ['m'], filteredBy: FILTER },
      reason: {
        disabledReason: undefined,
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'no permission list (404)',
      allowed: null,
      reason: {
        disabledReason: undefined,
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'no provider master key at the portal',
      allowed: {
        models: [
          { id: 'm', available_for_user: false, unavailable_reason: 'no_provider_master_key' },
        ],
      },
      reason: {
        disabledReason: 'no-provider-key',
        missingProvider: 'OpenAI',
        unavailableReason: 'no_provider_master_key',
        filteredBy: undefined,
      },
    },
    {
      what: 'deprecated at the portal',
      allowed: { models: [{ id: 'm', availableForUser: false, isDeprecated: true }] },
      reason: {
        disabledReason: 'deprecated',
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'the portal’s reason "deprecated"',
      allowed: {
        models: [{ id: 'm', available_for_user: false, unavailable_reason: 'deprecated' }],
      },
      reason: {
        disabledReason: 'deprecated',
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'unavailable without a reason',
      allowed: { models: [{ id: 'm', available_for_user: false }], filtered_by: FILTER },
      reason: {
        disabledReason: 'not-allowed-for-customer-type',
        missingProvider: undefined,
        unavailableReason: 'not_allowed_for_customer_type',
        filteredBy: FILTER,
      },
    },
    {
      what: 'unavailable for another reason',
      allowed: {
        models: [{ id: 'm', available_for_user: false, unavailable_reason: 'region' }],
        filteredBy: FILTER,
      },
      reason: {
        disabledReason: 'not-allowed-for-customer-type',
        missingProvider: undefined,
        unavailableReason: 'region',
        filteredBy: FILTER,
      },
    },
    {
      what: 'an unavailable catalogue model',
      allowed: null,
      target: { available: false },
      balance: 0,
      reason: {
        disabledReason: 'deprecated',
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'own key mode without a key, whatever the balance',
      allowed: null,
      mode: 'own-key',
      balance: 0,
      keys: [key('anthropic', true)],
      reason: {
        disabledReason: 'no-provider-key',
        missingProvider: 'OpenAI',
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'own key mode with an inactive key',
      allowed: null,
      mode: 'own-key',
      keys: [key('openai', false)],
      reason: {
        disabledReason: 'no-provider-key',
        missingProvider: 'OpenAI',
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'own key mode with a key known only from the portal',
      allowed: null,
      mode: 'own-key',
      balance: 0,
      keys: [key('openai', true, '')],
      reason: {
        disabledReason: undefined,
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'credit mode with no balance',
      allowed: null,
      balance: 0,
      reason: {
        disabledReason: 'low-balance',
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
    {
      what: 'credit mode in debt, allowed by the portal',
      allowed: { models: ['m'] },
      balance: -1,
      reason: {
        disabledReason: 'low-balance',
        missingProvider: undefined,
        unavailableReason: undefined,
        filteredBy: undefined,
      },
    },
  ])('$what', async ({ allowed, id, target, mode, keys, balance, reason }) => {
    allowedReply = () =>
      allowed === null ? { status: 404, body: '', headers: {} } : jsonAnswer(200, allowed);
    await fetchAllowedModels();
    useSettingsStore.setState({
      apiMode: mode ?? 'tarvo-credits',
      providerKeys: keys ?? [],
      creditBalance: balance ?? 5,
    });
    useModelStore.setState({ models: [model(id ?? 'm', target)] });
    const shown = useModelStore.getState().getDisplayableModels();
    expect(shown).toHaveLength(1);
    expect(reasonFields(shown[0])).toEqual(reason);
  });
});

describe('getDisplayableModels: the order', () => {
  test('usable first, favourites, sort order, last use, then name; hidden models left out', () => {
    useModelStore.setState({
      models: [
        model('never-b', { name: 'Beta' }),
        model('dis', { available: false }),
        model('used-old'),
        model('sort1'),
        model('hidden-fav'),
        model('fav-nosort'),
        model('never-a', { name: 'Alpha' }),
        model('used-recent'),
        model('fav-sort2'),
      ],
      preferences: [
        pref('dis', { isFavorite: true, sortOrder: 0 }),
        pref('hidden-fav', { isHidden: true, isFavorite: true }),
        pref('fav-nosort', { isFavorite: true }),
        pref('fav-sort2', { isFavorite: true, sortOrder: 2 }),
        pref('sort1', { sortOrder: 1 }),
        pref('used-old', { lastUsedUtc: '2025-05-01T10:00:00.000Z' }),
        pref('used-recent', { lastUsedUtc: '2025-05-02T10:00:00.000Z' }),
      ],
    });
    expect(
      useModelStore
        .getState()
        .getDisplayableModels()
        .map((m) => m.id),
    ).toEqual([
      'fav-sort2',
      'fav-nosort',
      'sort1',
      'used-recent',
      'used-old',
      'never-a',
      'never-b',
      'dis',
    ]);
  });

  test('getAvailableModels: own key mode keeps only providers with an active key', () => {
    useModelStore.setState({
      models: [
        model('o'),
        model('c', { providerKey: 'anthropic' }),
        model('x', { available: false }),
      ],
    });
    expect(
      useModelStore
        .getState()
        .getAvailableModels()
        .map((m) => m.id),
    ).toEqual(['o', 'c']);
    useSettingsStore.setState({ apiMode: 'own-key', providerKeys: [key('anthropic', true)] });
    expect(
      useModelStore
        .getState()
        .getAvailableModels()
        .map((m) => m.id),
    ).toEqual(['c']);
  });
});

describe('loadModels', () => {
  const cachedModel = (id: string) => ({ ...model(id), name: `Cached ${id}` });

  test('the catalogue replaces the list and the local table', async () => {
    catalogReply = () => jsonAnswer(200, catalogue(['gpt-x', 'claude-y', 'gpt-old']));
    await saveModels([cachedModel('stale')]);
    await useModelStore.getState().loadModels();
    const { models, isLoaded, lastFetched } = useModelStore.getState();
    expect(isLoaded).toBe(true);
    expect(lastFetched).not.toBeNull();
    expect(models).toEqual([
      {
        id: 'gpt-x',
        name: 'GPT-X',
        provider: 'OpenAI',
        providerKey: 'openai',
        inputPricePer1k: 0.5,
        outputPricePer1k: 1.5,
        available: true,
        categories: ['chat'],
        tier: 'premium',
        contextWindow: 128000,
      },
      // A provider without a display name shows its id.
      expect.objectContaining({ id: 'claude-y', provider: 'anthropic', available: true }),
      expect.objectContaining({ id: 'gpt-old', available: false }),
    ]);
    const rows = await loadModelRows();
    expect(rows.map((r) => [r.id, r.provider, r.available])).toEqual([
      ['gpt-old', 'OpenAI', 0],
      ['gpt-x', 'OpenAI', 1],
      ['claude-y', 'anthropic', 1],
    ]);
  });

  test.each([
    { what: 'an empty catalogue', reply: () => jsonAnswer(200, catalogue([])) },
    { what: 'a portal error', reply: () => jsonAnswer(502, {}) },
  ])('$what keeps the cached table', async ({ reply }) => {
    catalogReply = reply;
    await saveModels([cachedModel('a'), cachedModel('b')]);
    await useModelStore.getState().loadModels();
    const { models, isLoaded, lastFetched } = useModelStore.getState();
    expect(models.map((m) => m.name)).toEqual(['Cached a', 'Cached b']);
    expect(isLoaded).toBe(true);
    expect(lastFetched).toBe((await loadModelRows())[0]?.updated_at);
  });

  test('with neither a table nor a catalogue the list is empty and loaded', async () => {
    await useModelStore.getState().loadModels();
    expect(useModelStore.getState()).toMatchObject({ models: [], isLoaded: true });
  });
});

describe('preferences', () => {
  const puts = () => fakeHost.requests.filter((r) => r.method === 'PUT');

  test('setPreference on a model without one creates it and sends only that preference', async () => {
    useModelStore.setState({ preferences: [pref('a', { isFavorite: true })] });
    useModelStore.getState().setPreference('b', { isHidden: true });
    expect(useModelStore.getState().preferences).toEqual([
      pref('a', { isFavorite: true }),
      pref('b', { isHidden: true }),
    ]);
    await vi.waitFor(() => expect(puts()).toHaveLength(1));
    expect(JSON.parse(puts()[0]?.body ?? '{}')).toEqual({
      app: 'tvq',
      preferences: [{ model_id: 'b', is_hidden: true, is_favorite: false }],
    });
  });

  test('setPreference merges into an existing preference in place', async () => {
    useModelStore.setState({
      preferences: [
        pref('a', { isFavorite: true, lastUsedUtc: '2025-05-01T00:00:00.000Z' }),
        pref('b'),
      ],
    });
    useModelStore.getState().setPreference('a', { sortOrder: 3 });
    expect(useModelStore.getState().preferences[0]).toEqual(
      pref('a', { isFavorite: true, sortOrder: 3, lastUsedUtc: '2025-05-01T00:00:00.000Z' }),
    );
    await vi.waitFor(() => expect(puts()).toHaveLength(1));
    expect(JSON.parse(puts()[0]?.body ?? '{}').preferences).toEqual([
      { model_id: 'a', is_hidden: false, is_favorite: true, sort_order: 3 },
    ]);
  });

  test('loadPreferences reads both spellings and drops entries without a model id', async () => {
    fakeHost.route = () =>
      jsonAnswer(200, {
        preferences: [
          {
            model_id: 'a',
            is_hidden: true,
            is_favorite: 'yes',
            sort_order: 2,
            last_used_utc: '2025-05-01T00:00:00Z',
          },
          { modelId: 'b', isFavorite: true, sortOrder: '1' },
          { model_id: '' },
          'c',
        ],
      });
    await useModelStore.getState().loadPreferences();
    expect(useModelStore.getState().preferences).toEqual([
      pref('a', { isHidden: true, sortOrder: 2, lastUsedUtc: '2025-05-01T00:00:00Z' }),
      pref('b', { isFavorite: true }),
    ]);
  });
});
