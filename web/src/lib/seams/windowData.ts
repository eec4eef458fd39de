// Hand-over point for what a window loads once the user is connected: the chat store's
// conversations, the portal's conversation changes and the knowledge documents, and the chat
// store's open conversation. Each owner registers its part with `setWindowData`; until then each
// does nothing.

export interface WindowData {
  // The chat store's `loadFromDb`.
  loadConversations(): Promise<void>;
  // The conversation sync's `pullDelta`: true when the portal had changes.
  pullConversationChanges(): Promise<boolean>;
  // The knowledge store's `loadDocuments`.
  loadKnowledgeDocuments(): Promise<void>;
  // The chat store's `setActiveConversation` with its messages loaded.
  openConversation(id: string): Promise<void>;
}

const notWired: WindowData = {
  loadConversations: async () => {},
  pullConversationChanges: async () => false,
  loadKnowledgeDocuments: async () => {},
  openConversation: async () => {},
};

let current: WindowData = notWired;

// Each owner registers only its own members; the others stay as they are. Null resets all.
export function setWindowData(data: Partial<WindowData> | null): void {
  current = data ? { ...current, ...data } : notWired;
}

export function windowData(): WindowData {
  return current;
}
