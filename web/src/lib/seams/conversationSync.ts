// Hand-over point for the conversation sync with the portal. The persistence operations load the
// sync through `loadConversationSync` after each local write and never wait for it; the sync
// module registers its loader with `setConversationSyncLoader` (a dynamic import keeps the two
// modules from loading each other). Until then every sync call does nothing.
import type { Conversation, Message } from '../chatTypes';

export interface ConversationSync {
  syncCreateConversation(conversation: Conversation): Promise<void>;
  syncConversationTitle(id: string, title: string, autoTitled: boolean): Promise<void>;
  syncDeleteConversation(id: string): Promise<void>;
  syncMessage(message: Message): Promise<void>;
}

const idle: ConversationSync = {
  syncCreateConversation: async () => {},
  syncConversationTitle: async () => {},
  syncDeleteConversation: async () => {},
  syncMessage: async () => {},
};

export type ConversationSyncLoader = () => Promise<ConversationSync>;

let loader: ConversationSyncLoader = async () => idle;

export function setConversationSyncLoader(next: ConversationSyncLoader | null): void {
  loader = next ?? (async () => idle);
}

export function loadConversationSync(): Promise<ConversationSync> {
  return loader();
}
