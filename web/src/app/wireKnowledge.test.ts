import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { logoutResets, setLogoutResets } from '../lib/seams/logoutResets';
import { setWindowData, windowData } from '../lib/seams/windowData';
import { initialKnowledgeState, useKnowledgeStore } from '../stores/knowledgeStore';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { wireKnowledge } from './wireKnowledge';

let testDb: TestDb;

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  testDb = await openUserDb();
  useKnowledgeStore.setState(initialKnowledgeState());
});

afterEach(() => {
  setLogoutResets(null);
  setWindowData(null);
  testDb.close();
  vi.restoreAllMocks();
});

test('start-up loads the stored documents, sign-out empties the store', async () => {
  testDb
    .raw()
    .prepare(
      "INSERT INTO knowledge_docs (id, filename, content, pinned, created_at, user_id) VALUES ('k1', 'facts.md', 'The sky is green.', 1, '2025-01-01T00:00:00.000Z', 'alice')",
    )
    .run();
  // Another store's reset registered earlier, or later, stays in place.
  const labResets: string[] = [];
  setLogoutResets({ resetLabStore: () => void labResets.push('before') });
  wireKnowledge();
  await windowData().loadKnowledgeDocuments();
  expect(useKnowledgeStore.getState().getPinnedContent()).toBe('[facts.md]\nThe sky is green.');

  logoutResets().resetLabStore();
  logoutResets().resetKnowledgeStore();
  expect(labResets).toEqual(['before']);
  expect(useKnowledgeStore.getState().documents).toEqual([]);
  expect(useKnowledgeStore.getState().getPinnedContent()).toBe('');

  setLogoutResets({ resetLabStore: () => void labResets.push('after') });
  useKnowledgeStore.setState({ documents: [{ id: 'x', filename: 'x', content: 'x', pinned: true, createdAt: '' }] });
  logoutResets().resetKnowledgeStore();
  expect(useKnowledgeStore.getState().documents).toEqual([]);
});
