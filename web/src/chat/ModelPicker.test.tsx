import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { resetAllowedModels } from '../lib/providers/allowedModels';
import type { ModelPreference } from '../lib/providers/modelPreferences';
import { fakeHost, jsonAnswer } from '../test/fakeHost';
import { withIsolatesMarked } from '../test/isolation';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { INITIAL_MODEL_STATE, useModelStore, type DisplayableModel, type Model } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { ModelPickerPanel } from './chatModules';
import { ModelPicker } from './ModelPicker';
import { blockedNotice, buttonModel, pickerCandidates, pickerSections } from './modelPickerList';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

const NOW = Date.UTC(2025, 5, 10, 12);
const DAY = 86_400_000;

const model = (id: string, extra: Partial<DisplayableModel> = {}): DisplayableModel => ({
  id,
  name: id.toUpperCase(),
  provider: 'OpenAI',
  providerKey: 'openai',
  inputPricePer1k: 0.001,
  outputPricePer1k: 0.002,
  available: true,
  ...extra,
});

const pref = (modelId: string, extra: Partial<ModelPreference> = {}): ModelPreference => ({
  modelId,
  isHidden: false,
  isFavorite: false,
  sortOrder: null,
  lastUsedUtc: null,
  ...extra,
});

const ids = (list: readonly { id: string }[]) => list.map((m) => m.id);

describe('the candidates by filter', () => {
  const listed = [
    model('usable'),
    model('needs-credits', { disabledReason: 'low-balance' }),
    model('needs-key', { disabledReason: 'no-provider-key' }),
    model('off-plan', { disabledReason: 'not-allowed-for-customer-type' }),
    model('retired', { disabledReason: 'deprecated' }),
  ];
  test.each([
    { filter: 'active', shown: ['usable', 'needs-credits', 'needs-key'] },
    { filter: 'disabled', shown: ['off-plan', 'retired'] },
    { filter: 'all', shown: ['usable', 'needs-credits', 'needs-key', 'off-plan', 'retired'] },
  ])('"$filter" lists $shown', ({ filter, shown }) => {
    expect(ids(pickerCandidates(listed, filter))).toEqual(shown);
  });
});

describe('the sections', () => {
  test.each([
    {
      what: 'a favourite used yesterday is a favourite only',
      models: ['a', 'b', 'c'],
      prefs: [pref('b', { isFavorite: true, lastUsedUtc: new Date(NOW - DAY).toISOString() })],
      favorites: ['b'],
      recent: [],
      all: ['a', 'c'],
    },
    {
      what: 'the sixth recent model goes to all models, in candidate order',
      models: ['m1', 'm2', 'm3', 'm4', 'm5', 'm6', 'm7'],
      prefs: ['m1', 'm2', 'm3', 'm4', 'm5', 'm6'].map((id, i) =>
        pref(id, { lastUsedUtc: new Date(NOW - (i + 1) * 3_600_000).toISOString() }),
      ),
      favorites: [],
      recent: ['m1', 'm2', 'm3', 'm4', 'm5'],
      all: ['m6', 'm7'],
    },
    {
      what: 'a use exactly seven days ago is not recent; a bad time is never recent',
      models: ['old', 'odd', 'fresh'],
      prefs: [
        pref('old', { lastUsedUtc: new Date(NOW - 7 * DAY).toISOString() }),
        pref('odd', { lastUsedUtc: 'yesterday' }),
        pref('fresh', { lastUsedUtc: new Date(NOW - 7 * DAY + 1).toISOString() }),
      ],
      favorites: [],
      recent: ['fresh'],
      all: ['old', 'odd'],
    },
  ])('$what', ({ models, prefs, favorites, recent, all }) => {
    const sections = pickerSections(models.map((id) => model(id)), prefs, NOW);
    expect({ favorites: ids(sections.favorites), recent: ids(sections.recent), all: ids(sections.all) }).toEqual({
      favorites,
      recent,
      all,
    });
  });
});

