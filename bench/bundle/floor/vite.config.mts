// Builds the framework floor page with the interface's own build settings (plugins, target, build
// values), served under /floor/ beside the built interface by bench/bundle/evaluate.
import { fileURLToPath } from 'node:url';
import { mergeConfig } from 'vite';
import webConfig from '../../../web/vite.config.ts';

const here = fileURLToPath(new URL('.', import.meta.url));

export default mergeConfig(webConfig, {
  root: here,
  base: '/floor/',
  build: {
    outDir: process.env.TVQ_BENCH_FLOOR_OUT ?? fileURLToPath(new URL('../../results/bundle-floor', import.meta.url)),
  },
});
