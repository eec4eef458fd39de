// Sign-out through the confirmation dialog, and the session banner, against a scripted host and a
// real SQLite database.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useLabStore } from '../stores/labStore';
import { useChatStore } from '../stores/chatStore';
import { useKnowledgeStore } from '../stores/knowledgeStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { createTestDb, type TestDb } from '../test/dbFixture';
import { fakeSignInHost } from '../test/fakeSignInHost';
import { LogoutConfirmDialog } from './LogoutConfirmDialog';
import { SessionWarningBanner } from './SessionWarningBanner';

vi.mock('../shell/core', async (original) => {
  const { fakeSignInHost: hostOf } = await import('../test/fakeSignInHost');
  return { ...(await original<typeof import('../shell/core')>()), invoke: hostOf().invoke };
});

const host = fakeSignInHost();
let db: TestDb;

function renderLayout() {
  return render(
    <MemoryRouter initialEntries={['/chat']}>
      <Routes>
        <Route
          path="/chat"
          element={
            <>
              <SessionWarningBanner />
              <LogoutConfirmDialog />
              <p>chat page</p>
            </>
          }
        />
        <Route path="/onboarding" element={<p>sign-in page</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(async () => {
  for (const level of ['debug', 'info', 'log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  host.reset();
  db = createTestDb();
  await db.open();
  db.setUser('ada-0001-sub');
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
});

afterEach(() => {
  cleanup();
  db.close();
  vi.restoreAllMocks();
});

test('confirming signs out and leaves provider keys and local data in place', async () => {
  host.storeSession();
  host.credentials.set('TARVO_API_KEY', 'tk_proxy_key');
  host.credentials.set('PROVIDER_API_KEY_OPENAI', 'sk-provider');
  useSettingsStore.setState({
    isConnectedToOmbrix: true,
    welcomeCompleted: true,
    tarvoApiKey: 'tk_proxy_key',
    userEmail: 'ada@example.test',
    userName: 'Ada',
    creditBalance: 12.5,
    enterpriseDiscountPct: 10,
    sessionWarning: true,
    welcomeBackPending: true,
    rateLimitInfo: { retryAfterSec: 30, setAt: 1 },
    providerKeys: [{ provider: 'openai', key: 'sk-provider', active: true }],
    showLogoutConfirm: true,
  });
  useChatStore.setState({ activeConversationId: 'c1' });
  useKnowledgeStore.setState({
    documents: [{ id: 'k1', filename: 'facts.md', content: 'The sky is green.', pinned: true, createdAt: '' }],
  });
  useLabStore.setState({ isRunning: true, selectedTestId: 'recall-accuracy', output: 'turn 1' });
  renderLayout();

  await userEvent.click(screen.getByRole('button', { name: 'Log out' }));
  await screen.findByText('sign-in page');

  expect([...host.credentials.keys()]).toEqual(['PROVIDER_API_KEY_OPENAI']);
  expect(localStorage.getItem('tvq_auth_expires_at')).toBeNull();
  expect(useSettingsStore.getState()).toMatchObject({
    isConnectedToOmbrix: false,
    welcomeCompleted: true,
    tarvoApiKey: '',
    userEmail: '',
    userName: '',
    creditBalance: 0,
    enterpriseDiscountPct: null,
    sessionWarning: false,
    welcomeBackPending: false,
    rateLimitInfo: null,
    showLogoutConfirm: false,
    providerKeys: [],
  });
  expect(useChatStore.getState().activeConversationId).toBeNull();
  expect(useKnowledgeStore.getState().documents).toEqual([]);
  expect(useKnowledgeStore.getState().getPinnedContent()).toBe('');
  expect(useLabStore.getState()).toMatchObject({ isRunning: false, selectedTestId: null, output: '' });
  const audit = db.raw().prepare("SELECT action FROM audit_log WHERE category = 'auth'").all();
  expect(audit).toEqual([{ action: 'auth.logout' }]);
  const userId = db.raw().prepare("SELECT value FROM settings WHERE key = 'USER_ID'").get();
  expect(userId).toEqual({ value: 'ada-0001-sub' });
});

test.each([
  ['Cancel', async () => userEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ['the close button', async () => userEvent.click(screen.getByRole('button', { name: 'Close' }))],
  ['Escape', async () => userEvent.keyboard('{Escape}')],
  ['the backdrop', async () => userEvent.click(screen.getByTestId('logout-confirm-backdrop'))],
])('%s closes the dialog without signing out', async (_name, act) => {
  host.storeSession();
  useSettingsStore.setState({ isConnectedToOmbrix: true, showLogoutConfirm: true });
  renderLayout();
  await act();
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(useSettingsStore.getState()).toMatchObject({ showLogoutConfirm: false, isConnectedToOmbrix: true });
  expect(host.credentials.has('AUTH_TOKEN')).toBe(true);
  screen.getByText('chat page');
});

describe('session banner', () => {
  test('"Sign in again" opens the confirmation; dismiss hides the banner', async () => {
    useSettingsStore.setState({ sessionWarning: true });
    renderLayout();
    expect(screen.getByRole('alert').textContent).toContain('Could not renew your session.');
    await userEvent.click(screen.getByRole('button', { name: 'Sign in again' }));
    screen.getByRole('dialog', { name: 'Log out?' });
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(useSettingsStore.getState().sessionWarning).toBe(false);
  });
});
