// Hand-over point for the portal's exchange rates. Until billing is wired in, the built-in rates
// stay; billing registers its `fetchExchangeRates` with `setExchangeRatesFetcher`.

export type ExchangeRatesFetcher = () => Promise<void>;

const builtInRates: ExchangeRatesFetcher = async () => {};

let current: ExchangeRatesFetcher = builtInRates;

export function setExchangeRatesFetcher(fetcher: ExchangeRatesFetcher | null): void {
  current = fetcher ?? builtInRates;
}

export function fetchExchangeRates(): Promise<void> {
  return current();
}
