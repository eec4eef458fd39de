import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { getBillingSettings, invalidateBillingSettings } from '../lib/billing/billingSettings';
import { usePageHelpStore } from '../stores/pageHelpStore';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { useSettingsStore } from '../stores/settingsStore';
import { silenceConsole } from '../test/console';
import { billingAnswer, thresholdsReply } from '../test/billingPortal';
import { commandHost as host, type SentRequest } from '../test/fakeHost';
import { renderAt, resetToSignedInSettings } from './layoutTesting';
import { MenuBar, menuContents } from './MenuBar';
import { TitleBar } from './TitleBar';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

let user: UserEvent;
let pageClosed: number;

// The menus' entries load once the layout has painted, before these tests open a menu.
beforeAll(async () => {
  await menuContents.load();
});
beforeEach(() => {
  host.reset();
  pageClosed = 0;
  user = userEvent.setup();
  resetToSignedInSettings();
  vi.spyOn(window, 'close').mockImplementation(() => void pageClosed++);
  silenceConsole('error', 'warn');
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  usePageHelpStore.setState({ isOpen: false });
  invalidateBillingSettings();
  vi.restoreAllMocks();
});

const where = () => screen.getByTestId('where').textContent;
const windowCalls = () => host.calls.filter((c) => c.command.startsWith('plugin:window|'));
const settle = () => act(async () => {});

describe('window operations', () => {
  type Trigger = 'Minimize' | 'Maximize' | 'Close' | 'Exit' | 'Ctrl+Q';
  test.each<{ trigger: Trigger; command: string; hostFails: boolean; pageClosed: number }>([
    { trigger: 'Minimize', command: 'minimize', hostFails: false, pageClosed: 0 },
    { trigger: 'Maximize', command: 'toggle_maximize', hostFails: false, pageClosed: 0 },
    { trigger: 'Close', command: 'close', hostFails: false, pageClosed: 0 },
    { trigger: 'Close', command: 'close', hostFails: true, pageClosed: 1 },
    { trigger: 'Exit', command: 'close', hostFails: false, pageClosed: 0 },
    { trigger: 'Exit', command: 'close', hostFails: true, pageClosed: 1 },
    { trigger: 'Ctrl+Q', command: 'close', hostFails: true, pageClosed: 1 },
    { trigger: 'Minimize', command: 'minimize', hostFails: true, pageClosed: 0 },
  ])('$trigger (host fails: $hostFails)', async ({ trigger, command, hostFails, pageClosed: closed }) => {
    if (!hostFails) host.answers.set(`plugin:window|${command}`, () => null);
    renderAt('/dashboard', (
      <>
        <TitleBar />
        <MenuBar />
      </>
    ));
    if (trigger === 'Exit') {
      await user.click(screen.getByRole('menuitem', { name: 'File' }));
      await user.click(screen.getByRole('menuitem', { name: /^Exit/ }));
    } else if (trigger === 'Ctrl+Q') {
      fireEvent.keyDown(document.body, { key: 'q', ctrlKey: true });
    } else {
      await user.click(screen.getByRole('button', { name: trigger }));
    }
    await settle();
    expect(windowCalls()).toEqual([{ command: `plugin:window|${command}`, args: { label: 'main' } }]);
    expect(pageClosed).toBe(closed);
  });

  test.each([
    { case: 'a press in the drag region drags', on: 'drag-region', detail: 1, calls: ['start_dragging'] },
    { case: 'a double press there toggles maximize', on: 'drag-region', detail: 2, calls: ['toggle_maximize'] },
    { case: 'a press on the balance chip does not drag', on: 'balance-chip', detail: 1, calls: [] },
  ])('$case', async ({ on, detail, calls }) => {
    renderAt('/dashboard', <TitleBar />);
    fireEvent.mouseDown(screen.getByTestId(on), { button: 0, detail });
    await settle();
    expect(windowCalls().map((c) => c.command)).toEqual(calls.map((c) => `plugin:window|${c}`));
    expect(screen.getByTestId('drag-region').hasAttribute('data-tvq-drag-region')).toBe(true);
  });
});

