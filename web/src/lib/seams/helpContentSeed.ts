// Hand-over point for seeding the help tables, run as the last steps of opening the database.
// The help centre registers its `seedHelpContent` with `setHelpContentSeeder`.

export type Seeder = () => Promise<void>;

const nothingToSeed: Seeder = async () => {};

let current: Seeder = nothingToSeed;

export function setHelpContentSeeder(seeder: Seeder | null): void {
  current = seeder ?? nothingToSeed;
}

export function seedHelpContent(): Promise<void> {
  return current();
}
