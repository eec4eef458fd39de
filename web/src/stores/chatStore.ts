// The window's in-memory state of the chat: the conversation list, the open conversation and its
// messages, the model and budget level of the next send, the running total of saved tokens, the
// engine's memory points, the busy flag of a send and a prompt handed over by another page.
// Nothing here is persisted: the local database is the record. The store is filled from it and
// writes every new conversation and message back to it without waiting; a failed read or write is
// logged and the in-memory state stands. Each window holds its own copy.
import { create } from 'zustand';
import type { Conversation, Message } from '../lib/chatTypes';
import {
  deleteConversation as deleteStoredConversation,
  renameConversation as renameStoredConversation,
  saveConversation,
  saveMessage,
  setAutoTitle as setStoredAutoTitle,
} from '../lib/sync/conversationHistory';
import { loadConversationSync } from '../lib/sync/syncGate';
import { loadConversations } from '../lib/persistence/conversations';
import { loadMessages } from '../lib/persistence/messages';
import { loadTotalSavings } from '../lib/persistence/totals';

export type { Conversation, Message };

// One point of the engine's memory graph.
export interface MemoryPoint {
  // The number of the conversation's messages held in memory when the point was taken.
  turn: number;
  // Bytes, from the proxy's memory-usage header.
  memory: number;
  compressionRatio?: number;
}

// A prompt another page hands to the chat input.
export interface SeedPrompt {
  text: string;
  autoSend?: boolean;
}

export interface ChatState {
  // Newest first, as loaded.
  conversations: Conversation[];
  activeConversationId: string | null;
  // The open conversation's messages, oldest first.
  messages: Message[];
  selectedModelId: string;
  // Compression budget 1 to 5 sent with each message.
  budgetLevel: number;
  totalTokensSaved: number;
  memoryPoints: MemoryPoint[];
  // An answer is being produced.
  isLoading: boolean;
  pendingSeedPrompt: SeedPrompt | null;
}

export interface ChatActions {
  loadFromDb(): Promise<void>;
  loadMessagesForConversation(id: string): Promise<void>;
  setConversations(conversations: Conversation[]): void;
  setActiveConversation(id: string | null, options?: { skipLoad?: boolean }): void;
  addConversation(conversation: Conversation): void;
  deleteConversation(id: string): void;
  renameConversation(id: string, title: string): void;
  setAutoTitle(id: string, title: string): void;
  setMessages(messages: Message[]): void;
  addMessage(message: Message): void;
  updateMessageContent(id: string, text: string): void;
  updateMessage(id: string, fields: Partial<Message>): void;
  setSelectedModelId(modelId: string): void;
  setBudgetLevel(level: number): void;
  addTokensSaved(tokens?: number | null): void;
  addMemoryPoint(point: MemoryPoint): void;
  setLoading(loading: boolean): void;
  setPendingSeedPrompt(seed: SeedPrompt | null): void;
  resetForLogout(): void;
}

export type ChatStore = ChatState & ChatActions;

export const DEFAULT_MODEL_ID = 'gpt-4o-mini';

export function initialChatState(): ChatState {
  return {
    conversations: [],
    activeConversationId: null,
    messages: [],
    selectedModelId: DEFAULT_MODEL_ID,
    budgetLevel: 3,
    totalTokensSaved: 0,
    memoryPoints: [],
    isLoading: false,
    pendingSeedPrompt: null,
  };
}

// A whole line that starts (after blanks and tabs) with one of the engine's markers, with its line
// break. A marker later in a line is ordinary text.
const MARKER_LINE = /(?<![^\n])[ \t]*\[(?:CTX|FACTS|ROUTE|CACHE|MEMORY|RECALL)\][^\n]*(?:\n|$)/g;
const THREE_OR_MORE_BREAKS = /(?:\r?\n){3,}/g;

