// Registers the knowledge store with the hand-over points that use it: the window's load once the
// user is connected, and the reset at sign-out.
import { setLogoutResets } from '../lib/seams/logoutResets';
import { setWindowData } from '../lib/seams/windowData';
import { useKnowledgeStore } from '../stores/knowledgeStore';

const knowledge = () => useKnowledgeStore.getState();

export function wireKnowledge(): void {
  setWindowData({ loadKnowledgeDocuments: () => knowledge().loadDocuments() });
  setLogoutResets({ resetKnowledgeStore: () => knowledge().resetForLogout() });
}
