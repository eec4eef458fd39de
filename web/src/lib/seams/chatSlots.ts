// Hand-over point for the parts of the chat page and the quick-chat window that other areas own:
// the conversation list on the left of the chat page, the balance chip and the model picker of its
// header bars, the prompt shortcut menu of quick chat and the panels under an answer. Each slot
// renders nothing until its owner registers a component with `setChatSlot`. Register before the
// page first renders: a slot is read when the page renders.
import type { ComponentType } from 'react';
import type { Message } from '../chatTypes';

type NoProps = Record<string, never>;

export interface ChatSlotProps {
  // The conversation list, new-conversation button and account totals; it sets its own width.
  ChatSidebar: NoProps;
  // The balance chip of the chat page's first header bar.
  BalanceChip: NoProps;
  // The model drop-down of the chat page's second header bar.
  ModelPicker: NoProps;
  // The nine instruction prefixes; `compact` is quick chat's small button. `onSelect` gets the
  // prefix that goes in front of the question.
  PromptShortcutMenu: { onSelect: (prefix: string) => void; compact?: boolean };
  // The recall, compression, cost, mode, model and trust panels under one answer.
  MessageDetails: { message: Message };
}

export type ChatSlotName = keyof ChatSlotProps;

export const CHAT_SLOT_NAMES = [
  'ChatSidebar',
  'BalanceChip',
  'ModelPicker',
  'PromptShortcutMenu',
  'MessageDetails',
] as const satisfies readonly ChatSlotName[];

type Slots = { [K in ChatSlotName]?: ComponentType<ChatSlotProps[K]> };

const Nothing: ComponentType<object> = () => null;

const slots: Slots = {};

// Null puts the empty slot back.
export function setChatSlot<K extends ChatSlotName>(
  name: K,
  component: ComponentType<ChatSlotProps[K]> | null,
): void {
  if (component) (slots as Record<K, ComponentType<ChatSlotProps[K]>>)[name] = component;
  else delete slots[name];
}

export function chatSlot<K extends ChatSlotName>(name: K): ComponentType<ChatSlotProps[K]> {
  return (slots[name] ?? Nothing) as ComponentType<ChatSlotProps[K]>;
}
