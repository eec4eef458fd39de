import { describe, expect, test } from 'vitest';
import type { ApiMode } from '../stores/settingsStore';
import { balanceAlert, costBarWidths, headerLine } from './dashboardFigures';

const words = { one: 'employee', many: 'employees' };

describe('the heading line', () => {
  test.each([
    { user: 'Kari', plan: { planCode: 'team', planName: 'Team', employeeCount: 12, companyName: 'Fjord AS' }, line: 'Kari — Fjord AS · team · 12 employees' },
    { user: '', plan: { planCode: 'pro', planName: 'Pro', employeeCount: 1, companyName: null }, line: '· pro · 1 employee' },
    { user: 'Ola', plan: null, line: 'Ola · free-plan · 1 employee' },
  ])('$line', ({ user, plan, line }) => {
    expect(headerLine(user, plan, words)).toBe(line);
  });
});

describe('the low-balance alert', () => {
  test.each<[ApiMode, boolean, number | null, number, ReturnType<typeof balanceAlert>]>([
    ['tarvo-credits', false, 1, 0, 'empty'],
    ['tarvo-credits', false, 1, 0.5, 'critical'],
    ['tarvo-credits', false, 1, 1, null],
    ['tarvo-credits', false, 1, -0.2, null],
    ['tarvo-credits', false, null, 0, null],
    ['own-key', true, 1, 0.5, 'critical'],
    ['own-key', false, 1, 0, null],
  ])('%s, proxy %s, threshold %s, balance %s → %s', (mode, proxy, critical, balance, alert) => {
    expect(balanceAlert(mode, proxy, critical, balance)).toBe(alert);
  });
});

describe('the cost bars', () => {
  test.each([
    [10, 6, [100, 60]],
    [0, 0, [2, 2]],
    [100, 1, [100, 2]],
  ])('%s and %s → %s', (without, withProxy, widths) => {
    expect(costBarWidths(without, withProxy)).toEqual(widths);
  });
});
