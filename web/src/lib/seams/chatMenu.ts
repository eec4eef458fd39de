// Hand-over point for what the menu bar needs from the chat store: the open conversation with its
// messages (for the export) and a new empty conversation. Until the chat store is wired in, there
// is no open conversation and a new one is not kept; the chat store registers itself with
// `setChatMenu`.
import type { Conversation, Message } from '../chatTypes';

export interface OpenConversation {
  conversation: Conversation;
  // The store's messages of that conversation.
  messages: Message[];
}

export interface ChatMenu {
  activeConversation(): OpenConversation | null;
  // Adds the conversation with `nowMs` as creation and update time, makes it the active one
  // without loading messages and empties the message list.
  newConversation(id: string, title: string, nowMs: number): void;
}

const notWired: ChatMenu = {
  activeConversation: () => null,
  newConversation: () => {},
};

let current: ChatMenu = notWired;

export function setChatMenu(menu: Partial<ChatMenu> | null): void {
  current = menu ? { ...notWired, ...menu } : notWired;
}

export function chatMenu(): ChatMenu {
  return current;
}
