// Hand-over point for the provider-key actions of the settings store. The store changes its
// in-memory `providerKeys` list itself; what must follow each change (the credential-store entry of
// the provider, the portal's copy of the key) and the merge with the portal's list are the
// provider-key service's, which registers them with `setProviderKeyEffects`. Until then the
// changes stay in memory and a sync with the portal reads nothing.

export interface ProviderKey {
  provider: string;
  // Empty when the key is known only from the portal.
  key: string;
  active: boolean;
  keyPrefix?: string;
  lastTestedAt?: string | null;
  lastTestStatus?: string | null;
  syncedFromRemote?: boolean;
}

export interface ProviderKeyEffects {
  // Each runs after the store's list has changed; none is awaited by the store.
  added(provider: string, key: string): Promise<void>;
  removed(provider: string): Promise<void>;
  updated(provider: string, key: string, active: boolean): Promise<void>;
  toggled(entry: ProviderKey): Promise<void>;
  // The list merged with the portal's, or null when the portal's list could not be read.
  syncFromPortal(local: readonly ProviderKey[]): Promise<ProviderKey[] | null>;
}

const notWired: ProviderKeyEffects = {
  added: async () => {},
  removed: async () => {},
  updated: async () => {},
  toggled: async () => {},
  syncFromPortal: async () => null,
};

let current: ProviderKeyEffects = notWired;

export function setProviderKeyEffects(effects: ProviderKeyEffects | null): void {
  current = effects ?? notWired;
}

export function providerKeyEffects(): ProviderKeyEffects {
  return current;
}
