// Build values injected by the interface build (see vite.config.ts).
declare const __TVQ_BUILD__: {
  readonly productName: string;
  readonly version: string;
  readonly identifier: string;
  readonly siteHost: string;
  readonly proxyHost: string;
  readonly siteOrigin: string;
  readonly proxyOrigin: string;
  readonly providerHosts: readonly string[];
  readonly fontStyleOrigin: string;
  readonly fontFileOrigin: string;
  // The compliance export's identifier scheme and the ESRS taxonomy's host.
  readonly customerRegisterUri: string;
  readonly taxonomyHost: string;
  readonly devBuild: boolean;
};
