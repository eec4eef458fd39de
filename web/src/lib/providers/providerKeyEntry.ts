// A provider key as the window holds it, and its credential-store form. Only two providers have
// an entry; every other provider's key lives in memory and on the portal.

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

// What the window shows of a key it holds: its first 8 characters and an ellipsis.
export function keyPrefixOf(key: string): string {
  return `${key.slice(0, 8)}…`;
}

// In the order the keys are loaded at start-up.
export const PROVIDER_KEYCHAIN_NAMES = [
  { provider: 'anthropic', name: 'PROVIDER_API_KEY_ANTHROPIC' },
  { provider: 'openai', name: 'PROVIDER_API_KEY_OPENAI' },
] as const;

export function providerKeychainName(provider: string): string | null {
  return PROVIDER_KEYCHAIN_NAMES.find((entry) => entry.provider === provider)?.name ?? null;
}

export interface ProviderKeyEntry {
  key: string;
  active: boolean;
}

// The compact JSON {"k": key, "a": active}; an empty key is the empty text (the entry is deleted).
export function encodeProviderKeyEntry(key: string, active: boolean): string {
  return key === '' ? '' : JSON.stringify({ k: key, a: active });
}

// An empty value is no key; a JSON object gives its members; anything else is a bare key stored by
// an older version, active.
export function decodeProviderKeyEntry(value: string): ProviderKeyEntry {
  if (value === '') return { key: '', active: true };
  if (value.startsWith('{')) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(value);
    } catch {
      return { key: value, active: true };
    }
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) {
      const record = parsed as Record<string, unknown>;
      return {
        key: typeof record.k === 'string' ? record.k : '',
        active: typeof record.a === 'boolean' ? record.a : true,
      };
    }
  }
  return { key: value, active: true };
}
