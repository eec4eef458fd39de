import { cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { invalidateBillingSettings } from '../lib/billing/billingSettings';
import { useSettingsStore } from '../stores/settingsStore';
import { fakeHost, jsonAnswer, type SentRequest } from '../test/fakeHost';
import { silenceConsole } from '../test/console';
import { BuyCreditsModal } from './BuyCreditsModal';
import { renderAt, resetToSignedInSettings } from './layoutTesting';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());
vi.mock('../lib/auth/auth', () => ({ getAccessToken: async () => 'access-1' }));

let opened: string[];
let checkout: (req: SentRequest) => ReturnType<typeof jsonAnswer>;

beforeEach(() => {
  fakeHost.reset();
  invalidateBillingSettings();
  resetToSignedInSettings();
  silenceConsole('warn');
  opened = [];
  fakeHost.commands.set('plugin:shell|open', (args) => {
    opened.push(String(args.path));
    return null;
  });
  checkout = () => jsonAnswer(200, { url: 'https://pay.example/c/cs_1' });
  fakeHost.route = (req) => {
    if (req.url.endsWith('/api/me/billing-settings')) {
      return jsonAnswer(200, { min_credit_purchase_usd: 5, balance_critical_threshold_usd: 0.5, balance_warn_threshold_usd: 2 });
    }
    if (req.url.endsWith('/api/checkout/create')) return checkout(req);
    return jsonAnswer(404, {});
  };
  useSettingsStore.setState({ currency: 'usd', creditBalance: 1.25, firstPurchaseAt: null });
  useSettingsStore.getState().setShowBuyCreditsModal(true, 'userInitiated');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const checkoutButton = () => screen.getByRole('button', { name: 'Go to checkout' }) as HTMLButtonElement;
const custom = () => screen.getByRole('textbox', { name: 'Custom amount (USD)' });
const shown = () => useSettingsStore.getState().showBuyCreditsModal;
const checkoutBodies = () => fakeHost.sentTo('/api/checkout/create').map((r) => JSON.parse(r.body ?? 'null'));

describe('amount and validation', () => {
  test.each([
    { text: '7,5', warning: null, enabled: true },
    { text: 'abc', warning: null, enabled: false },
    { text: '0', warning: 'Amount must be greater than zero', enabled: false },
    { text: '20000', warning: 'The maximum purchase is 10000.0000 USD.', enabled: false },
    { text: '3', warning: 'The minimum purchase is 5.0000 USD.', enabled: false },
  ])('custom "$text": warning $warning, checkout enabled $enabled', async ({ text, warning, enabled }) => {
    renderAt('/chat', <BuyCreditsModal />);
    await userEvent.type(custom(), text);
    await waitFor(() => expect(screen.queryAllByRole('alert').map((a) => a.textContent)).toEqual(warning ? [warning] : []));
    expect(checkoutButton().disabled).toBe(!enabled);
  });

  test('the balance and the bonus warning; a preset replaces the custom text', async () => {
    renderAt('/chat', <BuyCreditsModal />);
    expect(screen.getByTestId('buy-credits-balance').textContent).toBe('1.2500 USD');
    await waitFor(() => expect(screen.getByTestId('buy-credits-balance').classList.contains('text-tarvo-warning')).toBe(true));
    expect(screen.getByText(/the remaining 1.2500 USD of bonus credit expires/)).toBeTruthy();
    await userEvent.type(custom(), '7');
    await userEvent.click(screen.getByRole('button', { name: '$50' }));
    expect((custom() as HTMLInputElement).value).toBe('');
    await userEvent.click(checkoutButton());
    await waitFor(() => expect(checkoutBodies()).toEqual([{ amount_usd: 50 }]));
  });
});

describe('checkout', () => {
  test('success opens the address in the system browser and closes the dialog', async () => {
    renderAt('/chat', <BuyCreditsModal />);
    await userEvent.type(custom(), '7,5');
    await userEvent.click(checkoutButton());
    await waitFor(() => expect(shown()).toBe(false));
    expect(checkoutBodies()).toEqual([{ amount_usd: 7.5 }]);
    expect(opened).toEqual(['https://pay.example/c/cs_1']);
  });

  test.each([
    { what: 'an http address', url: 'http://pay.example/c' },
    { what: 'a script address', url: 'javascript:alert(1)' },
    { what: 'a page on this machine', url: 'https://127.0.0.1:8443/c' },
  ])('$what is never opened: the dialog shows its error and stays', async ({ url }) => {
    checkout = () => jsonAnswer(200, { url });
    renderAt('/chat', <BuyCreditsModal />);
    await userEvent.click(checkoutButton());
    await screen.findByText('Could not open checkout. Please try again.');
    expect(opened).toEqual([]);
    expect(shown()).toBe(true);
  });

  test('a portal without checkout sends the user to its billing page', async () => {
    checkout = () => jsonAnswer(404, {});
    renderAt('/chat', <BuyCreditsModal />);
    await userEvent.click(checkoutButton());
    await waitFor(() => expect(shown()).toBe(false));
    const address = new URL(opened[0] ?? '');
    expect([address.pathname, address.searchParams.get('ReturnUrl')]).toEqual(['/Account/Logout', '/Customer/Billing']);
  });

  test('a refusal under the minimum shows the portal\'s reason; Cancel closes and keeps the preset', async () => {
    checkout = () => ({ status: 400, body: 'Minimum is 5 USD', headers: {} });
    renderAt('/chat', <BuyCreditsModal />);
    await userEvent.click(screen.getByRole('button', { name: '$25' }));
    await userEvent.click(checkoutButton());
    await screen.findByText('Minimum is 5 USD');
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(shown()).toBe(false);
    useSettingsStore.getState().setShowBuyCreditsModal(true);
    await screen.findByRole('dialog');
    expect(screen.queryByText('Minimum is 5 USD')).toBeNull();
    expect(screen.getByRole('button', { name: '$25' }).getAttribute('aria-pressed')).toBe('true');
  });
});
