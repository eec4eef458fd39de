// Test-only: a database file in a private temporary directory, served to `getDb` through the real
// SQLite engine and seeded as a window's start-up has it seeded. `start` begins a new window's
// session on the same file (a new connection and a new handle, as after a restart).
import { wireSeeds } from '../app/wireSeeds';
import { getDb, setDatabaseLoader, type DbHandle } from '../lib/persistence/db';
import { SqliteDatabase, makeTempDir, type SqliteDatabaseOptions } from './sqliteDatabase';

wireSeeds();

export interface TestDb {
  file: string;
  // The connection of the latest start, for checks that bypass the code under test.
  raw(): SqliteDatabase['raw'];
  // Points `getDb` at a fresh connection to the file; `wrap` may put a fault in front of it.
  start(options?: SqliteDatabaseOptions, wrap?: (db: SqliteDatabase) => DbHandle): SqliteDatabase;
  // `start` followed by opening the handle.
  open(options?: SqliteDatabaseOptions): Promise<DbHandle>;
  setUser(userId: string): void;
  close(): void;
}

export function createTestDb(): TestDb {
  const temp = makeTempDir();
  const connections: SqliteDatabase[] = [];
  const latest = () => {
    const db = connections.at(-1);
    if (!db) throw new Error('the test database has not been started');
    return db;
  };
  const testDb: TestDb = {
    file: temp.file,
    raw: () => latest().raw,
    start(options, wrap) {
      const db = new SqliteDatabase(temp.file, options);
      connections.push(db);
      const handle = wrap ? wrap(db) : db;
      setDatabaseLoader(async () => handle);
      return db;
    },
    async open(options) {
      testDb.start(options);
      return getDb();
    },
    setUser(userId) {
      latest()
        .raw.prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', ?)")
        .run(userId);
    },
    close() {
      setDatabaseLoader(null);
      for (const db of connections) db.close();
      temp.remove();
    },
  };
  return testDb;
}

// A test database, opened, whose signed-in user is `userId`.
export async function openUserDb(userId = 'alice'): Promise<TestDb> {
  const testDb = createTestDb();
  await testDb.open();
  testDb.setUser(userId);
  return testDb;
}

// A handle that rejects the first statement containing `fragment` with `text`, as the plug-in does
// when the engine fails (a lock held too long by the other window, a full disk).
export function failOnce(inner: DbHandle, fragment: string, text: string): DbHandle {
  let failed = false;
  const check = (query: string) => {
    if (failed || !query.includes(fragment)) return false;
    failed = true;
    return true;
  };
  return {
    execute: (query, values) =>
      check(query) ? Promise.reject(text) : inner.execute(query, values),
    select: <T>(query: string, values?: Parameters<DbHandle['select']>[1]) =>
      check(query) ? Promise.reject(text) : inner.select<T>(query, values),
  };
}
