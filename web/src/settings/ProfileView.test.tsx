import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MemoryRouter } from 'react-router';
import { useSettingsStore } from '../stores/settingsStore';
import { portal, signedInWindow, TOKEN } from '../test/accountPortal';
import { silenceConsole } from '../test/console';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { fakeHost, jsonAnswer } from '../test/fakeHost';
import { AppearanceSettings } from './AppearanceSettings';
import { ProfileView } from './ProfileView';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

const b64url = (value: unknown) =>
  btoa(JSON.stringify(value)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
const idToken = (claims: Record<string, unknown>) => `${b64url({ alg: 'RS256' })}.${b64url(claims)}.c2ln`;

let testDb: TestDb | null = null;

function withIdToken(claims: Record<string, unknown> | null): void {
  const id = claims === null ? null : idToken(claims);
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? TOKEN : args.key === 'ID_TOKEN' ? id : null));
}

function renderProfile() {
  return render(
    <MemoryRouter initialEntries={['/profile']}>
      <ProfileView />
    </MemoryRouter>,
  );
}

beforeEach(() => {
  silenceConsole('warn', 'log', 'debug');
  signedInWindow();
  useSettingsStore.setState({ tarvoApiKey: 'tvq_key_in_store' });
});
afterEach(() => {
  cleanup();
  testDb?.close();
  testDb = null;
  localStorage.clear();
  vi.restoreAllMocks();
});

describe('the profile page', () => {
  test.each([
    { roles: 'Admin', debug: true },
    { roles: ['user', 'systemadmin'], debug: true },
    { roles: ['user'], debug: false },
    { roles: undefined, debug: false },
  ])('roles $roles → debug panel $debug', async ({ roles, debug }) => {
    withIdToken({ sub: 'u-1', email: 'ada@example.test', name: 'Ada', ...(roles === undefined ? {} : { roles }) });
    portal({ '/api/me': () => jsonAnswer(200, { id: 'u-1', email: 'ada@example.test', name: 'Ada', credits: { balance: 3 } }) });
    renderProfile();
    await waitFor(() => expect(screen.getByTestId('credit-bar').dataset.tone).toBe('warning'));
    expect(screen.getByTestId('credit-bar').style.width).toBe('15%');
    expect(screen.queryByRole('button', { name: 'Diagnostics (show)' }) !== null).toBe(debug);
  });

  test('without the portal the ID token fills the user information', async () => {
    withIdToken({ sub: 'sub-42', preferred_username: 'grace@example.test', name: 'Grace' });
    portal({});
    renderProfile();
    await waitFor(() => expect(screen.getByText('sub-42')).toBeTruthy());
    expect(screen.getByTestId('profile-name').textContent).toBe('Grace');
    expect(useSettingsStore.getState().userEmail).toBe('grace@example.test');
    expect(screen.getByText('No agent linked')).toBeTruthy();
  });

  test('a refresh without an answer shows the refresh error', async () => {
    withIdToken({ sub: 'u-1' });
    portal({ '/api/me': () => jsonAnswer(200, { id: 'u-1', credits: { balance: 25 } }) });
    renderProfile();
    await waitFor(() => expect(screen.getByTestId('credit-bar').style.width).toBe('100%'));
    portal({});
    await userEvent.click(screen.getByRole('button', { name: 'Refresh profile' }));
    await screen.findByText('Could not refresh profile — check your connection');
  });
});

describe('the local data wipe', () => {
  async function openPanel() {
    withIdToken({ sub: 'u-1', roles: 'admin' });
    portal({ '/api/me': () => jsonAnswer(200, { id: 'u-1', credits: { balance: 7 } }) });
    renderProfile();
    await userEvent.click(await screen.findByRole('button', { name: 'Diagnostics (show)' }));
  }

  function seed(db: TestDb): void {
    db.raw()
      .prepare("INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c1', 'A', '2026-01-01', '2026-01-01', 'u-1')")
      .run();
  }
  const conversations = () => (testDb!.raw().prepare('SELECT id FROM conversations').all() as unknown[]).length;

  test('declined, it deletes nothing', async () => {
    testDb = await openUserDb('u-1');
    seed(testDb);
    const asked: string[] = [];
    fakeHost.commands.set('plugin:dialog|confirm', (args) => {
      asked.push(String(args.message));
      return false;
    });
    await openPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Reset local test data' }));
    await waitFor(() => expect(asked).toEqual(['Delete all local data for this user? This cannot be undone.']));
    expect(screen.queryByTestId('wipe-status')).toBeNull();
    expect(conversations()).toBe(1);
  });

  test('confirmed, it deletes the user’s rows and reports the counts', async () => {
    testDb = await openUserDb('u-1');
    seed(testDb);
    fakeHost.commands.set('plugin:dialog|confirm', () => true);
    await openPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Reset local test data' }));
    await waitFor(() =>
      expect(screen.getByTestId('wipe-status').textContent).toBe(
        'Done. Deleted: 1 conversations, 0 messages, 0 knowledge docs, 0 lab rows, 0 analytics events, 0 audit rows.',
      ),
    );
    expect(conversations()).toBe(0);
  });

  test('without a local user it shows the error and deletes nothing', async () => {
    testDb = await openUserDb('u-1');
    seed(testDb);
    testDb.raw().prepare("DELETE FROM settings WHERE key = 'USER_ID'").run();
    fakeHost.commands.set('plugin:dialog|confirm', () => true);
    await openPanel();
    await userEvent.click(screen.getByRole('button', { name: 'Reset local test data' }));
    await waitFor(() => expect(screen.getByTestId('wipe-status').textContent).toMatch(/^Error: .+/));
    expect(conversations()).toBe(1);
  });
});

describe('appearance', () => {
  test.each([
    { theme: 'dark', press: 'Dark', after: 'dark' },
    { theme: 'dark', press: 'Light', after: 'light' },
    { theme: 'light', press: 'Light', after: 'light' },
    { theme: 'light', press: 'Dark', after: 'dark' },
  ] as const)('$theme, pressing $press → $after', async ({ theme, press, after }) => {
    useSettingsStore.setState({ theme });
    render(<AppearanceSettings />);
    await userEvent.click(screen.getByRole('button', { name: press }));
    expect(useSettingsStore.getState().theme).toBe(after);
  });

  test('the currency choices come in their order', () => {
    render(<AppearanceSettings />);
    const currency = screen.getByRole('combobox', { name: 'Currency' });
    expect([...currency.querySelectorAll('option')].map((o) => o.value)).toEqual(['auto', 'nok', 'sek', 'dkk', 'usd', 'eur']);
  });
});
