// Hands the database the content it is seeded with as it opens: the help centre's articles and
// questions, then the lab's test definitions. Both seeders are modules of their own, off the first
// screen's evaluation: they load while the database opens.
import { setContentSeeders, type ContentSeeder } from '../lib/persistence/db';

export const CONTENT_SEEDERS: readonly ContentSeeder[] = [
  { load: async () => (await import('../lib/help/helpSeed')).seedHelpContent },
  { load: async () => (await import('../lib/lab/seed')).seedLabTestDefinitions },
];

export function wireSeeds(): void {
  setContentSeeders(CONTENT_SEEDERS);
}
