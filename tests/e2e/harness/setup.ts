// Runs before every end-to-end file: after the file's own hooks have closed its stand-ins, the
// run fails when any request met a stand-in without an answer (see routeGuard.ts).
import { afterAll } from 'vitest';
import { assertNoUnexpectedMisses } from './routeGuard';

afterAll(() => {
  assertNoUnexpectedMisses();
});
