import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

const web = fileURLToPath(new URL('../../web', import.meta.url));

export default defineConfig({
  define: { __TVQ_BUILD__: '{}' },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['*.measure.ts'],
    environment: 'jsdom',
    setupFiles: [`${web}/src/test/setup.ts`],
  },
});
