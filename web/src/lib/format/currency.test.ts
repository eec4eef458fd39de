import { expect, test } from 'vitest';
import { currencyFormat } from './currency';

const BUILT_IN = { NOK: 9.25, SEK: 9.7, DKK: 6.55, EUR: 0.88 };

interface Row {
  currency: string;
  language: string;
  rates: Record<string, number>;
  usd: number;
  text: string;
  isNok: boolean;
}

test.each<Row>([
  { currency: 'nok', language: 'en', rates: BUILT_IN, usd: 2.5, text: '23.1250 NOK', isNok: true },
  { currency: 'nok', language: 'en', rates: BUILT_IN, usd: 0.001, text: '0.009250 NOK', isNok: true },
  { currency: 'auto', language: 'nb', rates: BUILT_IN, usd: 1, text: '9.2500 NOK', isNok: true },
  { currency: 'auto', language: 'en', rates: BUILT_IN, usd: 0.012345, text: '0.012345 USD', isNok: false },
  { currency: 'eur', language: 'en', rates: BUILT_IN, usd: 10, text: '8.8000 EUR', isNok: false },
  { currency: 'dkk', language: 'nb', rates: BUILT_IN, usd: -2, text: '-13.1000 DKK', isNok: false },
  { currency: 'sek', language: 'en', rates: { NOK: 9.25 }, usd: 2, text: '2.0000 USD', isNok: false },
  { currency: 'sek', language: 'en', rates: { SEK: 0 }, usd: 2, text: '2.0000 USD', isNok: false },
  { currency: 'nok', language: 'en', rates: { NOK: -1 }, usd: 0.5, text: '0.500000 USD', isNok: true },
])('$usd USD as $currency ($language) → $text', ({ currency, language, rates, usd, text, isNok }) => {
  const format = currencyFormat(currency, language, rates);
  expect(format.formatCostPrecise(usd)).toBe(text);
  expect(format.code).toBe(text.split(' ')[1]);
  expect(format.symbol).toBe(format.code);
  expect(format.isNok).toBe(isNok);
});
