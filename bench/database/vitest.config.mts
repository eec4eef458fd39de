import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import webConfig from '../../web/vite.config.ts';

const web = fileURLToPath(new URL('../../web', import.meta.url));

// The interface's build values, so that modules reading them (the portal's address) load.
export default defineConfig({
  define: webConfig.define,
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['*.measure.ts'],
    environment: 'jsdom',
    setupFiles: [`${web}/src/test/setup.ts`],
  },
});
