// Test-only: what the chat's tests start from, a fresh window over the scripted chat host: its
// own database for "alice", the host's script cleared, no conversations.
import { afterAll, beforeAll } from 'vitest';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { openUserDb, type TestDb } from './dbFixture';
import { chatHost, installChatHost, uninstallChatHost } from './fakeChatHost';

// Call at the top of a test file: the chat host answers the page's channel for all its tests.
export function installChatHostForFile(): void {
  beforeAll(() => installChatHost());
  afterAll(() => uninstallChatHost());
}

// For `beforeEach`; the test closes the database.
export async function freshChatWindow(): Promise<TestDb> {
  const testDb = await openUserDb();
  chatHost.reset();
  useChatStore.setState(initialChatState());
  return testDb;
}
