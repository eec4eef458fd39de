// Registers the knowledge store with the hand-over points that use it: the pinned context the chat
// sends, the window's load once the user is connected, and the reset at sign-out.
import { setPinnedContentSource } from '../lib/seams/knowledge';
import { setLogoutResets } from '../lib/seams/logoutResets';
import { setWindowData } from '../lib/seams/windowData';
import { useKnowledgeStore } from '../stores/knowledgeStore';

const knowledge = () => useKnowledgeStore.getState();

export function wireKnowledge(): void {
  setPinnedContentSource(() => knowledge().getPinnedContent());
  setWindowData({ loadKnowledgeDocuments: () => knowledge().loadDocuments() });
  setLogoutResets({ resetKnowledgeStore: () => knowledge().resetForLogout() });
}
