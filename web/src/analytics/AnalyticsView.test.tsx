// The analytics page with the host's commands scripted: the portal's usage history as the
// authority, the open conversation's messages when there is none, the warnings, and the
// first-message prompt in the scaling proof's place.
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Message } from '../lib/chatTypes';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { consoleLines, silenceConsole } from '../test/console';
import { commandHost as host, type SentRequest } from '../test/fakeHost';
import { AnalyticsView } from './AnalyticsView';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

const recent = new Date(Date.now() - 3_600_000).toISOString();

function answer(fields: Partial<Message>): Message {
  return { id: crypto.randomUUID(), convId: 'c1', role: 'assistant', content: 'ok', ts: recent, tokensSaved: null, recallCount: null, ...fields };
}

const MESSAGES: Message[] = [
  answer({ role: 'user', content: 'hi' }),
  answer({ tokensSaved: 300, recallCount: 1, customerCharge: 0.25, customerSavings: 0.3, ombrixProfit: 0.2, grossSavings: 0.5 }),
  answer({ tokensSaved: 100, recallCount: 2, customerCharge: 0.5, customerSavings: 0.06, ombrixProfit: 0.04, grossSavings: 0.1 }),
];

// The history's reply by request; undefined answers 500.
let reply: (url: URL) => unknown;

beforeEach(() => {
  host.reset();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true, creditBalance: 10, currency: 'usd' });
  useChatStore.setState({
    ...initialChatState(),
    conversations: [{ id: 'c1', title: 'Planning', createdAt: recent, updatedAt: recent }],
    activeConversationId: 'c1',
    messages: MESSAGES,
  });
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.now() + 3_600_000));
  host.answers.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'access-1' : null));
  host.answers.set('http_request', (args) => {
    const url = new URL((args.req as SentRequest).url);
    const body = url.pathname === '/api/usage/history' ? reply(url) : undefined;
    return body === undefined ? { status: 500, body: '', headers: {} } : { status: 200, body: JSON.stringify(body), headers: {} };
  });
  silenceConsole('warn');
});

afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

