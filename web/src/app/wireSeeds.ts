// Hands the database the content it is seeded with as it opens: the help centre's articles and
// questions, then the lab's test definitions. The lab's rows are a module of their own, off the
// first screen's evaluation: it loads while the database opens.
import { seedHelpContent } from '../lib/help/helpSeed';
import { setContentSeeders, type ContentSeeder } from '../lib/persistence/db';

export const CONTENT_SEEDERS: readonly ContentSeeder[] = [
  { load: async () => seedHelpContent },
  { load: async () => (await import('../lib/lab/seed')).seedLabTestDefinitions },
];

export function wireSeeds(): void {
  setContentSeeders(CONTENT_SEEDERS);
}
