import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { invalidateAllowedModelsRich } from '../lib/providers/providersApi';
import { fakeHost, jsonAnswer, type SentRequest } from '../test/fakeHost';
import { INITIAL_MODEL_STATE, useModelStore } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { MyApiKeysPage } from './MyApiKeysPage';
import { ProviderDetailPage } from './ProviderDetailPage';
import { ProvidersPage } from './ProvidersPage';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

let available = true;
const rich = (customerType: 'api' | 'credit') => ({
  customer_type: customerType,
  filtered_by: `customer_type:${customerType}`,
  models: [
    { id: 'gpt-4o-mini', provider_id: 'openai', provider_name: 'OpenAI', provider_type: 'llm', display_name: 'GPT-4o mini', available_for_user: available, input_price_per_1k_usd: 0.00015, output_price_per_1k_usd: 0.0006, tier: 'standard' },
    { id: 'claude-3-5-haiku', provider_id: 'anthropic', provider_name: 'Anthropic', provider_type: 'llm', display_name: 'Claude 3.5 Haiku', available_for_user: available, input_price_per_1k_usd: 0.0008, output_price_per_1k_usd: 0.004 },
  ],
});

const openaiKey = {
  provider: 'openai',
  keyPrefix: 'sk-pass-…',
  active: true,
  lastTestedAt: null,
  lastTestStatus: null,
  createdAt: '2025-05-01T10:00:00.000Z',
  updatedAt: '2025-05-01T10:00:00.000Z',
};

// The portal: the allowed models, the key list, and an answer per key call ("METHOD path").
let portal: { customerType: 'api' | 'credit'; keys: unknown[]; calls: Record<string, (req: SentRequest) => unknown> };

