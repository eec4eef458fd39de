// The lab page over the real database and stores, with the host's commands scripted.
import { cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { INITIAL_LAB_STATE, useLabStore } from '../stores/labStore';
import { INITIAL_MODEL_STATE, useModelStore, type Model } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { LabView } from './LabView';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

let testDb: TestDb;

const MODEL: Model = {
  id: 'gpt-4o-mini',
  name: 'GPT-4o mini',
  provider: 'OpenAI',
  providerKey: 'openai',
  inputPricePer1k: 0.0025,
  outputPricePer1k: 0.015,
  available: true,
};

beforeEach(async () => {
  host.reset();
  testDb = await openUserDb('alice');
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useLabStore.setState({ ...INITIAL_LAB_STATE });
  useModelStore.setState({ ...INITIAL_MODEL_STATE, models: [MODEL], isLoaded: true });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  testDb.close();
  vi.restoreAllMocks();
});

async function choose(name: string) {
  await userEvent.click(await screen.findByRole('button', { name: /Choose a test|Velg en test/ }));
  await userEvent.click(within(screen.getByRole('listbox')).getByText(name));
}

describe('the lab page', () => {
  test.each([
    { name: 'QUARN compression savings', apiMode: 'tarvo-credits' as const, cost: true, models: true, source: true },
    { name: 'QUARN compression savings', apiMode: 'own-key' as const, cost: true, models: false, source: true },
    { name: 'QUARN health-check', apiMode: 'tarvo-credits' as const, cost: false, models: false, source: false },
    { name: 'Token & cost estimate', apiMode: 'tarvo-credits' as const, cost: false, models: false, source: false },
  ])('$name with $apiMode: cost warning $cost, model choice $models, source $source', async ({ name, apiMode, cost, models, source }) => {
    useSettingsStore.setState({ apiMode });
    render(<LabView />);
    await choose(name);
    expect(screen.queryByText('Estimated cost') !== null).toBe(cost);
    expect(screen.queryByRole('combobox') !== null).toBe(models);
    expect(screen.queryByRole('button', { name: 'View source' }) !== null).toBe(source);
  });

  test('the test list from the keyboard: Down opens it on the chosen test, the arrows move, Enter chooses', async () => {
    const user = userEvent.setup();
    render(<LabView />);
    const button = await screen.findByRole('button', { name: /Choose a test/ });
    button.focus();
    await user.keyboard('{ArrowDown}');
    const entries = within(screen.getByRole('listbox')).getAllByRole('button');
    const chosen = within(screen.getByRole('listbox')).getByRole('option', { selected: true });
    expect(chosen.contains(document.activeElement)).toBe(true);
    await user.keyboard('{End}');
    expect(document.activeElement).toBe(entries.at(-1));
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(entries[0]);
    await user.keyboard('{ArrowDown}{Enter}');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(button);
    expect(button.textContent).toContain(entries[1]!.querySelector('.font-medium')!.textContent);
  });

  test('the model choice lists prices in columns, 0.0025 with 5 decimals and 0.015 with 4', async () => {
    render(<LabView />);
    await screen.findByRole('combobox');
    const options = within(screen.getByRole('combobox')).getAllByRole('option');
    expect(options.map((o) => o.textContent?.replaceAll('\u00a0', ' '))).toEqual([
      'Auto — pick cheapest available',
      `PROVIDER     ${'MODEL'.padEnd(30)}   INPUT/1K  OUTPUT/1K`,
      `OpenAI       ${'GPT-4o mini'.padEnd(30)}   $0.00250    $0.0150`,
    ]);
  });

  test('a run streams its output, shows its outcome and joins the recent runs; the source opens', async () => {
    render(<LabView />);
    await choose('Token & cost estimate');
    expect(await screen.findByText('No runs yet')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Run Test — Token & cost estimate' }));
    expect(await screen.findByTestId('lab-outcome')).toHaveProperty('textContent', expect.stringMatching(/^Passed( · \d+\.\d\ds)?$/));
    expect(screen.getByTestId('lab-output').textContent).toContain('Raw input tokens (approx):       240');
    await waitFor(() => expect(within(screen.getByTestId('lab-history')).getAllByRole('listitem')).toHaveLength(1));
    expect(useLabStore.getState()).toMatchObject({ isRunning: false, selectedTestId: 'token-estimate' });

    await choose('Recall accuracy (real)');
    expect(screen.queryByTestId('lab-outcome')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'View source' }));
    expect(screen.getByText(/export async function run\(ctx: LabTestContext\)/)).toBeTruthy();
    await userEvent.click(screen.getByRole('tab', { name: 'Helpers' }));
    expect(screen.getByText(/export async function sendTurn\(/)).toBeTruthy();
  });

  test('a built-in test that cannot start shows its error as the verdict, in Norwegian too when it has none', async () => {
    useSettingsStore.setState({ language: 'nb' });
    host.answers.set('get_credential', () => null);
    render(<LabView />);
    await choose('Førsteturs-billing-integritet');
    await userEvent.click(screen.getByRole('button', { name: 'Kjør test — Førsteturs-billing-integritet' }));
    const verdict = await screen.findByTestId('lab-verdict');
    expect(verdict.textContent).toBe(`Konklusjon: TARVO_API_KEY missing — sign in via ${__TVQ_BUILD__.siteHost} first.`);
    expect(screen.getByTestId('lab-outcome').textContent).toMatch(/^Ikke bestått/);
  });
});
