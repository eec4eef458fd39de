import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The measuring run of bench/large/run: one signed-in window, the figures printed, nothing asserted
// about time. Started through bench/large/run, which provides the display and the session bus.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['*.measure.ts'],
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 900_000,
    hookTimeout: 120_000,
    teardownTimeout: 30_000,
  },
});
