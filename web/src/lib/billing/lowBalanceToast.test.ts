import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { consoleLines, silenceConsole } from '../../test/console';
import type { LowBalanceLevel } from '../account/accountTypes';
import { lowBalanceStep } from './lowBalanceToast';

describe('which level is announced', () => {
  // Runs the levels in turn from a last announced level, as the hook does, and lists the
  // announcements.
  function announced(levels: (LowBalanceLevel | null)[], last: LowBalanceLevel | null = null) {
    const shown: string[] = [];
    for (const level of levels) {
      const step = lowBalanceStep(level, last);
      if (step.announce) shown.push(step.announce);
      if (step.lastToasted !== undefined) last = step.lastToasted;
    }
    return { shown, last };
  }

  test.each([
    { levels: ['warn', 'critical', 'warn', 'empty', 'ok', 'warn'], last: null, shown: ['warn', 'critical', 'empty', 'warn'], end: 'warn' },
    { levels: ['critical'], last: 'critical', shown: [], end: 'critical' },
    { levels: ['warn', 'critical'], last: 'critical', shown: [], end: 'critical' },
    { levels: ['empty'], last: 'warn', shown: ['empty'], end: 'empty' },
    { levels: ['warn', 'warn', 'warn'], last: null, shown: ['warn'], end: 'warn' },
    { levels: [null, 'ok'], last: null, shown: [], end: null },
    { levels: ['ok', 'critical'], last: 'empty', shown: ['critical'], end: 'critical' },
  ] as { levels: (LowBalanceLevel | null)[]; last: LowBalanceLevel | null; shown: string[]; end: LowBalanceLevel | null }[])(
    '$levels from $last',
    ({ levels, last, shown, end }) => {
      expect(announced(levels, last)).toEqual({ shown, last: end });
    },
  );
});

describe('the operating-system notification', () => {
  class FakeNotification {
    static permission: NotificationPermission = 'default';
    static answer: NotificationPermission = 'granted';
    static asked = 0;
    static shown: { title: string; options?: NotificationOptions }[] = [];
    static async requestPermission() {
      FakeNotification.asked += 1;
      FakeNotification.permission = FakeNotification.answer;
      return FakeNotification.answer;
    }
    constructor(title: string, options?: NotificationOptions) {
      FakeNotification.shown.push({ title, options });
    }
  }

  // The module asks at most once per window; each test is a fresh window.
  async function load() {
    vi.resetModules();
    return import('./lowBalanceToast');
  }

  beforeEach(() => {
    silenceConsole('warn');
    FakeNotification.permission = 'default';
    FakeNotification.answer = 'granted';
    FakeNotification.asked = 0;
    FakeNotification.shown = [];
    vi.stubGlobal('Notification', FakeNotification);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  test('asks once, then shows the title, the body and the application icon', async () => {
    const { showLowBalanceToast } = await load();
    await showLowBalanceToast('Low', 'Top up');
    await showLowBalanceToast('Lower', 'Now');
    expect(FakeNotification.asked).toBe(1);
    expect(FakeNotification.shown).toEqual([
      { title: 'Low', options: { body: 'Top up', icon: '/icon.png' } },
      { title: 'Lower', options: { body: 'Now', icon: '/icon.png' } },
    ]);
  });

  test('a refusal is asked once and only logged', async () => {
    FakeNotification.answer = 'denied';
    const { showLowBalanceToast } = await load();
    await showLowBalanceToast('Low', 'Top up');
    await showLowBalanceToast('Low', 'Top up');
    expect(FakeNotification.asked).toBe(1);
    expect(FakeNotification.shown).toEqual([]);
    expect(consoleLines('warn')).toEqual([
      '[lowBalanceToast] notification permission: denied',
      '[lowBalanceToast] notification permission: denied',
    ]);
  });

  test('without the API only a warning', async () => {
    vi.stubGlobal('Notification', undefined);
    const { showLowBalanceToast } = await load();
    await showLowBalanceToast('Low', 'Top up');
    expect(consoleLines('warn')).toEqual(['[lowBalanceToast] Notification API not available']);
  });
});
