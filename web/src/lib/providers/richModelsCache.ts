// The last full allowed-models answer (prices, limits, capabilities) the provider pages read, kept
// for 30 seconds. Its own small module: the model and account changes that empty it happen on
// every screen, the provider pages' portal calls (providersApi) load with those pages.
const RICH_TTL_MS = 30_000;

let cached: { value: unknown; at: number } | null = null;

export function invalidateAllowedModelsRich(): void {
  cached = null;
}

export function freshAllowedModelsRich<T>(): T | null {
  return cached && Date.now() - cached.at < RICH_TTL_MS ? (cached.value as T) : null;
}

export function keepAllowedModelsRich(value: unknown): void {
  cached = { value, at: Date.now() };
}
