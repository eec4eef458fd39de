import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MANUAL_REFRESH_EVENT } from '../lib/window/refresh';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { answering, fakeHost, type Route } from '../test/fakeHost';
import { refreshBalance } from './balance';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

describe('balance refresh', () => {
  let announced: number;
  const countAnnouncement = () => void announced++;

  beforeEach(() => {
    announced = 0;
    useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true });
    // A signed-in session whose token is good for long; the profile comes from "api/me".
    fakeHost.reset();
    fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null));
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
    window.addEventListener(MANUAL_REFRESH_EVENT, countAnnouncement);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    window.removeEventListener(MANUAL_REFRESH_EVENT, countAnnouncement);
    localStorage.clear();
    vi.restoreAllMocks();
  });

  const full = answering(200, {
    credits: { balance: 4, bonusRemainingUsd: 1, totalAvailableUsd: 5, usdToNokRate: 10.5 },
    email: 'kari@example.no',
    name: 'Kari',
    enterpriseDiscountPct: 12,
    enterpriseDiscountReason: 'volume',
    enterpriseDiscountSetAt: '2026-01-02T00:00:00Z',
    firstPurchaseAt: '2025-12-01T00:00:00Z',
  });

  test.each<{ case: string; portal: Route; outcome: string; announced: number; rates: number; state: object }>([
    {
      case: 'a full profile',
      portal: full,
      outcome: 'refreshed',
      announced: 1,
      rates: 0,
      state: { creditBalance: 4, bonusRemainingUsd: 1, totalAvailableUsd: 5, usdToNokRate: 10.5, userEmail: 'kari@example.no', enterpriseDiscountPct: 12, firstPurchaseAt: '2025-12-01T00:00:00Z' },
    },
    {
      case: 'a bare profile',
      portal: answering(200, { credits: { balance: 2 } }),
      outcome: 'refreshed',
      announced: 1,
      rates: 1,
      state: { creditBalance: 2, bonusRemainingUsd: 0, totalAvailableUsd: 2, usdToNokRate: 9.25, userEmail: 'old@example.no', enterpriseDiscountPct: null, firstPurchaseAt: null },
    },
    {
      case: 'no profile',
      portal: answering(500, 'down for maintenance'),
      outcome: 'noProfile',
      announced: 1,
      rates: 0,
      state: { creditBalance: 9, userEmail: 'old@example.no', firstPurchaseAt: '2020-01-01T00:00:00Z' },
    },
    {
      case: 'a request that does not arrive',
      portal: async () => {
        throw 'error sending request: connection refused';
      },
      outcome: 'noProfile',
      announced: 1,
      rates: 0,
      state: { creditBalance: 9, userEmail: 'old@example.no' },
    },
  ])('$case', async (row) => {
    useSettingsStore.setState({
      creditBalance: 9,
      userEmail: 'old@example.no',
      enterpriseDiscountPct: 3,
      firstPurchaseAt: '2020-01-01T00:00:00Z',
    });
    fakeHost.route = row.portal;
    expect(await refreshBalance()).toBe(row.outcome);
    await vi.waitFor(() => expect(fakeHost.sentTo('/api/exchange-rates')).toHaveLength(row.rates));
    expect(announced).toBe(row.announced);
    expect(useSettingsStore.getState()).toMatchObject(row.state);
  });

  test('does nothing while not connected', async () => {
    useSettingsStore.setState({ isConnectedToOmbrix: false });
    fakeHost.route = full;
    expect(await refreshBalance()).toBe('skipped');
    expect([fakeHost.requests.length, announced]).toEqual([0, 0]);
  });
});
