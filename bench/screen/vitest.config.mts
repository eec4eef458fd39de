import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The signed-in profile of `bench/run --screen --signed-in`, and the stand-ins the measured runs
// talk to: one run, nothing asserted about time. Started by bench/run inside a session of its own
// (display, session bus, keyring) in the network namespace of the whole benchmark.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  test: {
    environment: 'node',
    include: ['*.prepare.ts'],
    setupFiles: ['../../tests/e2e/harness/setup.ts'],
    fileParallelism: false,
    maxWorkers: 1,
    // The stand-ins stay up until bench/run's rounds are done.
    testTimeout: 4 * 3600_000,
    hookTimeout: 120_000,
    teardownTimeout: 30_000,
  },
});
