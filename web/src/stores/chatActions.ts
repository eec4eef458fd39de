// The chat store's actions that the menu bar and the application root call: the open conversation
// with its messages (for the export), a new empty conversation, and a conversation opened from
// quick chat.
import type { Conversation, Message } from '../lib/chatTypes';
import { useChatStore } from './chatStore';

export interface OpenConversation {
  conversation: Conversation;
  // The store's messages of that conversation.
  messages: Message[];
}

const chat = () => useChatStore.getState();

// The active conversation when it is in the list, else null.
export function activeConversation(): OpenConversation | null {
  const { activeConversationId, conversations, messages } = chat();
  const conversation = conversations.find((c) => c.id === activeConversationId);
  if (!conversation) return null;
  return { conversation, messages: messages.filter((m) => m.convId === conversation.id) };
}

// Adds the conversation with `nowMs` as creation and update time, makes it the active one without
// loading messages and empties the message list.
export function newConversation(id: string, title: string, nowMs: number): void {
  const now = new Date(nowMs).toISOString();
  chat().addConversation({ id, title, createdAt: now, updatedAt: now });
  chat().setActiveConversation(id, { skipLoad: true });
}

// Opens the conversation and resolves once its stored messages are shown.
export async function openConversation(id: string): Promise<void> {
  if (chat().activeConversationId !== id) chat().setActiveConversation(id, { skipLoad: true });
  await chat().loadMessagesForConversation(id);
}
