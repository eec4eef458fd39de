import { expect, test } from 'vitest';
import { purchaseAmount, purchaseWarning } from './purchaseAmount';

test.each([
  { custom: '', amount: 10, warning: null },
  { custom: '7,5', amount: 7.5, warning: null },
  { custom: ' 25 ', amount: 25, warning: null },
  { custom: 'abc', amount: null, warning: null },
  { custom: '1,2,3', amount: null, warning: null },
  { custom: '5e3', amount: null, warning: null },
  { custom: '0', amount: 0, warning: { key: 'buyCredits.nonPositiveWarn' } },
  { custom: '-20000', amount: -20000, warning: { key: 'buyCredits.nonPositiveWarn' } },
  { custom: '20000', amount: 20000, warning: { key: 'buyCredits.maxWarn', amount: '10000.0000 USD' } },
  { custom: '10000', amount: 10000, warning: null },
  { custom: '3', amount: 3, warning: { key: 'buyCredits.minWarn', amount: '5.0000 USD' } },
  { custom: '0.5', amount: 0.5, warning: { key: 'buyCredits.minWarn', amount: '5.0000 USD' } },
])('custom text "$custom" over the preset 10 with a minimum of 5', ({ custom, amount, warning }) => {
  const read = purchaseAmount(10, custom);
  expect(read).toBe(amount);
  expect(purchaseWarning(read, 5)).toEqual(warning);
});
