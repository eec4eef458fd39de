import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { loadConversationSync } from '../lib/sync/syncGate';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { activeConversation, newConversation, openConversation } from './chatActions';
import { initialChatState, useChatStore } from './chatStore';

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
  // Opening a conversation asks the sync for its newer messages; its module is here first, so no
  // part of it is still loading when the file's environment ends.
  await loadConversationSync();
  testDb = await openUserDb();
  useChatStore.setState(initialChatState());
});

afterEach(async () => {
  await settle();
  testDb.close();
  vi.restoreAllMocks();
});

test('opening a conversation from quick chat resolves with its messages shown', async () => {
  seedConversation('c1', [
    { id: 'm1', role: 'user', content: 'question' },
    { id: 'm2', role: 'assistant', content: '[ROUTE] x\nanswer' },
  ]);
  await openConversation('c1');
  expect(chat().activeConversationId).toBe('c1');
  expect(chat().messages.map((m) => m.content)).toEqual(['question', 'answer']);
});

test('the menu’s new conversation is listed, open, empty and stored', async () => {
  useChatStore.setState({ activeConversationId: 'old', messages: [] });
  newConversation('c-new', 'New conversation', Date.UTC(2025, 2, 1, 12));
  expect(chat()).toMatchObject({ activeConversationId: 'c-new', messages: [] });
  expect(activeConversation()).toEqual({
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
  expect(activeConversation()).toBeNull();
  useChatStore.setState({ activeConversationId: 'not-listed' });
  expect(activeConversation()).toBeNull();
});
