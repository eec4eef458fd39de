import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { chatMenu, setChatMenu } from '../lib/seams/chatMenu';
import { setWindowData, windowData } from '../lib/seams/windowData';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { wireChat } from './wireChat';

let testDb: TestDb;
const chat = () => useChatStore.getState();
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function seedConversation(id: string, messages: { id: string; role: string; content: string }[]) {
  const raw = testDb.raw();
  raw
    .prepare(
      `INSERT INTO conversations (id, title, created_at, updated_at, auto_titled, user_id)
       VALUES (?, ?, '2025-03-01T10:00:00.000Z', '2025-03-01T10:00:00.000Z', 1, 'alice')`,
    )
    .run(id, `Title ${id}`);
  messages.forEach((m, i) =>
    raw
      .prepare(
        `INSERT INTO messages (id, conv_id, role, content, ts, user_id)
         VALUES (?, ?, ?, ?, ?, 'alice')`,
      )
      .run(m.id, id, m.role, m.content, `2025-03-01T10:00:0${i}.000Z`),
  );
}

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  testDb = await openUserDb();
  useChatStore.setState(initialChatState());
});

afterEach(async () => {
  await settle();
  setWindowData(null);
  setChatMenu(null);
  testDb.close();
  vi.restoreAllMocks();
});

test('the window loads keep what other owners registered', async () => {
  const pull = vi.fn(async () => true);
  setWindowData({ pullConversationChanges: pull });
  wireChat();
  seedConversation('c1', []);
  await windowData().loadConversations();
  expect(chat().conversations.map((c) => c.id)).toEqual(['c1']);
  expect(await windowData().pullConversationChanges()).toBe(true);
  expect(pull).toHaveBeenCalled();
});

test('opening a conversation from quick chat resolves with its messages shown', async () => {
  wireChat();
  seedConversation('c1', [
    { id: 'm1', role: 'user', content: 'question' },
    { id: 'm2', role: 'assistant', content: '[ROUTE] x\nanswer' },
  ]);
  await windowData().openConversation('c1');
  expect(chat().activeConversationId).toBe('c1');
  expect(chat().messages.map((m) => m.content)).toEqual(['question', 'answer']);
});

test('the menu’s new conversation is listed, open, empty and stored', async () => {
  wireChat();
  useChatStore.setState({ activeConversationId: 'old', messages: [] });
  chatMenu().newConversation('c-new', 'New conversation', Date.UTC(2025, 2, 1, 12));
  expect(chat()).toMatchObject({ activeConversationId: 'c-new', messages: [] });
  expect(chatMenu().activeConversation()).toEqual({
    conversation: {
      id: 'c-new',
      title: 'New conversation',
      createdAt: '2025-03-01T12:00:00.000Z',
      updatedAt: '2025-03-01T12:00:00.000Z',
    },
    messages: [],
  });
  await settle();
  expect(testDb.raw().prepare('SELECT id, title, auto_titled FROM conversations').all()).toEqual([
    { id: 'c-new', title: 'New conversation', auto_titled: 1 },
  ]);
});

test('nothing to export without an open conversation in the list', () => {
  wireChat();
  expect(chatMenu().activeConversation()).toBeNull();
  useChatStore.setState({ activeConversationId: 'not-listed' });
  expect(chatMenu().activeConversation()).toBeNull();
});
