import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { useLowBalanceToasts } from './useLowBalanceToasts';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

const shown: string[] = [];
class GrantedNotification {
  static permission: NotificationPermission = 'granted';
  static requestPermission = async () => 'granted' as const;
  constructor(title: string) {
    shown.push(title);
  }
}

beforeEach(() => {
  shown.length = 0;
  vi.stubGlobal('Notification', GrantedNotification);
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, language: 'en' });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const setLevel = (level: 'ok' | 'warn' | 'critical' | 'empty') =>
  act(() => useSettingsStore.getState().setLowBalanceLevel(level));

test('each rise is announced once in the window\u2019s language, and the last level persists', async () => {
  renderHook(() => useLowBalanceToasts());
  setLevel('warn');
  setLevel('warn');
  setLevel('critical');
  setLevel('ok');
  act(() => useSettingsStore.setState({ language: 'nb' }));
  setLevel('warn');
  await act(async () => {});
  expect(shown).toEqual(['Balance running low', 'Balance critically low', 'Saldoen begynner å bli lav']);
  expect(JSON.parse(localStorage.getItem('tvq-settings') ?? '{}').state.lastToastedLowBalanceLevel).toBe('warn');
});

test('a window that starts at the level announced before stays silent', async () => {
  useSettingsStore.setState({ lastToastedLowBalanceLevel: 'critical', lowBalanceLevel: 'critical' });
  renderHook(() => useLowBalanceToasts());
  setLevel('warn');
  await act(async () => {});
  expect(shown).toEqual([]);
});
