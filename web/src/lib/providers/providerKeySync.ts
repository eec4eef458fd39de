// What follows each change of the window's provider keys: the provider's credential-store entry
// (only the two providers that have one) and the portal's copy; and the merge of the window's keys
// with the portal's list. None of this reports a portal failure: a failed mirror write leaves the
// window and the portal different until the next merge. Nothing here logs a key.
import { persistSecret } from '../auth/persistSecret';
import {
  encodeProviderKeyEntry,
  keyPrefixOf,
  providerKeychainName,
  type ProviderKey,
} from './providerKeyEntry';
import {
  addRemoteProviderKey,
  deleteRemoteProviderKey,
  listRemoteProviderKeys,
  updateRemoteProviderKey,
} from './providerKeysApi';

async function persistEntry(provider: string, key: string, active: boolean): Promise<void> {
  const name = providerKeychainName(provider);
  if (name !== null) await persistSecret(name, encodeProviderKeyEntry(key, active));
}

export async function mirrorAddedKey(provider: string, key: string): Promise<void> {
  await Promise.all([
    persistEntry(provider, key, true),
    (async () => {
      const added = await addRemoteProviderKey(provider, key);
      if (added === null) await updateRemoteProviderKey(provider, { key, active: true });
    })(),
  ]);
}

export async function mirrorRemovedKey(provider: string): Promise<void> {
  await Promise.all([persistEntry(provider, '', true), deleteRemoteProviderKey(provider)]);
}

export async function mirrorUpdatedKey(provider: string, key: string, active: boolean): Promise<void> {
  await Promise.all([persistEntry(provider, key, active), updateRemoteProviderKey(provider, { key })]);
}

export async function mirrorToggledKey(entry: ProviderKey): Promise<void> {
  await Promise.all([
    entry.key !== '' ? persistEntry(entry.provider, entry.key, entry.active) : Promise.resolve(),
    updateRemoteProviderKey(entry.provider, { active: entry.active }),
  ]);
}

// The window's keys merged with the portal's, or null when the portal's list could not be read.
// First one entry per portal key, in the portal's order, with the window's key text when it has
// one; then every window key the portal lacks, uploaded one after the other. A window entry
// without a key that the portal lacks is dropped.
export async function mergeWithPortal(local: readonly ProviderKey[]): Promise<ProviderKey[] | null> {
  const remote = await listRemoteProviderKeys();
  if (remote === null) return null;
  const merged: ProviderKey[] = remote.map((r) => ({
    provider: r.provider,
    key: local.find((k) => k.provider === r.provider)?.key ?? '',
    active: r.active,
    keyPrefix: r.keyPrefix,
    lastTestedAt: r.lastTestedAt,
    lastTestStatus: r.lastTestStatus,
    syncedFromRemote: true,
  }));
  const known = new Set(remote.map((r) => r.provider));
  for (const entry of local) {
    if (known.has(entry.provider) || entry.key === '') continue;
    known.add(entry.provider);
    const uploaded = await addRemoteProviderKey(entry.provider, entry.key);
    merged.push({
      provider: entry.provider,
      key: entry.key,
      active: entry.active,
      keyPrefix: uploaded?.keyPrefix || keyPrefixOf(entry.key),
      lastTestedAt: uploaded?.lastTestedAt ?? null,
      lastTestStatus: uploaded?.lastTestStatus ?? null,
      syncedFromRemote: uploaded !== null,
    });
  }
  return merged;
}
