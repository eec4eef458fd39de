// The display currency and the formatter of USD amounts in it.
import { axisNumberFormat } from './figureFormat';

export type CurrencySetting = 'auto' | 'usd' | 'nok' | 'sek' | 'dkk' | 'eur';
type Effective = Exclude<CurrencySetting, 'auto'>;

const CURRENCIES: Readonly<Record<Effective, { code: string; rateKey: string | null }>> = {
  usd: { code: 'USD', rateKey: null },
  eur: { code: 'EUR', rateKey: 'EUR' },
  nok: { code: 'NOK', rateKey: 'NOK' },
  sek: { code: 'SEK', rateKey: 'SEK' },
  dkk: { code: 'DKK', rateKey: 'DKK' },
};

export interface CurrencyFormat {
  formatCostPrecise: (usd: number) => string;
  symbol: string;
  code: string;
  isNok: boolean;
}

// An amount with 4 decimals, or 6 when its magnitude is below 1.
function fixedAmount(value: number): string {
  return value.toFixed(Math.abs(value) >= 1 ? 4 : 6);
}

// A USD amount as the buy-credits and refund dialogs write it, whatever the display currency.
export function formatUsdAmount(amount: number): string {
  return `${fixedAmount(amount)} USD`;
}

// A USD amount on an axis, in the currency formatter's notation (a decimal point, the code after
// the amount) with only the decimals the tick needs, at most eight. A no-break space holds the
// code on the amount's line: the chart breaks a tick's text at its spaces.
export function formatUsdTick(amount: number): string {
  const value = Number.isFinite(amount) ? axisNumberFormat('en-US', 8, false).format(amount) : '0';
  return `${value}\u00a0USD`;
}

export function effectiveCurrency(currency: string, language: string): Effective {
  if (Object.hasOwn(CURRENCIES, currency)) return currency as Effective;
  return language === 'nb' ? 'nok' : 'usd';
}

export function currencyFormat(
  currency: string,
  language: string,
  usdRates: Readonly<Record<string, number>>,
): CurrencyFormat {
  const effective = effectiveCurrency(currency, language);
  const { code, rateKey } = CURRENCIES[effective];
  const rate = rateKey === null ? 1 : usdRates[rateKey];
  const converts = rateKey === null || (typeof rate === 'number' && rate > 0);
  const shownCode = converts ? code : 'USD';
  const factor = converts && typeof rate === 'number' ? rate : 1;
  const formatCostPrecise = (usd: number) => {
    const value = usd * factor;
    return `${fixedAmount(value)} ${shownCode}`;
  };
  return { formatCostPrecise, symbol: shownCode, code: shownCode, isNok: effective === 'nok' };
}
