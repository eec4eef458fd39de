// Connects the services to the hand-over points the start-up chain, the layout and the pages call.
// Runs once per page, before the first render.
import { wireAccount } from './wireAccount';
import { wireChat } from './wireChat';
import { wireKnowledge } from './wireKnowledge';
import { wireModels } from './wireModels';
import { wireSession } from './wireSession';
import { wireSync } from './wireSync';

export function wireServices(): void {
  wireAccount();
  wireSession();
  wireModels();
  wireChat();
  wireSync();
  wireKnowledge();
}
