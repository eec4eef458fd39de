// Hand-over point for seeding the lab's test definitions, run after the help content when the
// database is opened. The lab registers its `seedLabTestDefinitions` with
// `setLabDefinitionsSeeder`.
import type { Seeder } from './helpContentSeed';

const nothingToSeed: Seeder = async () => {};

let current: Seeder = nothingToSeed;

export function setLabDefinitionsSeeder(seeder: Seeder | null): void {
  current = seeder ?? nothingToSeed;
}

export function seedLabTestDefinitions(): Promise<void> {
  return current();
}