describe('the button and the notice', () => {
  const lowBalance = [model('a', { disabledReason: 'low-balance' }), model('b', { disabledReason: 'low-balance' })];
  test.each([
    { what: 'the chosen model when usable', list: [model('a'), model('b')], chosen: 'b', hasModels: true, shows: 'b' },
    {
      what: 'the first usable model when the chosen one is disabled',
      list: [model('a', { disabledReason: 'deprecated' }), model('b'), model('c')],
      chosen: 'a',
      hasModels: true,
      shows: 'b',
    },
    { what: 'loading while the store has no models', list: [], chosen: 'a', hasModels: false, shows: 'loading' },
    { what: 'none when nothing is usable', list: lowBalance, chosen: 'a', hasModels: true, shows: 'none' },
  ])('$what', ({ list, chosen, hasModels, shows }) => {
    const shown = buttonModel(list, chosen, hasModels);
    expect('model' in shown ? shown.model.id : shown.state).toBe(shows);
  });

  test.each([
    { what: 'all for credits', list: lowBalance, notice: 'low-balance' },
    {
      what: 'all for keys',
      list: [model('a', { disabledReason: 'no-provider-key' })],
      notice: 'no-provider-key',
    },
    {
      what: 'mixed reasons',
      list: [model('a', { disabledReason: 'no-provider-key' }), model('b', { disabledReason: 'low-balance' })],
      notice: null,
    },
    { what: 'one usable', list: [model('a'), model('b', { disabledReason: 'low-balance' })], notice: null },
    { what: 'nothing at all', list: [], notice: null },
  ])('notice for $what: $notice', ({ list, notice }) => {
    expect(blockedNotice(list)).toBe(notice);
  });
});

// The picker in the chat header, over the real stores.
const catalogue: Model[] = [
  { id: 'gpt-4o-mini', name: 'GPT-4o mini', provider: 'OpenAI', providerKey: 'openai', inputPricePer1k: 0.00015, outputPricePer1k: 0.0006, available: true, tier: 'standard' },
  { id: 'claude-3-5-haiku', name: 'Claude 3.5 Haiku', provider: 'Anthropic', providerKey: 'anthropic', inputPricePer1k: 0.0008, outputPricePer1k: 0.004, available: true },
  { id: 'gpt-3.5-turbo', name: 'GPT-3.5 Turbo', provider: 'OpenAI', providerKey: 'openai', inputPricePer1k: 0.0005, outputPricePer1k: 0.0015, available: false },
];

function Where() {
  return <output data-testid="path">{useLocation().pathname + useLocation().search}</output>;
}

