import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Each test file starts its own stand-ins on free ports, so files may run in parallel. The
// development certificates are made once, before any file runs.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['tests/**/*.test.ts'],
    globalSetup: ['tests/globalSetup.ts'],
    // Liveness bounds only, wide enough for a machine loaded three times over its cores.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
