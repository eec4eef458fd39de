import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The end-to-end suite drives real windows: one application at a time, in file order, with bounds
// wide enough for a cold start of the web view under a software renderer. Run it through
// scripts/e2e, which provides the display and the session bus.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['harness/**/*.test.ts', 'specs/**/*.test.ts'],
    setupFiles: ['harness/setup.ts'],
    fileParallelism: false,
    maxWorkers: 1,
    sequence: { concurrent: false, shuffle: false },
    testTimeout: 60_000,
    hookTimeout: 60_000,
    teardownTimeout: 30_000,
  },
});
