import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { setAccountSync, type Profile } from '../lib/seams/accountSync';
import { publishBillingSettings } from '../lib/seams/billingSettings';
import { setPageHelpToggle } from '../lib/seams/pageHelp';
import { useSettingsStore } from '../stores/settingsStore';
import { silenceConsole } from '../test/console';
import { commandHost as host } from '../test/fakeHost';
import { renderAt, resetToSignedInSettings } from './layoutTesting';
import { MenuBar } from './MenuBar';
import { TitleBar } from './TitleBar';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

let user: UserEvent;
let pageClosed: number;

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
  setAccountSync(null);
  setPageHelpToggle(null);
  publishBillingSettings(null);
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
  ])('$case', ({ balance, critical, tone }) => {
    useSettingsStore.setState({ creditBalance: balance, currency: 'usd' });
    publishBillingSettings({ customerType: 'credit', lowBalanceCriticalUsd: critical, lowBalanceWarnUsd: null });
    renderAt('/dashboard', <TitleBar />);
    expect(screen.getByTestId('balance-amount').classList.contains(tone)).toBe(true);
  });

  test('a failed refresh shows "!" until a refresh succeeds', async () => {
    let answer: Profile | null = null;
    setAccountSync({ fetchProfile: async () => answer });
    useSettingsStore.setState({ currency: 'usd', syncFrequency: 'manual' });
    renderAt('/dashboard', <TitleBar />);
    const refresh = screen.getByRole('button', { name: 'Refresh balance from ombrix.no' });
    const mark = () => screen.queryByRole('img', { name: /Could not refresh balance/ });
    expect(mark()).toBeNull();
    await user.click(refresh);
    expect(mark()).not.toBeNull();
    answer = { creditBalance: 12.5 };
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
    let toggled = 0;
    setPageHelpToggle(() => void toggled++);
    renderAt('/dashboard', <TitleBar />);
    await user.click(screen.getByRole('button', { name: 'Help for this page (F1)' }));
    await user.click(screen.getByRole('button', { name: 'Log out' }));
    expect([toggled, useSettingsStore.getState().showLogoutConfirm]).toEqual([1, true]);
  });
});
