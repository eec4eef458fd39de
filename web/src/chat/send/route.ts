// Where one message goes and with which key: through the maker's proxy with the proxy key, or
// straight to the provider with the user's own key for it.
import { detectProvider, getProviderBaseURL, isProxyUrl } from '../../lib/providers/providers';
import { DEFAULT_TARVO_ENDPOINT } from '../../lib/portalAddress';
import type { ProviderKey, SettingsState } from '../../stores/settingsStore';

export type RouteSettings = Pick<
  SettingsState,
  'apiMode' | 'useProxy' | 'tarvoApiKey' | 'tarvoEndpoint' | 'providerKeys'
>;

export interface SendRoute {
  isProxyMode: boolean;
  key: string;
  // Without the "/v1/chat/completions" path; empty when no provider was recognised.
  base: string;
}

export type RouteChoice =
  | { route: SendRoute }
  | { missing: 'chat.noTarvoKey' | 'chat.noApiKey' };

export function isProxyMode(settings: Pick<SettingsState, 'apiMode' | 'useProxy'>): boolean {
  return settings.apiMode === 'tarvo-credits' || settings.useProxy;
}

// Among the active keys that hold a key: the first of the model's provider, else the first.
export function chooseProviderKey(
  keys: readonly ProviderKey[],
  modelProvider: string | undefined,
): ProviderKey | undefined {
  const usable = keys.filter((k) => k.active && k.key !== '');
  return usable.find((k) => k.provider === modelProvider) ?? usable[0];
}

// The proxy key and the user's access token go to the maker's proxy only: a configured address
// whose parsed host is not the build's proxy host gives way to the built-in proxy address.
export function proxyBaseUrl(tarvoEndpoint: string): string {
  if (isProxyUrl(tarvoEndpoint)) return tarvoEndpoint;
  if (tarvoEndpoint !== '') {
    console.warn(
      '[InputBar] the configured proxy address is not the proxy; using the built-in one',
    );
  }
  return DEFAULT_TARVO_ENDPOINT;
}

export async function chooseRoute(
  settings: RouteSettings,
  modelProvider: string | undefined,
): Promise<RouteChoice> {
  if (isProxyMode(settings)) {
    if (settings.tarvoApiKey === '') return { missing: 'chat.noTarvoKey' };
    return {
      route: {
        isProxyMode: true,
        key: settings.tarvoApiKey,
        base: proxyBaseUrl(settings.tarvoEndpoint),
      },
    };
  }
  const key = chooseProviderKey(settings.providerKeys, modelProvider)?.key ?? '';
  if (key === '') return { missing: 'chat.noApiKey' };
  const provider = await detectProvider(key);
  const base = provider === null ? null : await getProviderBaseURL(provider);
  return { route: { isProxyMode: false, key, base: base ?? '' } };
}
