// Connects the services to the hand-over points the start-up chain, the layout and the pages call.
// Runs once per page, before the first render.
import { wireSync } from './wireSync';
import { wireUpdates } from './wireUpdates';

export function wireServices(): void {
  wireSync();
  wireUpdates();
}
