// What the provider pages load: the portal's allowed models in full and its provider keys, side by
// side. The first load may use the 30-second cache; the refresh button and every change of the
// model store's `lastFetched` after the first render load again with the cache emptied.
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  fetchAllowedModelsRich,
  invalidateAllowedModelsRich,
  listRemoteProviderKeys,
  type RemoteProviderKey,
  type RichAllowedModels,
} from '../lib/providers/providersApi';
import { useModelStore } from '../stores/modelStore';

export interface ProviderData {
  // True until the first load has ended.
  loading: boolean;
  rich: RichAllowedModels | null;
  // The portal's keys by provider (none when the list could not be read).
  keys: ReadonlyMap<string, RemoteProviderKey>;
  // The portal's keys in its order.
  keyList: readonly RemoteProviderKey[];
  refresh(): void;
}

export function useProviderData(): ProviderData {
  const lastFetched = useModelStore((s) => s.lastFetched);
  const [loading, setLoading] = useState(true);
  const [rich, setRich] = useState<RichAllowedModels | null>(null);
  const [keyList, setKeyList] = useState<readonly RemoteProviderKey[]>([]);
  const latest = useRef(0);

  const load = useCallback(async (force: boolean) => {
    const run = ++latest.current;
    if (force) invalidateAllowedModelsRich();
    const [models, keys] = await Promise.all([fetchAllowedModelsRich(force), listRemoteProviderKeys()]);
    // An older load that ends late changes nothing.
    if (run !== latest.current) return;
    setRich(models);
    setKeyList(keys ?? []);
    setLoading(false);
  }, []);

  const firstFetched = useRef(lastFetched);
  useEffect(() => {
    if (lastFetched === firstFetched.current && latest.current > 0) return;
    void load(latest.current > 0);
  }, [lastFetched, load]);

  const keys = new Map(keyList.map((k) => [k.provider, k]));
  return { loading, rich, keys, keyList, refresh: () => void load(true) };
}

// A time from the portal in the interface language's local date and time; null when there is
// none or it cannot be read.
export function localDateTime(iso: string | null | undefined, language: string): string | null {
  if (!iso) return null;
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return null;
  return at.toLocaleString(language === 'nb' ? 'nb-NO' : 'en-GB', {
    dateStyle: 'short',
    timeStyle: 'short',
  });
}

export function localDate(iso: string | null | undefined, language: string): string | null {
  if (!iso) return null;
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return null;
  return at.toLocaleDateString(language === 'nb' ? 'nb-NO' : 'en-GB');
}
