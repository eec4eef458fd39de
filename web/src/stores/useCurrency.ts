// The currency formatter for the window's current currency, language and rates.
import { useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { currencyFormat, type CurrencyFormat } from '../lib/format/currency';
import { useSettingsStore } from './settingsStore';

export function useCurrency(): CurrencyFormat {
  const { currency, language, usdRates } = useSettingsStore(
    useShallow((s) => ({ currency: s.currency, language: s.language, usdRates: s.usdRates })),
  );
  return useMemo(() => currencyFormat(currency, language, usdRates), [currency, language, usdRates]);
}
