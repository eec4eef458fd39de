import { cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { invalidateBillingSettings } from '../lib/billing/billingSettings';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { portal, renderCard, signedInWindow } from '../test/accountPortal';
import { thresholdsReply } from '../test/billingPortal';
import { consoleLines, silenceConsole } from '../test/console';
import { fakeHost, jsonAnswer } from '../test/fakeHost';
import { balanceBarPercent } from './balanceRules';
import { BillingSettingsPage } from './BillingSettingsPage';
import { CreditBalanceView } from './CreditBalanceView';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

beforeEach(() => {
  silenceConsole('warn', 'log', 'debug');
  signedInWindow();
  invalidateBillingSettings();
  useChatStore.setState({ conversations: [] });
});
afterEach(() => {
  cleanup();
  localStorage.clear();
  vi.restoreAllMocks();
});

const billingSettings = (reply: Record<string, unknown>) => () => jsonAnswer(200, reply);

describe('balance bar', () => {
  test.each([
    { balance: 50, width: 50 },
    { balance: 5, width: 50 },
    { balance: 500, width: 50 },
    { balance: 2000, width: 100 },
    { balance: 10, width: 100 },
    { balance: 10.5, width: 10.5 },
    { balance: 100.5, width: 10.05 },
    { balance: 0, width: 0 },
    { balance: -3, width: 0 },
  ])('a balance of $balance fills $width %', ({ balance, width }) => {
    expect(balanceBarPercent(balance)).toBeCloseTo(width, 10);
  });
});

describe('credit balance level', () => {
  const WITH = thresholdsReply(0.5, 0.1);
  const WITHOUT = thresholdsReply(null, null);
  test.each([
    { balance: -2, reply: WITH, level: 'critical', status: 'Balance is empty', alert: 'Your balance is empty', tone: 'danger' },
    { balance: -2, reply: WITHOUT, level: 'critical', status: 'Balance is empty', alert: 'Your balance is empty', tone: 'danger' },
    { balance: 0, reply: WITH, level: 'critical', status: 'Balance is empty', alert: 'Your balance is empty', tone: 'danger' },
    { balance: 0.05, reply: WITH, level: 'critical', status: 'Balance is critically low', alert: 'Balance critically low', tone: 'warning' },
    { balance: 0.1, reply: WITH, level: 'low', status: 'Balance is getting low', alert: null, tone: null },
    { balance: 0.3, reply: WITH, level: 'low', status: 'Balance is getting low', alert: null, tone: null },
    { balance: 0.5, reply: WITH, level: 'ok', status: 'Balance is healthy', alert: null, tone: null },
    { balance: 0.05, reply: WITHOUT, level: 'ok', status: 'Balance is healthy', alert: null, tone: null },
    { balance: 0, reply: WITHOUT, level: 'ok', status: 'Balance is empty', alert: null, tone: null },
    { balance: 0.05, reply: thresholdsReply(null, 0.1), level: 'critical', status: 'Balance is critically low', alert: 'Balance critically low', tone: 'warning' },
    { balance: 0.3, reply: thresholdsReply(0.5, null), level: 'ok', status: 'Balance is healthy', alert: null, tone: null },
  ])('$balance with $reply is $level', async ({ balance, reply, level, status, alert, tone }) => {
    useSettingsStore.setState({ creditBalance: balance, firstPurchaseAt: '2026-01-01T00:00:00Z' });
    portal({ '/api/me/billing-settings': billingSettings(reply) });
    renderCard(<CreditBalanceView />);
    await waitFor(() => expect(fakeHost.sentTo('/api/me/billing-settings').length).toBeGreaterThan(0));
    const card = screen.getByTestId('balance-card');
    await waitFor(() => expect(card.dataset.level).toBe(level));
    // The level must hold once the thresholds are in, not only at first.
    await waitFor(() => expect(fakeHost.sentTo('/api/usage/history').length).toBeGreaterThan(0));
    expect(card.dataset.level).toBe(level);
    expect(card.textContent).toContain(status);
    const box = screen.queryByTestId('balance-alert');
    if (alert === null) {
      expect(box).toBeNull();
    } else {
      expect(box?.textContent).toContain(alert);
      expect(box?.dataset.tone).toBe(tone);
      expect(within(box!).getByRole('button', { name: 'Buy now' })).toBeTruthy();
    }
    const warned = consoleLines('warn').some((line) => line.includes('[CreditBalanceView] negative balance -2'));
    expect(warned).toBe(balance < 0);
  });

  test('the buy buttons open the buy dialog as the user asked for it', async () => {
    useSettingsStore.setState({ creditBalance: -1 });
    renderCard(<CreditBalanceView />);
    for (const name of ['Buy credits', 'Buy now']) {
      useSettingsStore.setState({ showBuyCreditsModal: false, buyCreditsReason: 'lowBalance' });
      await userEvent.click(screen.getByRole('button', { name }));
      expect(useSettingsStore.getState()).toMatchObject({ showBuyCreditsModal: true, buyCreditsReason: 'userInitiated' });
    }
  });
});

describe('usage summary', () => {
  const history = {
    summary: { total_spent_usd: 2, total_requests: 4, total_tokens_used: 0 },
    entries: [
      { tokens_input_sent: 1200, tokens_output: 300, customer_charge_usd: 1 },
      { tokens_input_sent: 500, tokens_output: 0, customer_charge_usd: 1 },
    ],
  };
  test.each([
    {
      name: 'the history',
      answer: () => jsonAnswer(200, history),
      conversations: 0,
      figures: ['2.0000 USD', '2,000', '0.500000 USD'],
      state: 'Last synced',
      error: false,
    },
    {
      name: 'local figures when the history fails',
      answer: () => jsonAnswer(500, {}),
      conversations: 2,
      figures: ['—', '—', '—'],
      state: 'Local figures',
      error: true,
    },
    {
      name: 'no usage without history or conversations',
      answer: () => jsonAnswer(500, {}),
      conversations: 0,
      figures: null,
      state: 'Local figures',
      error: true,
    },
  ])('$name', async ({ answer, conversations, figures, state, error }) => {
    useChatStore.setState({
      conversations: Array.from({ length: conversations }, (_, i) => ({ id: `c${i}` })) as never,
    });
    portal({ '/api/usage/history': answer });
    renderCard(<CreditBalanceView />);
    const summary = screen.getByTestId('usage-summary');
    await waitFor(() => expect(within(summary).getByTestId('usage-state').textContent).toContain(state));
    const request = new URL(fakeHost.sentTo('/api/usage/history')[0]!.url);
    expect(request.searchParams.get('from')).toBe('2020-01-01');
    expect(request.searchParams.get('limit')).toBe('1000');
    if (figures === null) {
      expect(summary.textContent).toContain('No usage yet');
    } else {
      expect(['usage-total-spent', 'usage-tokens', 'usage-average'].map((id) => within(summary).getByTestId(id).textContent)).toEqual(
        figures,
      );
    }
    expect(summary.textContent?.includes('Could not load your usage history')).toBe(error);
  });

  test('the refresh button reads the profile and says so when it fails, keeping the balance', async () => {
    useSettingsStore.setState({ creditBalance: 7 });
    let profiles = 0;
    portal({
      '/api/me': () => (++profiles === 1 ? jsonAnswer(200, { credits: { balance: 8, bonusRemainingUsd: 1 } }) : jsonAnswer(503, {})),
      '/api/usage/history': () => jsonAnswer(200, history),
    });
    renderCard(<CreditBalanceView />);
    await waitFor(() => expect(useSettingsStore.getState()).toMatchObject({ creditBalance: 8, bonusRemainingUsd: 1, totalAvailableUsd: 8 }));
    await userEvent.click(screen.getByRole('button', { name: 'Refresh balance' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Could not refresh your balance');
    expect(useSettingsStore.getState().creditBalance).toBe(8);
    expect(screen.getByTestId('credit-balance-amount').textContent).toBe('8.0000 USD');
    expect(fakeHost.sentTo('/api/usage/history')).toHaveLength(2);
  });
});

describe('billing tab', () => {
  test('built-in defaults show the 60/40 split and the warning, whose retry loads again', async () => {
    let reads = 0;
    portal({
      '/api/me/billing-settings': () =>
        ++reads <= 1 ? jsonAnswer(500, {}) : jsonAnswer(200, { savings_share_customer: 0.7, savings_share_ombrix: 0.3 }),
    });
    renderCard(<BillingSettingsPage />);
    const warning = await screen.findByRole('alert');
    expect(warning.textContent).toContain('Could not load your billing settings');
    const bar = screen.getByTestId('savings-split-bar');
    expect([...bar.children].map((segment) => [(segment as HTMLElement).style.width, segment.textContent])).toEqual([
      ['60%', '60%'],
      ['40%', '40%'],
    ]);
    expect(screen.getByText('Your share: 60%')).toBeTruthy();
    expect(screen.getByText('Ombrix share: 40%')).toBeTruthy();
    await userEvent.click(within(warning).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByText(/Could not load your billing settings/)).toBeNull());
    expect(screen.getByText('Your share: 70%')).toBeTruthy();
  });

  const activeKey = { provider: 'openai', keyPrefix: 'sk-1', active: true };
  const inactiveKey = { provider: 'anthropic', keyPrefix: 'sk-ant', active: false };
  test.each([
    {
      name: 'to api with only inactive keys',
      from: 'credit',
      balance: 5,
      keys: () => jsonAnswer(200, { keys: [inactiveKey] }),
      title: 'You now use your own API keys.',
      hint: 'Add a provider key to start chatting.',
      buttons: ['Add API key', 'Go to chat'],
      tone: 'success',
    },
    {
      name: 'to api with an active key',
      from: 'credit',
      balance: 5,
      keys: () => jsonAnswer(200, { keys: [inactiveKey, activeKey] }),
      title: 'You now use your own API keys.',
      hint: 'You are all set. Start a conversation.',
      buttons: ['Go to chat'],
      tone: 'success',
    },
    {
      name: 'to api when the key list fails',
      from: 'credit',
      balance: 5,
      keys: () => jsonAnswer(500, {}),
      title: 'You now use your own API keys.',
      hint: 'Add a provider key to start chatting.',
      buttons: ['Add API key', 'Go to chat'],
      tone: 'success',
    },
    {
      name: 'to credit with an empty balance',
      from: 'api',
      balance: 0,
      keys: null,
      title: 'You now use Tarvo Credits, but your balance is empty.',
      hint: 'Buy credits before you send your next message.',
      buttons: ['Buy credits'],
      tone: 'danger',
    },
    {
      name: 'to credit with a balance',
      from: 'api',
      balance: 5,
      keys: null,
      title: 'You now use Tarvo Credits.',
      hint: 'You are all set. Start a conversation.',
      buttons: ['Go to chat'],
      tone: 'success',
    },
  ])('a switch $name', async ({ from, balance, keys, title, hint, buttons, tone }) => {
    const target = from === 'api' ? 'credit' : 'api';
    let type = from;
    let take = () => {};
    const portalTakes = new Promise<void>((resolve) => (take = resolve));
    useSettingsStore.setState({ creditBalance: balance, apiMode: from === 'api' ? 'own-key' : 'tarvo-credits' });
    portal({
      '/api/me/billing-settings': () => jsonAnswer(200, { customer_type: type }),
      '/api/me/customer-type': async (req) => {
        await portalTakes;
        type = (JSON.parse(req.body ?? '{}') as { customer_type: string }).customer_type;
        return jsonAnswer(200, { customer_type: type });
      },
      ...(keys ? { '/api/me/provider-keys': keys } : {}),
    });
    renderCard(<BillingSettingsPage />);
    const cta = from === 'api' ? 'Switch to Tarvo Credits' : 'Switch to own API keys';
    await userEvent.click(await screen.findByRole('button', { name: cta }));
    // A second press while the portal has not answered is ignored.
    const saving = await screen.findByRole('button', { name: 'Saving…' });
    await userEvent.click(saving);
    take();
    const result = await screen.findByTestId('switch-result');
    expect(fakeHost.sentTo('/api/me/customer-type').map((req) => JSON.parse(req.body ?? ''))).toEqual([{ customer_type: target }]);
    expect(useSettingsStore.getState().apiMode).toBe(target === 'api' ? 'own-key' : 'tarvo-credits');
    expect(screen.getByText('Payment method saved')).toBeTruthy();
    expect(result.dataset.tone).toBe(tone);
    expect(within(result).getByRole('heading').textContent).toBe(title);
    expect(result.textContent).toContain(hint);
    const shown = within(result)
      .getAllByRole('button')
      .map((button) => button.textContent)
      .filter((text) => text !== 'Close');
    expect(shown).toEqual(buttons);
    await waitFor(() => expect(screen.getByTestId('active-choice').dataset.type).toBe(target));
    expect(screen.getByText(target === 'api' ? 'How are your API calls routed?' : 'You use Tarvo Credits')).toBeTruthy();

    await userEvent.click(within(result).getByRole('button', { name: buttons[0] }));
    if (buttons[0] === 'Buy credits') {
      expect(useSettingsStore.getState()).toMatchObject({ showBuyCreditsModal: true, buyCreditsReason: 'lowBalance' });
    } else {
      expect(screen.getByTestId('where').textContent).toBe(buttons[0] === 'Add API key' ? '/my-api-keys' : '/chat');
    }
    await userEvent.click(within(result).getByRole('button', { name: 'Close' }));
    expect(screen.queryByTestId('switch-result')).toBeNull();
  });

  test('a refused switch changes nothing and says so', async () => {
    useSettingsStore.setState({ apiMode: 'tarvo-credits' });
    portal({
      '/api/me/billing-settings': () => jsonAnswer(200, { customer_type: 'credit' }),
      '/api/me/customer-type': () => jsonAnswer(500, {}),
    });
    renderCard(<BillingSettingsPage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Switch to own API keys' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Could not change the payment method. Please try again.');
    expect(useSettingsStore.getState().apiMode).toBe('tarvo-credits');
    expect(screen.queryByTestId('switch-result')).toBeNull();
    expect(screen.getByTestId('active-choice').dataset.type).toBe('credit');
  });

  test('the routing card of an own-key customer sets the proxy choice', async () => {
    useSettingsStore.setState({ useProxy: true });
    portal({ '/api/me/billing-settings': () => jsonAnswer(200, { customer_type: 'api' }) });
    renderCard(<BillingSettingsPage />);
    const direct = await screen.findByRole('button', { name: /Direct to provider/ });
    const proxy = screen.getByRole('button', { name: /Via Tarvo/ });
    expect([proxy.getAttribute('aria-pressed'), direct.getAttribute('aria-pressed')]).toEqual(['true', 'false']);
    await userEvent.click(direct);
    expect(useSettingsStore.getState().useProxy).toBe(false);
    expect(direct.getAttribute('aria-pressed')).toBe('true');
    expect(direct.className).toContain('border-tarvo-warning');
  });

  test.each([
    { pct: 12.5, reason: 'Volume', setAt: '2026-03-04T10:00:00Z', texts: ['Your discount: −12.5%', 'Reason: Volume', 'Since: 04/03/2026'] },
    { pct: 7.123456, reason: null, setAt: null, texts: ['Your discount: −7.1235%'] },
    { pct: null, reason: null, setAt: null, texts: ['There is no enterprise discount on your account.'] },
    { pct: 0, reason: 'x', setAt: null, texts: ['There is no enterprise discount on your account.'] },
  ])('an enterprise discount of $pct', async ({ pct, reason, setAt, texts }) => {
    useSettingsStore.setState({ enterpriseDiscountPct: pct, enterpriseDiscountReason: reason, enterpriseDiscountSetAt: setAt });
    renderCard(<BillingSettingsPage />);
    const card = screen.getByRole('region', { name: 'Enterprise discount' });
    for (const text of texts) expect(card.textContent).toContain(text);
  });
});
