import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createTestDb, type TestDb } from '../../test/dbFixture';
import { listAuditEvents, logAuditEvent } from './auditService';
import { setDatabaseLoader } from '../persistence/db';

let testDb: TestDb;

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  testDb = createTestDb();
  await testDb.open();
});

afterEach(() => {
  testDb.close();
  vi.restoreAllMocks();
});

function storedEvents(): unknown[] {
  return testDb.raw().prepare('SELECT user_id, category, action, details FROM audit_log').all();
}

// Events of one user with distinct, increasing times.
function insertEvents(userId: string, count: number): void {
  const insert = testDb
    .raw()
    .prepare(
      "INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES (?, ?, 'export', 'export.csv.audit', NULL, ?)",
    );
  for (let i = 0; i < count; ++i) {
    insert.run(`${userId}-${i}`, userId, new Date(Date.UTC(2025, 0, 1, 0, 0, i)).toISOString());
  }
}

describe('logAuditEvent', () => {
  test('records nothing without a signed-in user', async () => {
    await expect(logAuditEvent('auth', 'auth.logout')).resolves.toBeUndefined();
    expect(storedEvents()).toEqual([]);
  });

  test.each([
    { details: undefined, stored: null },
    { details: null, stored: null },
    { details: 'period=2025-Q1', stored: 'period=2025-Q1' },
  ])('stores the event of the current user with details $details', async ({ details, stored }) => {
    testDb.setUser('alice');
    await logAuditEvent('export', 'export.pdf.total', details);
    expect(storedEvents()).toEqual([
      { user_id: 'alice', category: 'export', action: 'export.pdf.total', details: stored },
    ]);
    const [event] = await listAuditEvents();
    expect(event?.id).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
    expect(Date.parse(event?.ts ?? '')).not.toBeNaN();
  });

  test('never rejects: a database failure is logged and swallowed', async () => {
    setDatabaseLoader(() => Promise.reject('unable to open database file'));
    await expect(logAuditEvent('auth', 'auth.login.success')).resolves.toBeUndefined();
    expect(console.warn).toHaveBeenCalledWith(
      '[auditService] logAuditEvent failed:',
      'unable to open database file',
    );
  });
});

describe('listAuditEvents', () => {
  test.each([
    { stored: 1500, limit: undefined, listed: 1000 },
    { stored: 1500, limit: 2000, listed: 1500 },
    { stored: 3, limit: 2, listed: 2 },
  ])('with $stored events and limit $limit lists the newest $listed', async (row) => {
    testDb.setUser('alice');
    insertEvents('alice', row.stored);
    const events = await listAuditEvents(row.limit);
    expect(events).toHaveLength(row.listed);
    expect(events[0]?.id).toBe(`alice-${row.stored - 1}`);
    const times = events.map((e) => e.ts);
    expect(times).toEqual([...times].sort().reverse());
  });

  test('lists only the current user’s events, and none without a user', async () => {
    insertEvents('alice', 2);
    insertEvents('bob', 3);
    testDb.setUser('bob');
    expect((await listAuditEvents()).map((e) => e.id)).toEqual(['bob-2', 'bob-1', 'bob-0']);
    expect(await listAuditEvents()).toEqual(
      expect.arrayContaining([
        {
          id: 'bob-0',
          category: 'export',
          action: 'export.csv.audit',
          details: null,
          ts: expect.any(String),
        },
      ]),
    );
    testDb.setUser('');
    expect(await listAuditEvents()).toEqual([]);
  });
});
