import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { SavingsFormulaCard } from './SavingsFormulaCard';

afterEach(cleanup);

test.each([
  { currency: 'usd' as const, figures: ['1.0000 USD', '0.520000 USD', '0.800000 USD', '0.480000 USD', '0.320000 USD', '0.480000 USD'] },
  { currency: 'nok' as const, figures: ['9.2500 NOK', '4.8100 NOK', '7.4000 NOK', '4.4400 NOK', '2.9600 NOK', '4.4400 NOK'] },
])('the worked example in $currency, whatever the user has spent', ({ currency, figures }) => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, currency, creditBalance: 123 });
  render(<SavingsFormulaCard />);
  expect(screen.getAllByRole('definition').map((d) => d.textContent)).toEqual(figures);
  expect(screen.getByRole('heading').textContent).toBe('How your savings are calculated');
});
