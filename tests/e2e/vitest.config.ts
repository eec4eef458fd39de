import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The end-to-end suite drives real windows: one application at a time within a run, in file
// order, with bounds wide enough for a cold start of the web view under a software renderer on a
// machine loaded three times over its cores. Run it through scripts/e2e, which gives each file a
// display, a session bus and a network namespace of its own.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['harness/**/*.test.ts', 'specs/**/*.test.ts'],
    setupFiles: ['harness/setup.ts'],
    fileParallelism: false,
    maxWorkers: 1,
    sequence: { concurrent: false, shuffle: false },
    testTimeout: 180_000,
    hookTimeout: 180_000,
    teardownTimeout: 30_000,
  },
});