function open() {
  render(
    <MemoryRouter initialEntries={['/analytics']}>
      <Routes>
        <Route path="/analytics" element={<AnalyticsView />} />
        <Route path="*" element={<p data-testid="elsewhere">elsewhere</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const figure = (id: string) => screen.getByTestId(id).textContent ?? '';

async function synced() {
  await vi.waitFor(() => expect(figure('analytics-sync')).not.toContain('Syncing'));
}

const summary = (totals: Record<string, unknown>) => ({
  entries: [],
  periods: [{ date: '2026-01-01', customer_charge_usd: 1 }],
  summary: totals,
});

describe('the figures', () => {
  test.each<[string, unknown, Record<string, string>, boolean]>([
    [
      'the history is the authority',
      summary({ totalSpentUsd: 4, totalSavingsUsd: 3, totalCustomerSavingsUsd: 1.8, totalOmbrixProfitUsd: 1.2, totalTokensSaved: 12345 }),
      { spent: '4.0000 USD', yours: '1.8000 USD', ombrix: '1.2000 USD', tokens: '12,345', gross: '3.0000 USD', recall: '1.5' },
      false,
    ],
    [
      'a history without customer savings shows the messages’ sum',
      summary({ totalSpentUsd: 2, totalSavingsUsd: 0.6, totalCustomerSavingsUsd: 0, totalOmbrixProfitUsd: 0.24, totalTokensSaved: 400 }),
      { spent: '2.0000 USD', yours: '0.360000 USD', ombrix: '0.240000 USD', tokens: '400', gross: '0.600000 USD', recall: '1.5' },
      false,
    ],
    [
      'without a history, the open conversation’s messages and the fetch warning',
      undefined,
      { spent: '0.750000 USD', yours: '0.360000 USD', ombrix: '0.240000 USD', tokens: '400', gross: '0.600000 USD', recall: '1.5' },
      true,
    ],
  ])('%s', async (_, history, shown, fetchWarning) => {
    reply = () => history;
    open();
    await synced();
    expect({
      spent: figure('analytics-total-spent'),
      yours: figure('analytics-your-savings'),
      ombrix: figure('analytics-ombrix-share'),
      tokens: figure('analytics-tokens-saved'),
      gross: figure('analytics-gross-savings'),
      recall: figure('analytics-avg-recall'),
    }).toEqual({
      spent: `Total spent${shown.spent}What you paid in the period`,
      yours: `Your savings (60%)${shown.yours}Your share of what QUARN saved`,
      ombrix: `Ombrix share (40%)${shown.ombrix}The Ombrix share of the savings`,
      tokens: `Tokens saved${shown.tokens}`,
      gross: `Gross savings${shown.gross}Total saved before the 60/40 split`,
      recall: `Avg recall per turn${shown.recall}`,
    });
    expect(screen.queryByTestId('analytics-fetch-error') !== null).toBe(fetchWarning);
    expect(figure('analytics-sync').startsWith('Last synced: ')).toBe(!fetchWarning);
  });

  test('each period asks for its days of history, from the UTC date that many days back to today', async () => {
    const asked: string[] = [];
    reply = (url) => {
      asked.push(`${url.searchParams.get('from')}..${url.searchParams.get('to')} ${url.searchParams.get('limit')}`);
      return summary({ totalSpentUsd: 1 });
    };
    open();
    await synced();
    await userEvent.click(screen.getByRole('button', { name: 'Last 7 days' }));
    await synced();
    await userEvent.click(screen.getByRole('button', { name: 'Last 30 days' }));
    await synced();
    const day = (back: number) => new Date(Date.now() - back * 86_400_000).toISOString().slice(0, 10);
    expect(asked).toEqual([365, 7, 30].map((back) => `${day(back)}..${day(0)} 500`));
    expect(screen.getByRole('button', { name: 'Last 30 days' }).getAttribute('aria-pressed')).toBe('true');
  });
});

describe('the warnings', () => {
  test.each<[string, unknown, string | null, string[]]>([
    [
      'both integrity flags false',
      summary({ totalSpentUsd: 1, totalSavingsUsd: 0.6, totalCustomerSavingsUsd: 0.36, totalOmbrixProfitUsd: 0.24, totalTokensSaved: 5, _integrity: { sum_ok: false, tokens_ok: false, sum_drift_usd: 0.03 } }),
      '⚠ Usage figures from the server do not add up savings split differs from gross savings · token totals differ between entries and summary',
      [
        '[analytics] usage history integrity: sum_ok is false, drift 0.03 USD',
        '[analytics] usage history integrity: tokens_ok is false',
      ],
    ],
    [
      'only the token totals',
      summary({ totalSpentUsd: 1, totalSavingsUsd: 0.6, totalCustomerSavingsUsd: 0.36, totalOmbrixProfitUsd: 0.24, totalTokensSaved: 5, _integrity: { sum_ok: true, tokens_ok: false, sum_drift_usd: 0 } }),
      '⚠ Usage figures from the server do not add up · token totals differ between entries and summary',
      ['[analytics] usage history integrity: tokens_ok is false'],
    ],
    [
      'a split that does not add up, and no saved tokens in the history',
      summary({ totalSpentUsd: 1, totalSavingsUsd: 1, totalCustomerSavingsUsd: 0.6, totalOmbrixProfitUsd: 0.38, totalTokensSaved: 0 }),
      null,
      [
        '[analytics] the usage history reports 0 tokens saved while the messages sum to 400; showing 400',
        '[analytics] split drift: gross 1.000000, yours 0.600000, Ombrix 0.380000, drift 0.020000 USD',
      ],
    ],
    [
      'a sound history',
      summary({ totalSpentUsd: 1, totalSavingsUsd: 1, totalCustomerSavingsUsd: 0.6, totalOmbrixProfitUsd: 0.395, totalTokensSaved: 9 }),
      null,
      [],
    ],
  ])('%s', async (_, history, line, warnings) => {
    reply = () => history;
    open();
    await synced();
    expect(screen.queryByTestId('analytics-integrity')?.textContent ?? null).toBe(line);
    await vi.waitFor(() => expect(consoleLines('warn')).toEqual(warnings));
  });
});

describe('the scaling proof', () => {
  test('with memory points: the saving against the projection', async () => {
    reply = () => undefined;
    useChatStore.setState({
      memoryPoints: [1000, 1200, 1400, 1600, 1800, 2000, 2200, 2400, 2700, 3000].map((memory, i) => ({ turn: i * 2 + 2, memory })),
    });
    open();
    await synced();
    expect(figure('scaling-proof-saving')).toBe('70%less memory than a conversation without QUARN');
    expect(screen.queryByTestId('scaling-proof-cta')).toBeNull();
  });

  test.each<[string, Partial<typeof DEFAULT_SETTINGS>, string, string]>([
    ['not connected', { isConnectedToOmbrix: false }, 'Not connected to ombrix.no', 'Open settings'],
    ['an empty balance', { creditBalance: 0 }, 'Your balance is empty', 'Buy credits'],
    ['own key without an active key, though connected', { apiMode: 'own-key' }, 'No provider API key', 'Open settings'],
  ])('without points, %s shows its blocker', async (_, settings, title, fix) => {
    reply = () => undefined;
    useSettingsStore.setState(settings);
    useChatStore.setState({ messages: [] });
    open();
    const blocker = await screen.findByTestId('scaling-proof-blocker');
    expect(within(blocker).getByText(title)).toBeTruthy();
    await userEvent.click(within(blocker).getByRole('button', { name: fix }));
    expect(screen.getByTestId('elsewhere')).toBeTruthy();
  });

  test('without points and ready to send: the starter message goes to the chat, sent at once', async () => {
    reply = () => undefined;
    useChatStore.setState({ messages: [] });
    open();
    await userEvent.click(await screen.findByRole('button', { name: 'Send a starter message' }));
    expect(useChatStore.getState().pendingSeedPrompt).toEqual({
      text: 'Hi! Give me a short introduction to what you can help me with, and suggest three things I could ask you.',
      autoSend: true,
    });
    expect(screen.getByTestId('elsewhere')).toBeTruthy();
  });

  test('without points, a conversation that has a user message shows no prompt', async () => {
    reply = () => undefined;
    open();
    await synced();
    expect(screen.queryByTestId('scaling-proof-cta')).toBeNull();
    expect(screen.queryByTestId('scaling-proof-blocker')).toBeNull();
  });
});