describe('navigation', () => {
  test.each([
    { case: 'Back with an earlier entry', history: ['/knowledge', '/dashboard'], click: 'Back', to: '/knowledge' },
    { case: 'Back as the first entry', history: ['/dashboard'], click: 'Back', to: '/chat' },
    { case: 'the balance opens the balance page', history: ['/dashboard'], click: 'balance', to: '/credit-balance' },
    { case: 'the balance on the balance page goes back', history: ['/lab', '/credit-balance'], click: 'balance', to: '/lab' },
  ])('$case', async ({ history, click, to }) => {
    renderAt(history, <TitleBar />);
    if (click === 'Back') await user.click(screen.getByRole('button', { name: 'Back' }));
    else await user.click(screen.getByTitle('Your current credit balance — click to open balance page'));
    expect(where()).toBe(to);
  });

  test('there is no Back on the chat page', () => {
    renderAt('/chat', <TitleBar />);
    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
  });
});

describe('balance chip', () => {
  test.each([
    { case: 'zero under a critical threshold', balance: 0, critical: 1, tone: 'text-tarvo-danger' },
    { case: 'negative without thresholds', balance: -2, critical: null, tone: 'text-tarvo-danger' },
    { case: 'zero without thresholds', balance: 0, critical: null, tone: 'text-tarvo-success' },
  ])('$case', async ({ balance, critical, tone }) => {
    useSettingsStore.setState({ creditBalance: balance, currency: 'usd' });
    // A signed-in session whose token is good for long; the thresholds come from the portal.
    host.answers.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null));
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
    host.answers.set('http_request', (args) => billingAnswer(args.req as SentRequest, thresholdsReply(null, critical)));
    await getBillingSettings(true);
    renderAt('/dashboard', <TitleBar />);
    expect(screen.getByTestId('balance-amount').classList.contains(tone)).toBe(true);
  });

  test('a failed refresh shows "!" until a refresh succeeds', async () => {
    // A signed-in session; the portal's "api/me" is down at first.
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
    host.answers.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null));
    let answer = { status: 503, body: '', headers: {} };
    host.answers.set('http_request', () => answer);
    useSettingsStore.setState({ currency: 'usd', syncFrequency: 'manual' });
    renderAt('/dashboard', <TitleBar />);
    const refresh = screen.getByRole('button', { name: 'Refresh balance from ombrix.no' });
    const mark = () => screen.queryByRole('img', { name: /Could not refresh balance/ });
    expect(mark()).toBeNull();
    await user.click(refresh);
    expect(mark()).not.toBeNull();
    answer = { status: 200, body: JSON.stringify({ credits: { balance: 12.5 } }), headers: {} };
    await user.click(refresh);
    expect(mark()).toBeNull();
    expect(screen.getByTestId('balance-amount').textContent).toBe('12.5000 USD');
  });

  test('the refresh button is disabled while not connected', () => {
    useSettingsStore.setState({ isConnectedToOmbrix: false });
    renderAt('/dashboard', <TitleBar />);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Refresh balance from ombrix.no' }).disabled).toBe(true);
  });
});

describe('quick settings', () => {
  test('theme, language and currency', async () => {
    useSettingsStore.setState({ theme: 'dark', language: 'en', currency: 'auto' });
    renderAt('/dashboard', <TitleBar />);
    await user.click(screen.getByRole('button', { name: 'Switch to light mode' }));
    expect(useSettingsStore.getState().theme).toBe('light');
    expect(screen.getByRole('button', { name: 'Switch to dark mode' })).toBeTruthy();

    const currency = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Currency' });
    expect([currency.value, [...currency.options].map((o) => o.text)]).toEqual(['usd', ['NOK', 'USD', 'SEK', 'DKK', 'EUR']]);
    await user.click(screen.getByRole('button', { name: 'Norsk' }));
    expect(useSettingsStore.getState().language).toBe('nb');
    expect(screen.getByRole<HTMLSelectElement>('combobox', { name: 'Valuta' }).value).toBe('nok');
    await user.selectOptions(screen.getByRole('combobox', { name: 'Valuta' }), 'EUR');
    expect(useSettingsStore.getState().currency).toBe('eur');
  });

  test('help and log out', async () => {
    renderAt('/dashboard', <TitleBar />);
    await user.click(screen.getByRole('button', { name: 'Help for this page (F1)' }));
    await user.click(screen.getByRole('button', { name: 'Log out' }));
    expect([usePageHelpStore.getState().isOpen, useSettingsStore.getState().showLogoutConfirm]).toEqual([true, true]);
    await user.click(screen.getByRole('button', { name: 'Help for this page (F1)' }));
    expect(usePageHelpStore.getState().isOpen).toBe(false);
  });
});