beforeEach(() => {
  fakeHost.reset();
  invalidateAllowedModelsRich();
  const credentials = new Map([['AUTH_TOKEN', 'tvqat_pages']]);
  fakeHost.commands.set('get_credential', (a) => credentials.get(String(a.key)) ?? null);
  fakeHost.commands.set('store_credential', (a) => void credentials.set(String(a.key), String(a.value)));
  fakeHost.commands.set('delete_credential', (a) => void credentials.delete(String(a.key)));
  localStorage.setItem('tvq_auth_expires_at', String(Date.UTC(2100, 0, 1)));
  portal = { customerType: 'api', keys: [], calls: {} };
  available = true;
  fakeHost.route = async (req) => {
    const path = new URL(req.url).pathname;
    if (path === '/api/me/allowed-models') return jsonAnswer(200, rich(portal.customerType));
    if (path === '/api/me/provider-keys' && req.method === 'GET') return jsonAnswer(200, { keys: portal.keys });
    const answer = portal.calls[`${req.method} ${path}`];
    if (!answer) return jsonAnswer(404, {});
    const value = answer(req);
    return typeof value === 'number' ? { status: value, body: '', headers: {} } : jsonAnswer(200, value);
  };
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, providerKeys: [] });
  useModelStore.setState({ ...INITIAL_MODEL_STATE });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/settings/providers" element={<ProvidersPage />} />
        <Route path="/settings/providers/:slug" element={<ProviderDetailPage />} />
        <Route path="/my-api-keys" element={<MyApiKeysPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

const keyCalls = () =>
  fakeHost.requests
    .filter((r) => r.url.includes('/api/me/provider-keys') && r.method !== 'GET')
    .map((r) => `${r.method} ${new URL(r.url).pathname}`);

describe('ProvidersPage', () => {
  test('an own-key customer without an active key is asked for a first key', async () => {
    portal.keys = [{ ...openaiKey, active: false }];
    // Without a key the portal offers nothing as usable.
    available = false;
    renderAt('/settings/providers');
    expect(await screen.findByRole('heading', { name: 'Add your first API key' })).toBeTruthy();
    expect(screen.queryByRole('table')).toBeNull();
  });

  test('an own-key customer sees the providers with an active key, their prefix and state', async () => {
    portal.keys = [{ ...openaiKey, lastTestStatus: 'invalid' }];
    renderAt('/settings/providers');
    const row = (await screen.findByRole('cell', { name: 'OpenAI' })).closest('tr') as HTMLElement;
    expect(within(row).getByText('sk-pass-…')).toBeTruthy();
    expect(within(row).getByText('Invalid')).toBeTruthy();
    expect(screen.queryByRole('cell', { name: 'Anthropic' })).toBeNull();
  });

  test('a credit customer sees every provider and the credits hint, without key columns', async () => {
    portal.customerType = 'credit';
    renderAt('/settings/providers');
    expect(await screen.findByRole('cell', { name: 'Anthropic' })).toBeTruthy();
    expect(screen.queryByRole('columnheader', { name: 'Your key' })).toBeNull();
    expect(screen.getByText(/No provider keys needed/)).toBeTruthy();
  });
});

test('a provider page for an unknown slug shows the slug and no models', async () => {
  renderAt('/settings/providers/no%20such');
  expect(await screen.findByText('No models from this provider are available to you.')).toBeTruthy();
  expect(screen.getByRole('heading', { name: 'no such' })).toBeTruthy();
  const notice = screen.getByText((_, element) => element?.tagName === 'P' && element.textContent === 'You have not added a no such key yet.');
  expect(notice.querySelector('bdi')?.textContent).toBe('no such');
});

describe('MyApiKeysPage', () => {
  test('a pasted key is told by its form, saved at the portal, and kept by the window', async () => {
    const key = '  sk-ant-pass-abcdefghijklmnopqrst ';
    portal.calls['POST /api/me/provider-keys'] = () => ({ ...openaiKey, provider: 'anthropic' });
    const user = userEvent.setup();
    renderAt('/my-api-keys');
    const field = await screen.findByLabelText('API key');
    expect(field.getAttribute('type')).toBe('password');
    await user.type(field, 'nonsense');
    expect(screen.getByTestId('key-detection').textContent).toBe('Could not tell which provider this key belongs to.');
    expect((screen.getByRole('button', { name: 'Save key' }) as HTMLButtonElement).disabled).toBe(true);
    await user.clear(field);
    await user.type(field, key);
    expect(screen.getByTestId('key-detection').textContent).toBe('Detected: Anthropic');
    await user.click(screen.getByRole('button', { name: 'Save key' }));
    await vi.waitFor(() => expect((field as HTMLInputElement).value).toBe(''));
    expect(JSON.parse(fakeHost.sentTo('/api/me/provider-keys').find((r) => r.method === 'POST')?.body ?? '')).toEqual({
      provider: 'anthropic',
      key: key.trim(),
    });
    expect(useSettingsStore.getState().providerKeys).toMatchObject([{ provider: 'anthropic', key: key.trim(), active: true }]);
  });

  test('a key of no known form (Cohere\'s) is saved for the provider the user chooses', async () => {
    const key = 'co-abcdefghijklmnopqrstuvwxyz0123456789ABCD';
    portal.calls['POST /api/me/provider-keys'] = () => ({ ...openaiKey, provider: 'cohere' });
    const user = userEvent.setup();
    renderAt('/my-api-keys');
    const field = await screen.findByLabelText('API key');
    expect(screen.queryByRole('combobox', { name: 'Provider' })).toBeNull();
    await user.type(field, key);
    expect(screen.getByTestId('key-detection').textContent).toBe('Could not tell which provider this key belongs to.');
    const save = screen.getByRole('button', { name: 'Save key' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    const choice = screen.getByRole('combobox', { name: 'Provider' });
    expect(within(choice).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Choose a provider',
      'OpenAI',
      'Anthropic',
      'Google',
      'xAI',
      'Groq',
      'Cohere',
    ]);
    await user.selectOptions(choice, 'Cohere');
    expect(save.disabled).toBe(false);
    await user.click(save);
    await vi.waitFor(() => expect((field as HTMLInputElement).value).toBe(''));
    expect(JSON.parse(fakeHost.sentTo('/api/me/provider-keys').find((r) => r.method === 'POST')?.body ?? '')).toEqual({
      provider: 'cohere',
      key,
    });
    expect(useSettingsStore.getState().providerKeys).toMatchObject([{ provider: 'cohere', key, active: true }]);
    expect(screen.queryByRole('combobox', { name: 'Provider' })).toBeNull();
  });

  // The row used to keep "Not tested" beside the provider's raw English answer.
  test.each([
    { status: 401, state: 'Ugyldig', reason: 'Leverandøren avviste denne nøkkelen.' },
    { status: 429, state: 'Grense nådd', reason: 'Leverandøren begrenser forespørsler akkurat nå; test igjen senere.' },
    { status: 500, state: 'Test feilet', reason: 'Testen av nøkkelen feilet.' },
  ])('a test failed with $status shows the failed state and the reason in Norwegian', async ({ status, state, reason }) => {
    useSettingsStore.setState({ language: 'nb' });
    portal.keys = [openaiKey];
    const raw = `The provider rejected this key (${status} invalid_api_key).`;
    portal.calls['POST /api/me/provider-keys/openai/test'] = () => ({
      ok: false,
      status,
      message: raw,
      testedAt: '2099-06-01T10:00:00.000Z',
    });
    const user = userEvent.setup();
    renderAt('/my-api-keys');
    const row = (await screen.findByRole('cell', { name: 'OpenAI' })).closest('tr')!;
    expect(row.textContent).toContain('Ikke testet');
    await user.click(within(row).getByRole('button', { name: 'Test' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(`${reason}Leverandørens svar: ${raw}`);
    expect(within(alert).getByTestId('key-test-detail').textContent).toBe(`Leverandørens svar: ${raw}`);
    expect(row.textContent).toContain(state);
    expect(row.textContent).not.toContain('Ikke testet');
  });

  test('a passing test says the key works', async () => {
    portal.keys = [openaiKey];
    portal.calls['POST /api/me/provider-keys/openai/test'] = () => ({
      ok: true,
      status: 200,
      message: 'OK',
      testedAt: '2099-06-01T10:00:00.000Z',
    });
    const user = userEvent.setup();
    renderAt('/my-api-keys');
    await user.click(await screen.findByRole('button', { name: 'Test' }));
    expect((await screen.findByRole('status', { name: '' })).textContent).toBe('Key works.');
    expect((await screen.findByRole('cell', { name: 'Working' })).textContent).toBe('Working');
  });

  test('a delete the portal refuses is shown as failed, and the key stays everywhere', async () => {
    portal.keys = [openaiKey];
    portal.calls['DELETE /api/me/provider-keys/openai'] = () => 500;
    useSettingsStore.setState({ providerKeys: [{ provider: 'openai', key: 'sk-pass-local-key', active: true }] });
    const user = userEvent.setup();
    renderAt('/my-api-keys');
    await user.click(await screen.findByRole('button', { name: 'Delete' }));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Delete your OpenAI key?');
    await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Could not delete the key.');
    expect(useSettingsStore.getState().providerKeys).toMatchObject([{ provider: 'openai', key: 'sk-pass-local-key' }]);
    expect(screen.getByRole('cell', { name: 'OpenAI' })).toBeTruthy();
    expect(keyCalls()).toEqual(['DELETE /api/me/provider-keys/openai']);
  });

  test('a delete the portal takes removes the key from the window too', async () => {
    portal.keys = [openaiKey];
    portal.calls['DELETE /api/me/provider-keys/openai'] = () => {
      portal.keys = [];
      return 204;
    };
    useSettingsStore.setState({ providerKeys: [{ provider: 'openai', key: 'sk-pass-local-key', active: true }] });
    const user = userEvent.setup();
    renderAt('/my-api-keys');
    await user.click(await screen.findByRole('button', { name: 'Delete' }));
    await user.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Delete' }));
    expect(await screen.findByRole('heading', { name: 'No API keys yet' })).toBeTruthy();
    expect(useSettingsStore.getState().providerKeys).toEqual([]);
  });
});
