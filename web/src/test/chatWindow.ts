// Test-only: what the chat's tests start from, a fresh window over the scripted chat host: its
// own database for "alice", the host's script cleared, no conversations.
import { cleanup, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, expect, vi } from 'vitest';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { INITIAL_MODEL_STATE, useModelStore } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { testModel } from './chatRecords';
import { silenceConsole, type ConsoleLevel } from './console';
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

// A user with a proxy key and credit, and one free model in the store: what the chat input sends
// with.
export function readyToSend(): void {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, tarvoApiKey: 'tk-proxy-key-0001', creditBalance: 5 });
  useModelStore.setState({
    ...INITIAL_MODEL_STATE,
    isLoaded: true,
    models: [testModel({ inputPricePer1k: 0, outputPricePer1k: 0 })],
  });
}

// Call at the top of a file of the chat input's tests: each test starts from a fresh window ready
// to send (console `silenced`), and ends once no answer is running any more.
export function readyChatWindowEachTest(...silenced: ConsoleLevel[]): void {
  let testDb: TestDb | null = null;
  beforeEach(async () => {
    silenceConsole(...silenced);
    testDb = await freshChatWindow();
    readyToSend();
  });
  afterEach(async () => {
    cleanup();
    chatHost.reset();
    await waitFor(() => expect(useChatStore.getState().isLoading).toBe(false));
    testDb?.close();
    testDb = null;
    vi.restoreAllMocks();
  });
}
