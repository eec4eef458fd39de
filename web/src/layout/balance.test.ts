import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { MANUAL_REFRESH_EVENT } from '../lib/refresh';
import { setAccountSync, type Profile } from '../lib/seams/accountSync';
import { setExchangeRatesFetcher } from '../lib/seams/exchangeRates';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { balanceTone, refreshBalance } from './balance';

describe('balance chip colour', () => {
  test.each([
    { case: '0 with a critical threshold', credit: 0, total: 0, critical: 1, warn: null, tone: 'danger' },
    { case: 'below critical', credit: 0.5, total: 0, critical: 1, warn: 5, tone: 'danger' },
    { case: 'at critical, below warn', credit: 1, total: 0, critical: 1, warn: 5, tone: 'warning' },
    { case: 'at warn', credit: 5, total: 0, critical: 1, warn: 5, tone: 'success' },
    { case: 'between, warn unknown', credit: 3, total: 0, critical: 1, warn: null, tone: 'success' },
    { case: 'below warn, critical unknown', credit: 3, total: 0, critical: null, warn: 5, tone: 'success' },
    { case: 'no thresholds, 0', credit: 0, total: 0, critical: null, warn: null, tone: 'success' },
    { case: 'total available above 0 wins', credit: 0, total: 8, critical: 1, warn: 5, tone: 'success' },
    { case: 'total in the warn band', credit: 20, total: 2, critical: 1, warn: 5, tone: 'warning' },
    { case: 'total 0 falls back to the balance', credit: 0.2, total: 0, critical: 1, warn: 5, tone: 'danger' },
    { case: 'negative, no thresholds', credit: -0.01, total: 0, critical: null, warn: null, tone: 'danger' },
    { case: 'negative with thresholds', credit: -3, total: 0, critical: 1, warn: 5, tone: 'danger' },
    { case: 'negative total falls back to a negative balance', credit: -1, total: -1, critical: null, warn: null, tone: 'danger' },
  ] as const)('$case → $tone', ({ credit, total, critical, warn, tone }) => {
    expect(balanceTone(credit, total, critical, warn)).toBe(tone);
  });
});

describe('balance refresh', () => {
  let announced: number;
  let ratesFetched: number;
  const countAnnouncement = () => void announced++;

  beforeEach(() => {
    announced = 0;
    ratesFetched = 0;
    useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true });
    setExchangeRatesFetcher(async () => void ratesFetched++);
    window.addEventListener(MANUAL_REFRESH_EVENT, countAnnouncement);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    window.removeEventListener(MANUAL_REFRESH_EVENT, countAnnouncement);
    setAccountSync(null);
    setExchangeRatesFetcher(null);
    vi.restoreAllMocks();
  });

  const full: Profile = {
    creditBalance: 4,
    bonusRemainingUsd: 1,
    totalAvailableUsd: 5,
    usdToNokRate: 10.5,
    email: 'kari@example.no',
    name: 'Kari',
    enterpriseDiscountPct: 12,
    enterpriseDiscountReason: 'volume',
    enterpriseDiscountSetAt: '2026-01-02T00:00:00Z',
    firstPurchaseAt: '2025-12-01T00:00:00Z',
  };

  test.each([
    {
      case: 'a full profile',
      fetch: async () => full,
      outcome: 'refreshed',
      announced: 1,
      rates: 0,
      state: { creditBalance: 4, bonusRemainingUsd: 1, totalAvailableUsd: 5, usdToNokRate: 10.5, userEmail: 'kari@example.no', enterpriseDiscountPct: 12, firstPurchaseAt: '2025-12-01T00:00:00Z' },
    },
    {
      case: 'a bare profile',
      fetch: async () => ({ creditBalance: 2 }),
      outcome: 'refreshed',
      announced: 1,
      rates: 1,
      state: { creditBalance: 2, bonusRemainingUsd: 0, totalAvailableUsd: 2, usdToNokRate: 9.25, userEmail: 'old@example.no', enterpriseDiscountPct: null, firstPurchaseAt: null },
    },
    {
      case: 'no profile',
      fetch: async () => null,
      outcome: 'noProfile',
      announced: 1,
      rates: 0,
      state: { creditBalance: 9, userEmail: 'old@example.no', firstPurchaseAt: '2020-01-01T00:00:00Z' },
    },
    {
      case: 'a failed fetch',
      fetch: async () => {
        throw new Error('offline');
      },
      outcome: 'failed',
      announced: 0,
      rates: 0,
      state: { creditBalance: 9 },
    },
  ])('$case', async (row) => {
    useSettingsStore.setState({
      creditBalance: 9,
      userEmail: 'old@example.no',
      enterpriseDiscountPct: 3,
      firstPurchaseAt: '2020-01-01T00:00:00Z',
    });
    setAccountSync({ fetchProfile: row.fetch });
    expect(await refreshBalance()).toBe(row.outcome);
    expect([announced, ratesFetched]).toEqual([row.announced, row.rates]);
    expect(useSettingsStore.getState()).toMatchObject(row.state);
  });

  test('does nothing while not connected', async () => {
    useSettingsStore.setState({ isConnectedToOmbrix: false });
    let fetched = 0;
    setAccountSync({ fetchProfile: async () => (fetched++, full) });
    expect(await refreshBalance()).toBe('skipped');
    expect([fetched, announced]).toEqual([0, 0]);
  });
});
