import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { invalidateBillingSettings } from '../lib/billing/billingSettings';
import { useSettingsStore } from '../stores/settingsStore';
import { portal, renderCard, signedInWindow } from '../test/accountPortal';
import { consoleLines, silenceConsole } from '../test/console';
import { createTestDb, type TestDb } from '../test/dbFixture';
import { fakeHost, jsonAnswer } from '../test/fakeHost';
import { AutoTopupSettings } from './AutoTopupSettings';
import { BonusGrantsCard } from './BonusGrantsCard';
import { NotificationSettings } from './NotificationSettings';
import { RateLimitBanner } from './RateLimitBanner';
import { RefundCard } from './RefundCard';
import { SuspensionBanner } from './SuspensionBanner';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

let testDb: TestDb | null = null;

beforeEach(() => {
  silenceConsole('warn', 'log', 'debug');
  signedInWindow();
  invalidateBillingSettings();
});
afterEach(() => {
  cleanup();
  testDb?.close();
  testDb = null;
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('suspension banner', () => {
  test.each([
    { reply: { account_age_days: 10, arrears_usd: 3 }, title: null, body: null },
    {
      reply: { account_age_days: 10, arrears_usd: 5 },
      title: 'Payment overdue',
      body: 'Your account owes 10.0000 USD. Pay within 14 days to avoid suspension.',
    },
    { reply: { account_age_days: 90, suspended: true, in_collections: true }, title: 'Sent to debt collection', body: null },
    { reply: { account_age_days: 90, suspended: true }, title: 'Account suspended', body: null },
  ])('status $reply shows $title', async ({ reply, title, body }) => {
    portal({ '/api/me/account-status': () => jsonAnswer(200, reply) });
    renderCard(<SuspensionBanner />);
    await waitFor(() => expect(fakeHost.sentTo('/api/me/account-status')).toHaveLength(1));
    if (title === null) {
      await act(async () => {});
      expect(screen.queryByRole('alert')).toBeNull();
      return;
    }
    const banner = await screen.findByRole('alert');
    expect(banner.textContent).toContain(title);
    if (body !== null) expect(banner.textContent).toContain(body);
    await userEvent.click(screen.getByRole('button', { name: 'Pay now' }));
    expect(screen.getByTestId('where').textContent).toBe('/credit-balance');
  });
});

describe('rate-limit banner', () => {
  test('counts down from the time the limit was recorded and goes at 0', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(new Date('2026-05-01T10:00:10.000Z'));
    useSettingsStore.setState({
      rateLimitInfo: { retryAfterSec: 30, limit: 60, setAt: Date.parse('2026-05-01T10:00:00.000Z') },
    });
    renderCard(<RateLimitBanner />);
    const text = () => screen.queryByRole('status', { name: 'Rate limit reached' })?.textContent ?? null;
    expect(text()).toBe(
      'Rate limit reachedYou hit your tier rate limit. Try again in 20s. Your plan allows 60 requests per minute.',
    );
    act(() => vi.advanceTimersByTime(1000));
    expect(text()).toContain('Try again in 19s.');
    act(() => vi.advanceTimersByTime(19_000));
    expect(text()).toBeNull();
    expect(useSettingsStore.getState().rateLimitInfo).toBeNull();
  });

  test('its close button clears the limit', async () => {
    useSettingsStore.setState({ rateLimitInfo: { retryAfterSec: 300, setAt: Date.now() } });
    renderCard(<RateLimitBanner />);
    expect(screen.getByRole('status', { name: 'Rate limit reached' }).textContent).not.toContain('requests per minute');
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(useSettingsStore.getState().rateLimitInfo).toBeNull();
    expect(screen.queryByRole('status', { name: 'Rate limit reached' })).toBeNull();
  });
});

describe('bonus grants', () => {
  test('one card per grant with money left', async () => {
    portal({
      '/api/me/account-status': () =>
        jsonAnswer(200, {
          bonus_grants: [
            { bonus_type: 'credit', granted_usd: 1, consumed_usd: 0.4 },
            { bonus_type: 'api', granted_usd: 10, consumed_usd: 10 },
            { bonus_type: 'api', granted_usd: 10, remaining_usd: 2, fully_consumed: true },
          ],
        }),
    });
    renderCard(<BonusGrantsCard />);
    const card = await screen.findByRole('heading', { name: 'Signup bonus' });
    expect(card.parentElement?.textContent).toContain('Remaining: 0.600000 USD of 1.0000 USD');
    expect(screen.queryByRole('heading', { name: 'API bonus' })).toBeNull();
  });
});

describe('auto top-up', () => {
  const button = (name: string) => screen.findByRole('button', { name });

  test('a portal without auto top-up shows nothing', async () => {
    portal({});
    const { container } = renderCard(<AutoTopupSettings />);
    await waitFor(() => expect(fakeHost.sentTo('/api/me/autotopup')).toHaveLength(1));
    await act(async () => {});
    expect(container.querySelector('section')).toBeNull();
  });

  test('a non-positive trigger shows the billing settings\u2019 own, and a save turns it on', async () => {
    portal({
      '/api/me/autotopup': (req) => (req.method === 'GET' ? jsonAnswer(200, { enabled: false, trigger_usd: 0 }) : jsonAnswer(200, {})),
    });
    renderCard(<AutoTopupSettings />);
    await userEvent.click(await button('Turn on'));
    expect(await screen.findByText('Auto top-up saved')).toBeTruthy();
    expect(screen.getByText('When your balance drops below 5.0000 USD, 15.0000 USD is added automatically.')).toBeTruthy();
    expect(await button('Turn off')).toBeTruthy();
    expect(consoleLines('log').some((line) => line.includes('non-positive triggerUsd= 0'))).toBe(true);
  });

  test.each([
    { answer: jsonAnswer(503, {}), text: 'Could not save auto top-up (HTTP 503)', queued: 1 },
    { answer: jsonAnswer(400, { error: 'no_prior_purchase' }), text: 'Buy credits once before you turn on auto top-up.', queued: 0 },
    { answer: jsonAnswer(401, {}), text: 'Sign in again to change auto top-up.', queued: 0 },
    { answer: jsonAnswer(404, {}), text: 'Auto top-up is not available from the server yet.', queued: 0 },
    { answer: jsonAnswer(422, { message: 'Card declined' }), text: 'Card declined', queued: 0 },
  ])('a failed save shows "$text" and keeps the old state', async ({ answer, text, queued }) => {
    testDb = createTestDb();
    await testDb.open();
    portal({
      '/api/me/autotopup': (req) => (req.method === 'GET' ? jsonAnswer(200, { enabled: false, trigger_usd: 5 }) : answer),
    });
    renderCard(<AutoTopupSettings />);
    await userEvent.click(await button('Turn on'));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(await button('Turn on')).toBeTruthy();
    expect(testDb.raw().prepare("SELECT kind FROM outbox WHERE kind = 'autotopup'").all()).toHaveLength(queued);
  });

  test('two presses are two actions with two keys', async () => {
    portal({
      '/api/me/autotopup': (req) => (req.method === 'GET' ? jsonAnswer(200, { enabled: false }) : jsonAnswer(200, {})),
    });
    renderCard(<AutoTopupSettings />);
    await userEvent.click(await button('Turn on'));
    await userEvent.click(await button('Turn off'));
    const puts = fakeHost.sentTo('/api/me/autotopup').filter((r) => r.method === 'PUT');
    expect(puts.map((r) => r.body)).toEqual(['{"enabled":true}', '{"enabled":false}']);
    expect(new Set(puts.map((r) => r.headers['Idempotency-Key'])).size).toBe(2);
  });
});

describe('e-mail notification settings', () => {
  test('a reply with one member shows it and the defaults; the save sends all four', async () => {
    portal({
      '/api/me/notification-preferences': (req) =>
        req.method === 'GET' ? jsonAnswer(200, { emailWarn: false }) : jsonAnswer(200, {}),
    });
    renderCard(<NotificationSettings />);
    const switches = await screen.findAllByRole('switch');
    expect(switches.map((s) => [s.getAttribute('aria-label'), (s as HTMLInputElement).checked])).toEqual([
      ['Balance low', false],
      ['Balance critical', true],
      ['Balance empty', true],
      ['Half of bonus used', false],
    ]);
    await userEvent.click(switches[3]!);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('Saved')).toBeTruthy();
    const put = fakeHost.sentTo('/api/me/notification-preferences').find((r) => r.method === 'PUT');
    expect(JSON.parse(put?.body ?? 'null')).toEqual({
      emailWarn: false,
      emailCritical: true,
      emailEmpty: true,
      emailBonusHalfBurned: true,
    });
  });

  test('without the preferences at the portal: the defaults, a warning, everything disabled', async () => {
    portal({});
    renderCard(<NotificationSettings />);
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Notification settings are not available from the server right now.',
    );
    for (const s of screen.getAllByRole('switch')) expect((s as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
  });

  test('a failed save says so', async () => {
    portal({
      '/api/me/notification-preferences': (req) => (req.method === 'GET' ? jsonAnswer(200, {}) : jsonAnswer(500, {})),
    });
    renderCard(<NotificationSettings />);
    await userEvent.click(await screen.findByRole('button', { name: 'Save' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Could not save your notification settings.');
  });
});

describe('refund', () => {
  const refunds = () => fakeHost.sentTo('/api/refund/request');

  test('offers the balance less the bonus, asks, then sends once', async () => {
    useSettingsStore.setState({ creditBalance: 12, bonusRemainingUsd: 1 });
    portal({
      '/api/refund/request': () => jsonAnswer(200, { amount_usd: 11, refund_id: 'rf_1' }),
      '/api/me': () => jsonAnswer(200, { email: 'a@b.c', credits: { balance: 1 } }),
    });
    renderCard(<RefundCard />);
    await userEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('11.0000 USD will be refunded');
    expect(refunds()).toHaveLength(0);
    await userEvent.dblClick(screen.getByRole('button', { name: 'Yes, refund' }));
    expect(await screen.findByText('Refund requested')).toBeTruthy();
    expect(refunds()).toHaveLength(1);
    expect(useSettingsStore.getState().creditBalance).toBe(1);
  });

  test('without a profile afterwards the balance drops by the refunded amount', async () => {
    useSettingsStore.setState({ creditBalance: 12, bonusRemainingUsd: 1 });
    portal({ '/api/refund/request': () => jsonAnswer(200, { amount_usd: 11 }) });
    renderCard(<RefundCard />);
    await userEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    await userEvent.click(screen.getByRole('button', { name: 'Yes, refund' }));
    expect(await screen.findByText('11.0000 USD')).toBeTruthy();
    expect(useSettingsStore.getState().creditBalance).toBe(1);
  });

  test.each([
    { status: 409, text: 'A refund has already been made for this purchase.' },
    { status: 410, text: 'The refund period has expired.' },
    { status: 404, text: 'Could not request a refund. Please try again later.' },
    { status: 502, text: 'HTTP 502' },
  ])('a $status is shown, not taken for success, and not sent again', async ({ status, text }) => {
    useSettingsStore.setState({ creditBalance: 12, bonusRemainingUsd: 1 });
    testDb = createTestDb();
    await testDb.open();
    portal({ '/api/refund/request': () => jsonAnswer(status, {}) });
    renderCard(<RefundCard />);
    await userEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    await userEvent.click(screen.getByRole('button', { name: 'Yes, refund' }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect(screen.queryByText('Refund requested')).toBeNull();
    expect(useSettingsStore.getState().creditBalance).toBe(12);
    expect(refunds()).toHaveLength(1);
    expect(testDb.raw().prepare('SELECT id FROM outbox').all()).toEqual([]);
  });

  test('after a failure the user can ask again, and the second request is sent', async () => {
    useSettingsStore.setState({ creditBalance: 12, bonusRemainingUsd: 1 });
    let down = true;
    portal({ '/api/refund/request': () => (down ? jsonAnswer(502, {}) : jsonAnswer(200, { amount_usd: 11 })) });
    renderCard(<RefundCard />);
    await userEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    await userEvent.click(screen.getByRole('button', { name: 'Yes, refund' }));
    expect((await screen.findByRole('alert')).textContent).toBe('HTTP 502');
    await userEvent.keyboard('{Escape}');
    down = false;
    await userEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    await userEvent.click(screen.getByRole('button', { name: 'Yes, refund' }));
    expect(await screen.findByText('Refund requested')).toBeTruthy();
    expect(refunds()).toHaveLength(2);
  });

  test('No keeps the credits and sends nothing; Escape closes', async () => {
    useSettingsStore.setState({ creditBalance: 3, bonusRemainingUsd: 0 });
    renderCard(<RefundCard />);
    await userEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    await userEvent.click(screen.getByRole('button', { name: 'No, keep credits' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(refunds()).toHaveLength(0);
  });

  test('nothing refundable shows nothing', () => {
    useSettingsStore.setState({ creditBalance: 1, bonusRemainingUsd: 1 });
    const { container } = renderCard(<RefundCard />);
    expect(container.querySelector('section')).toBeNull();
  });
});
