import { describe, expect, test } from 'vitest';
import { creditBar } from './creditBar';

describe('creditBar', () => {
  test.each([
    { balance: 25, widthPct: 100, tone: 'success' },
    { balance: 20, widthPct: 100, tone: 'success' },
    { balance: 10, widthPct: 50, tone: 'success' },
    { balance: 5, widthPct: 25, tone: 'success' },
    { balance: 4.99, widthPct: 24.95, tone: 'warning' },
    { balance: 3, widthPct: 15, tone: 'warning' },
    { balance: 1, widthPct: 5, tone: 'warning' },
    { balance: 0.99, widthPct: 4.95, tone: 'danger' },
    { balance: 0, widthPct: 0, tone: 'danger' },
    { balance: -2, widthPct: 0, tone: 'danger' },
    { balance: Number.NaN, widthPct: 0, tone: 'danger' },
  ])('$balance USD → $widthPct % $tone', ({ balance, widthPct, tone }) => {
    const bar = creditBar(balance);
    expect(bar.widthPct).toBeCloseTo(widthPct, 6);
    expect(bar.tone).toBe(tone);
  });
});