function renderPicker() {
  return render(
    <MemoryRouter initialEntries={['/chat']}>
      <Routes>
        <Route path="*" element={<><ModelPicker /><Where /></>} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  fakeHost.reset();
  resetAllowedModels();
  fakeHost.commands.set('get_credential', (a) => (a.key === 'AUTH_TOKEN' ? 'tvqat_picker' : null));
  localStorage.setItem('tvq_auth_expires_at', String(Date.UTC(2100, 0, 1)));
  fakeHost.route = async () => jsonAnswer(200, {});
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, creditBalance: 5 });
  useChatStore.setState(initialChatState());
  useModelStore.setState({ ...INITIAL_MODEL_STATE, models: catalogue, isLoaded: true });
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe('ModelPicker', () => {
  // The open list's module, here as the chat page has it once its first frame has shown.
  beforeAll(async () => {
    await ModelPickerPanel.preload();
  });

  test('choosing a usable model makes it the next message\'s and records the use', async () => {
    const user = userEvent.setup();
    renderPicker();
    await user.click(screen.getByRole('button', { name: 'Select model: GPT-4o mini' }));
    await user.click(screen.getByRole('option', { name: /Claude 3.5 Haiku/ }));
    expect(useChatStore.getState().selectedModelId).toBe('claude-3-5-haiku');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(screen.getByTestId('model-picker-current').textContent).toBe('Claude 3.5 Haiku');
    await vi.waitFor(() => expect(fakeHost.sentTo('/api/me/model-preferences/touch')).toHaveLength(1));
    expect(JSON.parse(fakeHost.sentTo('/touch')[0]?.body ?? '')).toEqual({ app: 'tvq', model_id: 'claude-3-5-haiku' });
  });

  test('from the keyboard: Down opens the list on the chosen model, the arrows move, Enter chooses and the focus goes back', async () => {
    const user = userEvent.setup();
    renderPicker();
    const button = screen.getByRole('button', { name: 'Select model: GPT-4o mini' });
    button.focus();
    await user.keyboard('{ArrowDown}');
    const options = screen.getAllByRole('option');
    const chosen = screen.getByRole('option', { selected: true });
    expect(document.activeElement).toBe(chosen);
    await user.keyboard('{Home}');
    expect(document.activeElement).toBe(options[0]);
    await user.keyboard('{ArrowUp}');
    expect(document.activeElement).toBe(options.at(-1));
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(button);

    await user.keyboard('{ArrowDown}');
    const target = screen.getByRole('option', { name: /Claude 3.5 Haiku/ });
    for (let i = 0; i < options.length && document.activeElement !== target; i++) await user.keyboard('{ArrowDown}');
    await user.keyboard('{Enter}');
    expect(useChatStore.getState().selectedModelId).toBe('claude-3-5-haiku');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Select model: Claude 3.5 Haiku' }));
  });

  test('a retired model is listed only under "Deactivated", and cannot be chosen', async () => {
    const user = userEvent.setup();
    renderPicker();
    await user.click(screen.getByRole('button', { name: /Select model/ }));
    expect(screen.queryByRole('option', { name: /GPT-3.5 Turbo/ })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Deactivated' }));
    const retired = screen.getByRole('option', { name: /GPT-3.5 Turbo/ });
    expect(retired.getAttribute('title')).toBe('This model has been retired by its provider.');
    expect(within(retired).getByText('Deprecated')).toBeTruthy();
    await user.click(retired);
    expect(useChatStore.getState().selectedModelId).toBe('gpt-4o-mini');
    expect(useSettingsStore.getState().modelFilter).toBe('disabled');
  });

  test('favourites first; a hidden model is not listed', async () => {
    useModelStore.setState({
      preferences: [pref('claude-3-5-haiku', { isFavorite: true }), pref('gpt-4o-mini', { isHidden: true })],
    });
    const user = userEvent.setup();
    renderPicker();
    await user.click(screen.getByRole('button', { name: /Select model/ }));
    const groups = within(screen.getByRole('listbox')).getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['Favorites']);
    expect(within(groups[0]!).getAllByRole('option').map((o) => o.dataset.model)).toEqual(['claude-3-5-haiku']);
    expect(screen.queryByRole('option', { name: /GPT-4o mini/ })).toBeNull();
  });

  test('without credits every model needs credits, and the notice opens the buy dialog', async () => {
    useSettingsStore.setState({ creditBalance: 0 });
    const user = userEvent.setup();
    renderPicker();
    expect(screen.getByTestId('model-picker-current').textContent).toBe('Pick a model');
    await user.click(screen.getByRole('button', { name: /Select model/ }));
    expect(screen.getAllByText('Needs credits')).toHaveLength(2);
    await user.click(screen.getByRole('button', { name: 'Buy credits' }));
    expect(useSettingsStore.getState()).toMatchObject({ showBuyCreditsModal: true, buyCreditsReason: 'userInitiated' });
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  test('on own keys without a key, the notice leads to the provider settings', async () => {
    useSettingsStore.setState({ apiMode: 'own-key', useProxy: false });
    const user = userEvent.setup();
    renderPicker();
    await user.click(screen.getByRole('button', { name: /Select model/ }));
    const claude = screen.getByRole('option', { name: /Claude 3.5 Haiku/ });
    // The provider's name held between isolates inside the explanation.
    expect(claude.getAttribute('title')).toBe('Add a \u2068Anthropic\u2069 API key in Settings to use this model.');
    await user.click(screen.getByRole('button', { name: 'Open provider settings' }));
    expect(screen.getByTestId('path').textContent).toBe('/settings?tab=api-mode');
  });

  test("names with right-to-left overrides leave the row's own words in order", async () => {
    const spoof = { ...catalogue[0]!, name: 'GPT\u202Eorp', provider: 'Open\u202EIA', tier: 'standard\u202E' };
    useModelStore.setState({ models: [spoof] });
    const user = userEvent.setup();
    renderPicker();
    await user.click(screen.getByRole('button', { name: /Select model/ }));
    const [name, line] = screen.getByRole('option').querySelectorAll(':scope > span > span');
    expect(withIsolatesMarked(name!)).toBe('⟦GPT\u202Eorp⟧');
    expect(withIsolatesMarked(line!)).toBe('⟦Open\u202EIA⟧ · ⟦standard\u202E⟧');
    expect(withIsolatesMarked(screen.getByTestId('model-picker-current').nextElementSibling!)).toBe('⟦Open\u202EIA⟧');
  });

  test('the button waits while the store has no models', () => {
    useModelStore.setState({ models: [] });
    renderPicker();
    const button = screen.getByRole('button', { name: 'Select model: Loading models…' });
    expect((button as HTMLButtonElement).disabled).toBe(true);
  });
});