// The answer without the engine's marker lines.
export function stripQuarnTags(text: string): string {
  return text.replace(MARKER_LINE, '').replace(THREE_OR_MORE_BREAKS, '\n\n').trim();
}

function forDisplay(message: Message): Message {
  return message.role === 'assistant'
    ? { ...message, content: stripQuarnTags(message.content) }
    : message;
}

// What `updateMessageContent` appended to a message, piece by piece, since its content was last
// set otherwise. A string built by appending is copied only when it is read whole, so a reader of
// a streaming answer (its bubble) takes the pieces added since it last read, and the answer is
// never copied on a tick of the reveal. The script engine may copy a string built so even to
// compare it with itself, so the growth is found by the message record, never by comparing texts.
export interface ContentGrowth {
  // The message's content before the first piece, and its content now.
  readonly base: string;
  readonly content: string;
  // The pieces appended after the first `length` characters; null when no piece ends there.
  since(length: number): string | null;
}

class Growth implements ContentGrowth {
  content: string;
  // The message record that holds `content`.
  message: Message | null = null;
  private readonly pieces: string[] = [];
  // The length of the content after each piece.
  private readonly ends: number[] = [];

  constructor(readonly base: string) {
    this.content = base;
  }

  append(text: string): string {
    this.content += text;
    this.pieces.push(text);
    this.ends.push(this.content.length);
    return this.content;
  }

  since(length: number): string | null {
    if (length === this.content.length) return '';
    if (length === this.base.length) return this.pieces.join('');
    let low = 0;
    let high = this.ends.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      const end = this.ends[middle] ?? 0;
      if (end === length) return this.pieces.slice(middle + 1).join('');
      if (end < length) low = middle + 1;
      else high = middle - 1;
    }
    return null;
  }
}

// By message id; only messages of the open conversation that grew since they were last set.
const growths = new Map<string, Growth>();

// The growth of the message's content, when this record of the message is the one it produced.
export function contentGrowth(message: Message): ContentGrowth | undefined {
  const growth = growths.get(message.id);
  return growth?.message === message ? growth : undefined;
}

// Starts a database write without waiting for it; a rejection is logged and the in-memory change
// stays.
function writeInBackground(what: string, write: () => Promise<unknown>): void {
  void (async () => write())().catch((error: unknown) =>
    console.warn(`[chatStore] ${what} failed:`, error),
  );
}

