// The lab's seeded rows are a module loaded while the database opens. Until it has arrived, the
// database is already usable: a write made meanwhile is stored at once, and the rows follow once
// the module is there.
import { afterEach, expect, test, vi } from 'vitest';
import { createTestDb, type TestDb } from '../../test/dbFixture';
import { getDb } from './db';
import { loadConversations, writeConversationLocal } from './conversations';

const gate = vi.hoisted(() => {
  let open: () => void = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open: () => open(), opened };
});

vi.mock('../lab/seed', async (importOriginal) => {
  await gate.opened;
  return importOriginal();
});

let testDb: TestDb | null = null;
afterEach(() => testDb?.close());

test('a write made while the lab module is still loading is stored, and the lab rows follow', async () => {
  testDb = createTestDb();
  const raw = testDb.start().raw;
  let opened = false;
  const first = getDb().then(() => (opened = true));
  const tableExists = (name: string) =>
    raw.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?").get(name) !== undefined;
  await vi.waitFor(() => expect(tableExists('settings') && tableExists('conversations')).toBe(true), { timeout: 30_000 });
  testDb.setUser('alice');

  const at = '2026-03-01T10:00:00.000Z';
  await writeConversationLocal({ id: 'c1', title: 'written early', createdAt: at, updatedAt: at });
  expect((await loadConversations()).map((c) => c.title)).toEqual(['written early']);
  expect(opened).toBe(false);
  const labRows = () => (raw.prepare('SELECT COUNT(*) AS n FROM lab_test_definitions').get() as { n: number }).n;
  expect(labRows()).toBe(0);

  gate.open();
  await first;
  expect(labRows()).toBeGreaterThan(0);
  expect((await loadConversations()).map((c) => c.title)).toEqual(['written early']);
});
