// Connects the services to the hand-over points the start-up chain, the layout and the pages call.
// Runs once per page, before the first render.
import { wireAccount } from './wireAccount';
import { wireChat } from './wireChat';
import { wireModels } from './wireModels';
import { wireSession } from './wireSession';

export function wireServices(): void {
  wireAccount();
  wireSession();
  wireModels();
  wireChat();
}
