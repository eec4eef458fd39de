// Registers the chat store with the hand-over points that start-up and the menu bar call: the
// window's loads once the user is connected, the conversation opened from quick chat, and the
// menu's new conversation and export source.
import { setChatMenu } from '../lib/seams/chatMenu';
import { setWindowData } from '../lib/seams/windowData';
import { useChatStore } from '../stores/chatStore';

const chat = () => useChatStore.getState();

export function wireChat(): void {
  setWindowData({
    loadConversations: () => chat().loadFromDb(),
    // Opens the conversation and resolves once its stored messages are shown.
    openConversation: async (id) => {
      if (chat().activeConversationId !== id) chat().setActiveConversation(id, { skipLoad: true });
      await chat().loadMessagesForConversation(id);
    },
  });

  setChatMenu({
    activeConversation: () => {
      const { activeConversationId, conversations, messages } = chat();
      const conversation = conversations.find((c) => c.id === activeConversationId);
      if (!conversation) return null;
      return { conversation, messages: messages.filter((m) => m.convId === conversation.id) };
    },
    newConversation: (id, title, nowMs) => {
      const now = new Date(nowMs).toISOString();
      chat().addConversation({ id, title, createdAt: now, updatedAt: now });
      chat().setActiveConversation(id, { skipLoad: true });
    },
  });
}