export const useChatStore = create<ChatStore>()((set, get) => {
  // Replaces `messages` with the stored messages of `id`, unless the user has meanwhile opened
  // another conversation (or none): a late answer never shows one conversation's messages under
  // another.
  async function readMessages(id: string): Promise<void> {
    let stored: Message[];
    try {
      stored = await loadMessages(id);
    } catch (error) {
      console.warn('Failed to load messages:', error);
      return;
    }
    if (get().activeConversationId !== id) return;
    growths.clear();
    set({ messages: stored.map(forDisplay) });
  }

  function pullInBackground(id: string): void {
    void (async () => {
      const stored = await (await loadConversationSync()).pullMessages(id);
      if (stored && get().activeConversationId === id) await readMessages(id);
    })().catch((error: unknown) => console.warn('[chatStore] aiSync.pullMessages failed:', error));
  }

  function mapConversation(id: string, change: Partial<Conversation>): void {
    set((s) => ({
      conversations: s.conversations.map((c) => (c.id === id ? { ...c, ...change } : c)),
    }));
  }

  function mapMessage(id: string, change: (message: Message) => Message): void {
    const growth = growths.get(id);
    set((s) => ({ messages: s.messages.map((m) => (m.id === id ? change(m) : m)) }));
    // A change of other fields keeps the growth with the record that now holds its content.
    if (growth) growth.message = get().messages.find((m) => m.id === id) ?? null;
  }

  return {
    ...initialChatState(),

    loadFromDb: async () => {
      try {
        const conversations = await loadConversations();
        const totals = await loadTotalSavings();
        set({ conversations, totalTokensSaved: totals.totalTokensSaved });
      } catch (error) {
        console.warn('Failed to load from DB, using in-memory:', error);
      }
    },

    // Resolves once the stored messages are in; the portal pull goes on in the background.
    loadMessagesForConversation: async (id) => {
      await readMessages(id);
      pullInBackground(id);
    },

    setConversations: (conversations) => set({ conversations }),

    setActiveConversation: (id, options) => {
      if (id === null || options?.skipLoad === true) {
        growths.clear();
        set({ activeConversationId: id, messages: [] });
        return;
      }
      // Switching empties the list at once, so that a failed load cannot leave the previous
      // conversation's messages under this one (the next send would carry them to the model).
      if (get().activeConversationId !== id) {
        growths.clear();
        set({ activeConversationId: id, messages: [] });
      }
      void get().loadMessagesForConversation(id);
    },

    addConversation: (conversation) => {
      set((s) => ({ conversations: [conversation, ...s.conversations] }));
      writeInBackground('saveConversation', () => saveConversation(conversation));
    },

    deleteConversation: (id) => {
      set((s) =>
        s.activeConversationId === id
          ? {
              conversations: s.conversations.filter((c) => c.id !== id),
              activeConversationId: null,
              messages: [],
            }
          : { conversations: s.conversations.filter((c) => c.id !== id) },
      );
      writeInBackground('deleteConversation', async () => {
        await deleteStoredConversation(id);
        const totals = await loadTotalSavings();
        set({ totalTokensSaved: totals.totalTokensSaved });
      });
    },

    renameConversation: (id, title) => {
      mapConversation(id, { title, autoTitled: false });
      writeInBackground('renameConversation', () => renameStoredConversation(id, title));
    },

    setAutoTitle: (id, title) => {
      mapConversation(id, { title, autoTitled: true });
      writeInBackground('setAutoTitle', () => setStoredAutoTitle(id, title));
    },

    setMessages: (messages) => {
      growths.clear();
      set({ messages });
    },

    // Always stored; held in memory only when it belongs to the open conversation, since the list
    // holds that conversation's messages alone.
    addMessage: (message) => {
      if (message.convId === get().activeConversationId) {
        set((s) => ({ messages: [...s.messages, message] }));
      }
      writeInBackground('saveMessage', () => saveMessage(message));
    },

    updateMessageContent: (id, text) => {
      if (text === '') return;
      const message = get().messages.find((m) => m.id === id);
      if (!message) return;
      let growth = growths.get(id);
      if (growth?.message !== message) {
        growth = new Growth(message.content);
        growths.set(id, growth);
      }
      const content = growth.append(text);
      mapMessage(id, (m) => ({ ...m, content }));
    },

    updateMessage: (id, fields) => {
      if (fields.content !== undefined) growths.delete(id);
      mapMessage(id, (m) => ({ ...m, ...fields }));
    },

    setSelectedModelId: (selectedModelId) => set({ selectedModelId }),

    setBudgetLevel: (budgetLevel) => set({ budgetLevel }),

    addTokensSaved: (tokens) => {
      const add = typeof tokens === 'number' && Number.isFinite(tokens) ? Math.max(0, tokens) : 0;
      if (add > 0) set((s) => ({ totalTokensSaved: s.totalTokensSaved + add }));
    },

    addMemoryPoint: (point) => set((s) => ({ memoryPoints: [...s.memoryPoints, point] })),

    setLoading: (isLoading) => set({ isLoading }),

    setPendingSeedPrompt: (pendingSeedPrompt) => set({ pendingSeedPrompt }),

    resetForLogout: () => {
      const initial = initialChatState();
      growths.clear();
      set({
        conversations: initial.conversations,
        activeConversationId: initial.activeConversationId,
        messages: initial.messages,
        totalTokensSaved: initial.totalTokensSaved,
        memoryPoints: initial.memoryPoints,
        isLoading: initial.isLoading,
      });
    },
  };
});
