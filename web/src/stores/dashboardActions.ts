// The dashboard snapshot for the pages: the portal reads of lib/usage/dashboardSnapshot with what the
// settings store knows (whether a proxy key is held counts as one API key).
import { getDashboardSnapshot as readSnapshot, type DashboardSnapshot } from '../lib/usage/dashboardSnapshot';
import { useSettingsStore } from './settingsStore';

export function getDashboardSnapshot(): Promise<DashboardSnapshot> {
  return readSnapshot({ proxyKeyHeld: useSettingsStore.getState().tarvoApiKey !== '' });
}
