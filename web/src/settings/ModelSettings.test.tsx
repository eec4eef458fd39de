import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetCatalogCache } from '../lib/providers/catalogClient';
import type { ModelPreference } from '../lib/providers/modelPreferences';
import { fakeHost, jsonAnswer } from '../test/fakeHost';
import { withIsolatesMarked } from '../test/isolation';
import { INITIAL_MODEL_STATE, useModelStore, type Model } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { ModelSettings } from './ModelSettings';
import { modelSettingsList, type ModelSettingsQuery } from './modelSettingsList';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

const model = (id: string, providerKey: string, extra: Partial<Model> = {}): Model => ({
  id,
  name: `${id} model`,
  provider: providerKey === 'openai' ? 'OpenAI' : 'Anthropic',
  providerKey,
  inputPricePer1k: 0.001,
  outputPricePer1k: 0.002,
  available: true,
  categories: ['chat'],
  ...extra,
});

const MODELS = [
  model('gpt', 'openai', { categories: ['chat', 'code'] }),
  model('claude', 'anthropic'),
  model('retired', 'openai', { available: false }),
];

const hiddenClaude: ModelPreference = {
  modelId: 'claude',
  isHidden: true,
  isFavorite: false,
  sortOrder: null,
  lastUsedUtc: null,
};

const base: ModelSettingsQuery = {
  models: MODELS,
  preferences: [],
  allowed: null,
  filter: 'active',
  apiMode: 'tarvo-credits',
  providerKeys: [],
  category: null,
  search: '',
  hideHidden: false,
};

describe('the list', () => {
  test.each<{ what: string; q: Partial<ModelSettingsQuery>; ids: string[] }>([
    { what: 'the available models', q: {}, ids: ['gpt', 'claude'] },
    { what: 'an empty allowed list allows every model', q: { allowed: { allowedModelIds: [], filteredBy: '', meta: {} } }, ids: ['gpt', 'claude'] },
    {
      what: 'a list allows only its ids',
      q: { allowed: { allowedModelIds: ['claude'], filteredBy: 'x', meta: {} } },
      ids: ['claude'],
    },
    {
      what: '"disabled" shows the models outside the list',
      q: { filter: 'disabled', allowed: { allowedModelIds: ['claude'], filteredBy: 'x', meta: {} } },
      ids: ['gpt'],
    },
    { what: '"disabled" without a list shows nothing', q: { filter: 'disabled' }, ids: [] },
    {
      what: 'own keys: only providers with an active key',
      q: {
        apiMode: 'own-key',
        providerKeys: [
          { provider: 'anthropic', key: '', active: true },
          { provider: 'openai', key: 'sk-x', active: false },
        ],
      },
      ids: ['claude'],
    },
    { what: 'a category', q: { category: 'code' }, ids: ['gpt'] },
    { what: 'a search on the provider name', q: { search: '  ANTHROP ' }, ids: ['claude'] },
    { what: 'hidden models stay unless the switch is on', q: { preferences: [hiddenClaude] }, ids: ['gpt', 'claude'] },
    { what: 'the switch removes hidden models', q: { preferences: [hiddenClaude], hideHidden: true }, ids: ['gpt'] },
  ])('$what', ({ q, ids }) => {
    expect(modelSettingsList({ ...base, ...q }).map((m) => m.id)).toEqual(ids);
  });
});

describe('ModelSettings', () => {
  beforeEach(() => {
    fakeHost.reset();
    resetCatalogCache();
    fakeHost.commands.set('get_credential', (a) => (a.key === 'AUTH_TOKEN' ? 'tvqat_models' : null));
    localStorage.setItem('tvq_auth_expires_at', String(Date.UTC(2100, 0, 1)));
    fakeHost.route = async (req) =>
      req.url.includes('/bootstrap')
        ? jsonAnswer(200, {
            providers: [],
            models: [],
            defaults: {},
            categories: [{ code: 'code', display_name_en: 'Code', display_name_nb: 'Kode' }],
          })
        : jsonAnswer(200, {});
    useSettingsStore.setState({ ...DEFAULT_SETTINGS });
    useModelStore.setState({ ...INITIAL_MODEL_STATE, models: MODELS, preferences: [hiddenClaude] });
  });
  afterEach(() => {
    cleanup();
    localStorage.clear();
  });

  test('a star and an eye change the preference and send only that model to the portal', async () => {
    const user = userEvent.setup();
    render(<ModelSettings />);
    const row = (id: string) => within(document.querySelector(`[data-model="${id}"]`) as HTMLElement);
    await user.click(row('gpt').getByRole('button', { name: 'Add to favorites' }));
    await user.click(row('claude').getByRole('button', { name: 'Show model' }));
    expect(useModelStore.getState().preferences).toEqual([
      { ...hiddenClaude, isHidden: false },
      { modelId: 'gpt', isHidden: false, isFavorite: true, sortOrder: null, lastUsedUtc: null },
    ]);
    await vi.waitFor(() => expect(fakeHost.sentTo('/api/me/model-preferences')).toHaveLength(2));
    expect(fakeHost.sentTo('/api/me/model-preferences').map((r) => JSON.parse(r.body ?? '').preferences)).toEqual([
      [{ model_id: 'gpt', is_hidden: false, is_favorite: true }],
      [{ model_id: 'claude', is_hidden: false, is_favorite: false }],
    ]);
  });

  test("names with right-to-left overrides leave the row's own words in order", async () => {
    useModelStore.setState({
      models: [model('gpt', 'openai', { name: 'GPT\u202Eorp', provider: 'Open\u202EIA', tier: 'standard\u202E' })],
    });
    render(<ModelSettings />);
    const line = document.querySelector('[data-model="gpt"] p')!;
    expect(withIsolatesMarked(line)).toBe('⟦GPT\u202Eorp⟧⟦Open\u202EIA⟧ · ⟦standard\u202E⟧');
  });

  test("the catalogue's categories narrow the list; the active chip clears", async () => {
    const user = userEvent.setup();
    render(<ModelSettings />);
    await user.click(await screen.findByRole('button', { name: 'Code' }));
    expect(screen.getByText('gpt model')).toBeTruthy();
    expect(screen.queryByText('claude model')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Code' }));
    expect(screen.getByText('claude model')).toBeTruthy();
  });
});
