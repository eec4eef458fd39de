// The get-started step and the welcome-back greeting.
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { fakeHost } from '../test/fakeHost';
import { GetStartedView } from './GetStartedView';
import { greetingName, WELCOME_BACK_MS, WelcomeBackToast } from './WelcomeBackToast';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());
vi.mock('../lib/auth/auth', () => ({ getAccessToken: async () => 'access-1' }));

beforeEach(() => {
  fakeHost.reset();
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('GetStartedView', () => {
  test.each([
    { choice: null, sent: 'credit', apiMode: 'tarvo-credits', page: 'chat page', portal: true },
    { choice: 'Own API keys', sent: 'api', apiMode: 'own-key', page: 'keys page', portal: false },
    { choice: 'Own API keys', sent: 'api', apiMode: 'own-key', page: 'keys page', portal: 'throws' },
  ] as const)('$sent with the portal answering $portal opens the $page', async ({ choice, sent, apiMode, page, portal }) => {
    const asked: unknown[] = [];
    fakeHost.route = (req) => {
      if (!req.url.endsWith('/api/me/customer-type')) return { status: 404, body: '', headers: {} };
      asked.push(JSON.parse(req.body ?? 'null').customer_type);
      if (portal === 'throws') throw 'Request failed: offline';
      return { status: portal ? 204 : 500, body: '', headers: {} };
    };
    render(
      <MemoryRouter initialEntries={['/welcome']}>
        <Routes>
          <Route path="/welcome" element={<GetStartedView />} />
          <Route path="/chat" element={<p>chat page</p>} />
          <Route path="/my-api-keys" element={<p>keys page</p>} />
        </Routes>
      </MemoryRouter>,
    );
    if (choice) await userEvent.click(screen.getByRole('radio', { name: new RegExp(choice) }));
    await userEvent.click(screen.getByRole('button', { name: 'Continue' }));
    await screen.findByText(page);
    expect(asked).toEqual([sent]);
    expect(useSettingsStore.getState()).toMatchObject({ apiMode, welcomeCompleted: true });
  });
});

describe('WelcomeBackToast', () => {
  test.each([
    ['  Ada Lovelace ', 'ada@example.test', 'Ada Lovelace'],
    ['', 'ada.l@example.test', 'ada.l'],
    ['   ', '', ''],
  ])('name %j and e-mail %j greet %j', (name, email, greeting) => {
    expect(greetingName(name, email)).toBe(greeting);
  });

  test('shows once with the balance, then hides after four seconds', () => {
    vi.useFakeTimers();
    useSettingsStore.setState({ welcomeBackPending: true, userEmail: 'ada@example.test', creditBalance: 12.5, currency: 'usd' });
    render(<WelcomeBackToast />);
    const status = screen.getByRole('status');
    expect(status.textContent).toContain('Welcome back, ada');
    expect(status.textContent).toContain('Balance: 12.5000 USD');
    act(() => vi.advanceTimersByTime(WELCOME_BACK_MS - 1));
    expect(status.textContent).not.toBe('');
    act(() => vi.advanceTimersByTime(1));
    expect(status.textContent).toBe('');
    expect(useSettingsStore.getState().welcomeBackPending).toBe(false);
  });

  test('without name or e-mail it says welcome back; dismiss hides it', async () => {
    useSettingsStore.setState({ welcomeBackPending: true });
    render(<WelcomeBackToast />);
    expect(screen.getByRole('status').textContent).toContain('Welcome back');
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(useSettingsStore.getState().welcomeBackPending).toBe(false);
  });
});
