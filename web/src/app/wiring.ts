// Connects the services to the hand-over points the start-up chain, the layout and the pages call.
// Runs once per page, before the first render (and so before anything opens the database).
import { wireSeeds } from './wireSeeds';
import { wireSync } from './wireSync';
import { wireUpdates } from './wireUpdates';

export function wireServices(): void {
  wireSeeds();
  wireSync();
  wireUpdates();
}
