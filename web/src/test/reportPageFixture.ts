// The report pages' shared set-up: Kari signed in over the real database, with the portal's usage
// history answering a year by month and a month by day.
import { cleanup } from '@testing-library/react';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { openUserDb, type TestDb } from './dbFixture';
import { commandHost as host, type SentRequest } from './fakeHost';
import { historyAnswer } from './usagePortal';

const year = {
  periods: [{ date: '2025-01-01', customer_charge_usd: 2, request_count: 30, tokens_used: 90000 }],
  summary: { totalTokensUsed: 90000, totalRequests: 30, totalEnergyKwh: 0.09, totalCo2Kg: 0.065, totalWaterLiters: 0.41, totalGpuHours: 0.126, totalDatacenterAreaM2: 5.6e-7 },
};
const month = {
  periods: [{ date: '2025-01-02', customer_charge_usd: 1, request_count: 7, tokens_used: 1234 }],
  summary: { totalTokensUsed: 1234, totalRequests: 7, totalSpentUsd: 1 },
};

export async function openReportFixture(): Promise<TestDb> {
  const testDb = await openUserDb('alice');
  host.reset();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true, userName: 'Kari' });
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.now() + 3_600_000));
  host.answers.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'access-1' : null));
  host.answers.set('http_request', (args) => historyAnswer(args.req as SentRequest, { month: year, day: month }));
  return testDb;
}

export function closeReportFixture(testDb: TestDb): void {
  cleanup();
  testDb.close();
  localStorage.clear();
}
