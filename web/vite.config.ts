import { readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { woff2FontsOnly } from './buildSteps/fontSources.ts';

// The build values come from the same file the host's header is generated from. The CMake build
// hands over its generated copy; a bare `vite` run falls back to the committed defaults.
interface BuildValues {
  productName: string;
  version: string;
  identifier: string;
  siteHost: string;
  proxyHost: string;
  siteOrigin: string;
  proxyOrigin: string;
  providerHosts: string[];
  fontStyleOrigin: string;
  fontFileOrigin: string;
  customerRegisterUri: string;
  taxonomyHost: string;
  devBuild: boolean;
}

function loadBuildValues(): BuildValues {
  const generated = process.env.TVQ_BUILD_VALUES_JSON;
  if (generated) return JSON.parse(readFileSync(generated, 'utf8')) as BuildValues;
  const conf = JSON.parse(
    readFileSync(fileURLToPath(new URL('../context/tvq.conf.json', import.meta.url)), 'utf8'),
  );
  const origin = (host: string, port: number) =>
    port === 443 || port === 0 ? `https://${host}` : `https://${host}:${port}`;
  return {
    productName: conf.product_name,
    version: conf.version,
    identifier: conf.identifier,
    siteHost: conf.maker.site_host,
    proxyHost: conf.maker.proxy_host,
    siteOrigin: origin(conf.maker.site_host, conf.maker.site_port),
    proxyOrigin: origin(conf.maker.proxy_host, conf.maker.proxy_port),
    // A development build: the stand-in model provider as well.
    providerHosts: conf.stand_in_provider?.host
      ? [...conf.provider_hosts, conf.stand_in_provider.host]
      : conf.provider_hosts,
    fontStyleOrigin: conf.fonts.style_origin,
    fontFileOrigin: conf.fonts.file_origin,
    customerRegisterUri: conf.compliance.customer_register_uri,
    taxonomyHost: conf.compliance.taxonomy_host,
    devBuild: true,
  };
}

const values = loadBuildValues();

// The PDF reports embed Liberation Sans (the metrics of Helvetica, with every character the reports
// print) from Debian's fonts-liberation2, which scripts/setup installs.
const REPORT_FONTS_DIR = process.env.TVQ_REPORT_FONTS_DIR ?? '/usr/share/fonts/truetype/liberation2';

// index.html names the font service through placeholders so the origins stay build values.
function buildValuesInHtml(): Plugin {
  return {
    name: 'tvq-build-values-html',
    transformIndexHtml: (html) =>
      html
        .replaceAll('%TVQ_FONT_STYLE_ORIGIN%', values.fontStyleOrigin)
        .replaceAll('%TVQ_FONT_FILE_ORIGIN%', values.fontFileOrigin)
        .replaceAll('%TVQ_PRODUCT_NAME%', values.productName),
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), buildValuesInHtml(), woff2FontsOnly()],
  // Each field on its own as well, so a read of one field is that value alone rather than a copy of
  // the whole object in every module that reads it.
  define: {
    __TVQ_BUILD__: JSON.stringify(values),
    ...Object.fromEntries(Object.entries(values).map(([field, value]) => [`__TVQ_BUILD__.${field}`, JSON.stringify(value)])),
  },
  resolve: { alias: { 'report-fonts': REPORT_FONTS_DIR } },
  server: { port: 1420, strictPort: true },
  build: {
    // The CMake build keeps the output in its own build directory.
    outDir: process.env.TVQ_WEB_OUT ?? 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // The page must never carry inline script: the policy allows hashed module files only.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'buildSteps/**/*.test.ts'],
    setupFiles: ['src/test/setup.ts'],
    // One test file per core. Vitest's default keeps a core for itself, which on two cores halves
    // the run while its own process mostly waits.
    maxWorkers: availableParallelism(),
    // Liveness bounds only, wide enough for a machine loaded three times over its cores, where a
    // test that takes half a second alone can take many (the default 5 s failed there).
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
