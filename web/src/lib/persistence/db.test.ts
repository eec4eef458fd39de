import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { createTestDb, failOnce, type TestDb } from '../../test/dbFixture';
import type { SqliteDatabase } from '../../test/sqliteDatabase';
import {
  compareDottedVersions,
  getDb,
  SCHEMA_OBJECTS,
  SCHEMA_TABLES,
  SCHEMA_VERSION,
  setDatabaseLoader,
  type DbHandle,
} from './db';
import { CREATE_TABLES, objectName, SCHEMA_STATEMENTS } from './dbSchema';

type Raw = SqliteDatabase['raw'];

let testDb: TestDb;
let warn: MockInstance<typeof console.warn>;

beforeEach(() => {
  testDb = createTestDb();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  testDb.close();
  warn.mockRestore();
});

const TABLES = [
  'analytics_events',
  'audit_log',
  'conversations',
  'help_articles',
  'help_faq',
  'knowledge_docs',
  'lab_results',
  'lab_test_definitions',
  'message_totals',
  'messages',
  'models',
  'outbox',
  'settings',
];

const INDEXES = [
  'idx_analytics_user_ts',
  'idx_audit_log_user_ts',
  'idx_conversations_user_updated',
  'idx_messages_conv_ts',
  'idx_messages_pending_push',
  'idx_messages_user_role_ts',
  'idx_outbox_due',
];

function names(raw: Raw, type: 'table' | 'index'): string[] {
  return raw
    .prepare<[string], { name: string }>(
      "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name",
    )
    .all(type)
    .map((row) => row.name);
}

interface ColumnInfo {
  name: string;
  type: string;
  notnull: number;
  dflt_value: string | null;
  pk: number;
}

function columns(raw: Raw, table: string): ColumnInfo[] {
  return raw.prepare<[], ColumnInfo>(`PRAGMA table_info(${table})`).all();
}

// Declarations as a comparable set: name, type, NOT NULL, default, primary key.
function declarations(raw: Raw, table: string): string[] {
  return columns(raw, table)
    .map((c) => `${c.name} ${c.type} ${c.notnull} ${c.dflt_value ?? '-'} ${c.pk}`)
    .sort();
}

function setting(raw: Raw, key: string): string | undefined {
  return raw
    .prepare<[string], { value: string }>('SELECT value FROM settings WHERE key = ?')
    .get(key)?.value;
}

describe('a new database', () => {
  test('has every table, the messages columns in order and the seeded settings', async () => {
    await testDb.open();
    const raw = testDb.raw();
    expect(names(raw, 'table')).toEqual(TABLES);
    expect(columns(raw, 'conversations').map((c) => c.name)).toEqual([
      'id',
      'title',
      'created_at',
      'updated_at',
      'auto_titled',
      'user_id',
      'pending_push',
    ]);
    expect(columns(raw, 'messages').map((c) => c.name)).toEqual([
      ...['id', 'conv_id', 'role', 'content', 'tokens_saved', 'recall_count'],
      ...['compression_ratio', 'original_tokens', 'compressed_tokens', 'cost_with_tarvo'],
      ...['cost_without_tarvo', 'model_used', 'routing_reason', 'recall_keywords'],
      ...['recall_sources', 'ts', 'vrd_data', 'customer_charge', 'gross_savings'],
      ...['balance_after', 'customer_savings', 'ombrix_profit', 'customer_type', 'user_id'],
      ...['tokens_saved_customer', 'tokens_saved_ombrix', 'bonus_burn', 'mode', 'first_turn'],
      ...['balance_estimated', 'listprice_usd', 'tier', 'enterprise_discount_pct_applied'],
      'request_id',
      'pending_push',
    ]);
    expect(
      columns(raw, 'models')
        .map((c) => c.name)
        .slice(-2),
    ).toEqual(['user_id', 'categories']);
    expect(raw.prepare('PRAGMA foreign_key_list(messages)').all()).toMatchObject([
      { table: 'conversations', from: 'conv_id', to: 'id' },
    ]);
    expect(raw.prepare('SELECT key, value FROM settings ORDER BY key').all()).toEqual([
      { key: 'AGENT_ID', value: '' },
      { key: 'DB_VERSION', value: '1.12.0' },
      { key: 'USER_EMAIL', value: '' },
      { key: 'USER_ID', value: '' },
    ]);
    expect(raw.pragma('journal_mode', { simple: true })).toBe('wal');
  });

  test('has every index at the first start', async () => {
    await testDb.open();
    expect(names(testDb.raw(), 'index')).toEqual(INDEXES);
    expect(warn).not.toHaveBeenCalled();
  });

  test('keeps seeded settings that already hold a value', async () => {
    await testDb.open();
    testDb.setUser('user-1');
    await testDb.open();
    expect(setting(testDb.raw(), 'USER_ID')).toBe('user-1');
  });
});

// --- the schema list as one batch -----------------------------------------------------------

// Everything the schema step leaves behind, for comparing two databases.
function schemaOf(raw: Raw) {
  const objects = raw
    .prepare<[], { type: string; name: string; tbl_name: string }>(
      "SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name",
    )
    .all();
  const tables = objects.filter((o) => o.type === 'table').map((o) => o.name);
  return {
    objects,
    columns: Object.fromEntries(tables.map((t) => [t, columns(raw, t)])),
    settings: raw.prepare('SELECT key, value FROM settings ORDER BY key').all(),
  };
}

// The test handle without its batch: the statements then arrive one by one.
const oneByOne = (db: SqliteDatabase) => ({
  execute: db.execute.bind(db),
  select: db.select.bind(db),
});

// Every statement that reaches the engine, by kind.
function recording(db: SqliteDatabase, log: string[]) {
  return {
    execute: (query: string, values?: Parameters<SqliteDatabase['execute']>[1]) => {
      log.push(`execute ${query}`);
      return db.execute(query, values);
    },
    select: <T,>(query: string, values?: Parameters<SqliteDatabase['select']>[1]) => {
      log.push(`select ${query}`);
      return db.select<T>(query, values);
    },
    batch: (name: string) => {
      log.push(`batch ${name}`);
      return db.batch(name);
    },
  };
}

describe('the schema list', () => {
  // The start reads the state of the schema by these names without loading the list.
  test('creates the tables and objects the start checks for, by name', () => {
    const created = SCHEMA_STATEMENTS.map(objectName).filter((name) => name !== null);
    expect([...SCHEMA_OBJECTS].sort()).toEqual([...created].sort());
    expect([...SCHEMA_TABLES].sort()).toEqual(CREATE_TABLES.map(objectName).sort());
  });

  test('gives a new database the same schema as a batch as one statement at a time', async () => {
    await testDb.open();
    const batched = schemaOf(testDb.raw());
    const other = createTestDb();
    try {
      other.start({}, oneByOne);
      await getDb();
      expect(schemaOf(other.raw())).toEqual(batched);
    } finally {
      other.close();
    }
  });

  test('on a new database is one batch, and a second window reads the schema and writes nothing to it', async () => {
    // The help and lab seeders that follow the schema have tests of their own.
    const schemaWork = (lines: string[]) =>
      lines.filter((line) => !line.startsWith('execute PRAGMA') && !/help_articles|help_faq|lab_test_definitions/.test(line));
    const first: string[] = [];
    testDb.start({}, (db) => recording(db, first));
    await getDb();
    expect(schemaWork(first)).toEqual([
      expect.stringMatching(/^select /),
      expect.stringMatching(/^select /),
      'batch schema',
      expect.stringMatching(/^execute DELETE FROM audit_log/),
      expect.stringMatching(/^execute DELETE FROM outbox/),
    ]);

    const second: string[] = [];
    testDb.start({}, (db) => recording(db, second));
    await getDb();
    expect(schemaWork(second)).toEqual([
      expect.stringMatching(/^select /),
      expect.stringMatching(/^execute DELETE FROM audit_log/),
      expect.stringMatching(/^execute DELETE FROM outbox/),
    ]);
  });

  test('that fails part way is applied one statement at a time, passing over an index it cannot make', async () => {
    const db = testDb.start();
    // A name the list's index needs is taken, so the batch fails at that statement.
    db.raw.exec('CREATE TABLE idx_outbox_due (x)');
    await expect(getDb()).resolves.toBe(db);
    expect(warn).toHaveBeenCalledWith(
      '[db] schema batch failed, applying it statement by statement:',
      expect.stringMatching(/already a table named idx_outbox_due \(statement \d+ of the batch\)$/),
    );
    expect(warn).toHaveBeenCalledWith(
      '[db] index creation failed:',
      expect.stringContaining('idx_outbox_due'),
      expect.stringContaining('already a table named idx_outbox_due'),
    );
    expect(names(db.raw, 'table')).toEqual([...TABLES, 'idx_outbox_due'].sort());
    expect(setting(db.raw, 'DB_VERSION')).toBe(SCHEMA_VERSION);
  });
});

// --- upgrades -------------------------------------------------------------------------------

// The tables as they stood at an older schema version: a column appears from the version that
// added it ('0' for the first creation statement).
const HISTORY: Record<string, [string, string][]> = {
  conversations: [
    ['id TEXT PRIMARY KEY', '0'],
    ['title TEXT NOT NULL', '0'],
    ['created_at TEXT NOT NULL', '0'],
    ['updated_at TEXT NOT NULL', '0'],
    ['user_id TEXT', '1.5.0'],
    ['auto_titled INTEGER NOT NULL DEFAULT 1', '1.10.0'],
    ['pending_push TEXT', '1.12.0'],
  ],
  messages: [
    ['id TEXT PRIMARY KEY', '0'],
    ['conv_id TEXT NOT NULL', '0'],
    ['role TEXT NOT NULL', '0'],
    ['content TEXT NOT NULL', '0'],
    ['tokens_saved INTEGER DEFAULT 0', '0'],
    ['recall_count INTEGER DEFAULT 0', '0'],
    ['compression_ratio REAL DEFAULT 0', '0'],
    ['original_tokens INTEGER DEFAULT 0', '0'],
    ['compressed_tokens INTEGER DEFAULT 0', '0'],
    ['cost_with_tarvo REAL DEFAULT 0', '0'],
    ['cost_without_tarvo REAL DEFAULT 0', '0'],
    ['model_used TEXT', '0'],
    ['routing_reason TEXT', '0'],
    ['recall_keywords TEXT', '0'],
    ['ts TEXT NOT NULL', '0'],
    ['vrd_data TEXT', '1.2.0'],
    ['customer_charge REAL DEFAULT 0', '1.3.0'],
    ['gross_savings REAL DEFAULT 0', '1.3.0'],
    ['balance_after REAL', '1.3.0'],
    ['customer_savings REAL DEFAULT 0', '1.4.0'],
    ['ombrix_profit REAL DEFAULT 0', '1.4.0'],
    ['customer_type TEXT', '1.4.0'],
    ['user_id TEXT', '1.5.0'],
    ['tokens_saved_customer INTEGER DEFAULT 0', '1.6.0'],
    ['tokens_saved_ombrix INTEGER DEFAULT 0', '1.6.0'],
    ['bonus_burn REAL DEFAULT 0', '1.7.1'],
    ['mode TEXT', '1.8.0'],
    ['first_turn INTEGER DEFAULT 0', '1.8.0'],
    ['balance_estimated INTEGER DEFAULT 0', '1.8.0'],
    ['listprice_usd REAL DEFAULT 0', '1.8.0'],
    ['tier TEXT', '1.8.0'],
    ['enterprise_discount_pct_applied REAL DEFAULT 0', '1.8.0'],
    ['request_id TEXT', '1.8.0'],
    ['recall_sources TEXT', '1.11.0'],
    ['pending_push TEXT', '1.12.0'],
  ],
  settings: [
    ['key TEXT PRIMARY KEY', '0'],
    ['value TEXT NOT NULL', '0'],
  ],
  lab_results: [
    ['id TEXT PRIMARY KEY', '0'],
    ['test_type TEXT NOT NULL', '0'],
    ['run_at TEXT NOT NULL', '0'],
    ['result_json TEXT NOT NULL', '0'],
    ['user_id TEXT', '1.5.0'],
  ],
  knowledge_docs: [
    ['id TEXT PRIMARY KEY', '0'],
    ['filename TEXT NOT NULL', '0'],
    ['content TEXT NOT NULL', '0'],
    ['pinned INTEGER DEFAULT 0', '0'],
    ['created_at TEXT NOT NULL', '0'],
    ['user_id TEXT', '1.5.0'],
  ],
  analytics_events: [
    ['id TEXT PRIMARY KEY', '0'],
    ['event_type TEXT NOT NULL', '0'],
    ['tokens_saved INTEGER DEFAULT 0', '0'],
    ['cost_saved REAL DEFAULT 0', '0'],
    ['compression_ratio REAL DEFAULT 0', '0'],
    ['model TEXT', '0'],
    ['ts TEXT NOT NULL', '0'],
    ['user_id TEXT', '1.5.0'],
  ],
  models: [
    ['id TEXT PRIMARY KEY', '0'],
    ['name TEXT NOT NULL', '0'],
    ['provider TEXT NOT NULL', '0'],
    ['provider_key TEXT NOT NULL', '0'],
    ['input_price_per_1k REAL NOT NULL', '0'],
    ['output_price_per_1k REAL NOT NULL', '0'],
    ['available INTEGER DEFAULT 1', '0'],
    ['updated_at TEXT NOT NULL', '0'],
    ['user_id TEXT', '1.9.0'],
    ['categories TEXT', '1.9.0'],
  ],
};

const SECRET_KEYS = [
  'TARVO_API_KEY',
  'PROVIDER_API_KEY',
  'PROVIDER_API_KEY_ANTHROPIC',
  'PROVIDER_API_KEY_OPENAI',
  'AUTH_TOKEN',
  'REFRESH_TOKEN',
];

function hasColumn(raw: Raw, table: string, column: string): boolean {
  return columns(raw, table).some((c) => c.name === column);
}

// An older installation: its tables, DB_VERSION, the given USER_ID, secret rows an older version
// wrote, and one row in each table whose rows get an owner.
function buildOldDatabase(raw: Raw, version: string, userId: string): void {
  for (const [table, history] of Object.entries(HISTORY)) {
    const present = history
      .filter(([, added]) => compareDottedVersions(added, version) <= 0)
      .map(([declaration]) => declaration);
    if (table === 'messages') present.push('FOREIGN KEY (conv_id) REFERENCES conversations(id)');
    raw.exec(`CREATE TABLE ${table} (${present.join(', ')})`);
  }
  const insertSetting = raw.prepare('INSERT INTO settings (key, value) VALUES (?, ?)');
  insertSetting.run('DB_VERSION', version);
  insertSetting.run('USER_ID', userId);
  insertSetting.run('USER_EMAIL', 'old@example.test');
  for (const key of SECRET_KEYS) insertSetting.run(key, `secret-${key}`);
  raw.exec(`
    INSERT INTO conversations (id, title, created_at, updated_at)
      VALUES ('c1', 'Old', '2024-01-01T00:00:00.000Z', '2024-01-01T00:00:00.000Z');
    INSERT INTO messages (id, conv_id, role, content, ts)
      VALUES ('m1', 'c1', 'user', 'hello', '2024-01-01T00:00:01.000Z');
    INSERT INTO knowledge_docs (id, filename, content, created_at)
      VALUES ('k1', 'a.txt', 'text', '2024-01-01T00:00:00.000Z');
    INSERT INTO lab_results (id, test_type, run_at, result_json)
      VALUES ('l1', 'token-estimate', '2024-01-01T00:00:00.000Z', '{}');
    INSERT INTO analytics_events (id, event_type, ts) VALUES ('a1', 'chat', '2024-01-01T00:00:00.000Z');
  `);
}

async function freshDeclarations(): Promise<Record<string, string[]>> {
  const fresh = createTestDb();
  try {
    await fresh.open();
    return Object.fromEntries(Object.keys(HISTORY).map((t) => [t, declarations(fresh.raw(), t)]));
  } finally {
    fresh.close();
  }
}

describe('upgrading an older database', () => {
  test.each([
    { version: '0' },
    { version: '1.1.0' },
    { version: '1.4.9' },
    { version: '1.7.1' },
    { version: '1.9.0' },
    { version: '1.10.0' },
  ])('from $version reaches the schema of a new database', async ({ version }) => {
    const expected = await freshDeclarations();
    const db = testDb.start();
    buildOldDatabase(db.raw, version, 'owner-1');
    await getDb();

    const raw = testDb.raw();
    for (const table of Object.keys(HISTORY)) {
      expect(declarations(raw, table), table).toEqual(expected[table]);
    }
    expect(names(raw, 'table')).toEqual(TABLES);
    expect(setting(raw, 'DB_VERSION')).toBe('1.12.0');
    expect(setting(raw, 'USER_EMAIL')).toBe('old@example.test');
    expect(SECRET_KEYS.filter((key) => setting(raw, key) !== undefined)).toEqual([]);
    // Rows from before 1.10.0 may still take the automatic title.
    expect(raw.prepare("SELECT auto_titled FROM conversations WHERE id = 'c1'").get()).toEqual({
      auto_titled: 1,
    });
  });

  test.each([{ version: '1.12.0' }, { version: '1.12' }, { version: '2.0' }])(
    'at $version runs no step and leaves every settings row alone',
    async ({ version }) => {
      const db = testDb.start();
      buildOldDatabase(db.raw, '1.12.0', 'owner-1');
      db.raw.prepare("UPDATE settings SET value = ? WHERE key = 'DB_VERSION'").run(version);
      await getDb();
      const raw = testDb.raw();
      expect(setting(raw, 'DB_VERSION')).toBe(version);
      expect(SECRET_KEYS.filter((key) => setting(raw, key) === undefined)).toEqual([]);
    },
  );

  test.each([
    { userId: 'owner-1', owner: 'owner-1' },
    { userId: '', owner: null },
  ])('from 1.4.9 with USER_ID "$userId" gives old rows the owner $owner', async (row) => {
    const db = testDb.start();
    buildOldDatabase(db.raw, '1.4.9', row.userId);
    await getDb();
    const raw = testDb.raw();
    for (const table of [
      'conversations',
      'messages',
      'knowledge_docs',
      'lab_results',
      'analytics_events',
    ]) {
      expect(raw.prepare(`SELECT DISTINCT user_id FROM ${table}`).all(), table).toEqual([
        { user_id: row.owner },
      ]);
    }
  });

  test('from 1.9.0 adds only the columns of 1.10.0 and 1.11.0', async () => {
    const db = testDb.start();
    buildOldDatabase(db.raw, '1.9.0', 'owner-1');
    expect(hasColumn(db.raw, 'conversations', 'auto_titled')).toBe(false);
    expect(hasColumn(db.raw, 'messages', 'recall_sources')).toBe(false);
    // A row written under 1.9.0 by another user keeps its owner: the owner fill is a 1.5.0 step.
    db.raw.exec("UPDATE knowledge_docs SET user_id = 'someone-else'");
    await getDb();
    expect(hasColumn(testDb.raw(), 'conversations', 'auto_titled')).toBe(true);
    expect(hasColumn(testDb.raw(), 'messages', 'recall_sources')).toBe(true);
    expect(testDb.raw().prepare('SELECT user_id FROM knowledge_docs').get()).toEqual({
      user_id: 'someone-else',
    });
  });
});

// --- failures -------------------------------------------------------------------------------

const LOCKED = 'error returned from database: (code: 5) database is locked';

describe('a failing statement while opening', () => {
  test.each([
    { fragment: 'PRAGMA journal_mode = WAL', warning: '[db] PRAGMA journal_mode = WAL failed:' },
    { fragment: 'PRAGMA foreign_keys = ON', warning: '[db] PRAGMA foreign_keys = ON failed:' },
    { fragment: 'idx_outbox_due', warning: '[db] index creation failed:' },
    { fragment: 'DELETE FROM audit_log', warning: '[db] retention pruning failed (non-critical):' },
    { fragment: 'DELETE FROM outbox', warning: '[db] retention pruning failed (non-critical):' },
  ])('$fragment is logged and the start goes on', async ({ fragment, warning }) => {
    testDb.start({}, (db) => failOnce(db, fragment, LOCKED));
    await expect(getDb()).resolves.toBeDefined();
    expect(warn).toHaveBeenCalledWith(
      warning,
      ...(warning.includes('index') ? [expect.any(String)] : []),
      LOCKED,
    );
    expect(setting(testDb.raw(), 'DB_VERSION')).toBe('1.12.0');
  });

  test.each([
    { fragment: 'ADD COLUMN bonus_burn', from: '1.6.0' },
    { fragment: 'ADD COLUMN vrd_data', from: '1.1.0' },
    { fragment: 'UPDATE conversations SET user_id', from: '1.4.9' },
    { fragment: "VALUES ('DB_VERSION'", from: '1.9.0' },
  ])(
    'a migration step ($fragment) that fails keeps DB_VERSION at $from and is retried',
    async ({ fragment, from }) => {
      const db = testDb.start({}, (inner) => failOnce(inner, fragment, LOCKED));
      buildOldDatabase(db.raw, from, 'owner-1');

      const first = getDb();
      const second = getDb();
      await expect(first).rejects.toBe(LOCKED);
      await expect(second).rejects.toBe(LOCKED);
      expect(setting(db.raw, 'DB_VERSION')).toBe(from);
      expect(hasColumn(db.raw, 'messages', 'request_id')).toBe(
        compareDottedVersions(from, '1.8.0') >= 0,
      );

      // The next call (or the next start) runs the migration again and completes it.
      await expect(getDb()).resolves.toBeDefined();
      expect(setting(db.raw, 'DB_VERSION')).toBe('1.12.0');
      expect(hasColumn(db.raw, 'messages', 'bonus_burn')).toBe(true);
      // The owner fill belongs to 1.5.0: rows of a newer database keep the owner they had.
      const owner = compareDottedVersions(from, '1.5.0') < 0 ? 'owner-1' : null;
      expect(db.raw.prepare('SELECT DISTINCT user_id FROM conversations').all()).toEqual([
        { user_id: owner },
      ]);
    },
  );

  test('a table that cannot be created rejects every waiting caller; the next call retries', async () => {
    testDb.start({}, (db) => failOnce(db, 'CREATE TABLE IF NOT EXISTS settings', LOCKED));
    const callers = [getDb(), getDb(), getDb()];
    for (const caller of callers) await expect(caller).rejects.toBe(LOCKED);
    await expect(getDb()).resolves.toBeDefined();
    expect(names(testDb.raw(), 'table')).toEqual(TABLES);
  });

  test('a load that fails rejects, keeps nothing, and the next call loads again', async () => {
    const db = testDb.start();
    let loads = 0;
    setDatabaseLoader(async () => {
      loads += 1;
      if (loads === 1) throw 'unable to open database file';
      return db;
    });
    await expect(getDb()).rejects.toBe('unable to open database file');
    await expect(getDb()).resolves.toBe(db);
    expect(loads).toBe(2);
  });
});

describe('handing out the handle', () => {
  test('callers together share one load and receive the handle only once the schema is current', async () => {
    const db = testDb.start();
    let loads = 0;
    setDatabaseLoader(async () => {
      loads += 1;
      return db;
    });
    const versionSeen: (string | undefined)[] = [];
    const callers = [1, 2, 3].map(() =>
      getDb().then((handle) => {
        versionSeen.push(setting(db.raw, 'DB_VERSION'));
        return handle;
      }),
    );
    const handles = await Promise.all(callers);
    expect(loads).toBe(1);
    expect(new Set(handles)).toEqual(new Set([db]));
    expect(versionSeen).toEqual(['1.12.0', '1.12.0', '1.12.0']);
    await expect(getDb()).resolves.toBe(db);
  });

  test('a caller arriving after the load, during the schema step, waits for it', async () => {
    let lateCaller: Promise<string | undefined> | null = null;
    testDb.start({}, (db) => ({
      execute: (query, values) => {
        lateCaller ??= getDb().then(() => setting(db.raw, 'DB_VERSION'));
        return db.execute(query, values);
      },
      select: (query, values) => db.select(query, values),
    }));
    await getDb();
    await expect(lateCaller).resolves.toBe('1.12.0');
  });

  test('the seeders run last: the help content and the lab definitions are there once the handle is', async () => {
    await testDb.open();
    expect(testDb.raw().prepare('SELECT COUNT(*) AS n FROM help_articles').get()).toEqual({ n: 48 });
    expect(testDb.raw().prepare('SELECT COUNT(*) AS n FROM lab_test_definitions').get()).toEqual({ n: 9 });
  });

  test('a seeder that fails rejects the first caller; the handle stays and is not rebuilt', async () => {
    let handle: DbHandle | undefined;
    testDb.start({}, (inner) => {
      handle = failOnce(inner, 'INSERT OR REPLACE INTO lab_test_definitions', 'lab definitions broken');
      return handle;
    });
    await expect(getDb()).rejects.toMatch('lab definitions broken');
    await expect(getDb()).resolves.toBe(handle);
  });
});

// --- retention ------------------------------------------------------------------------------

describe('retention at every start', () => {
  // SQLite's 'now' is fixed so the cut-offs are 2024-06-01 08:00:00 (audit) and
  // 2026-05-25 08:00:00 (outbox).
  const now = '2026-06-01 08:00:00';

  test.each([
    { ts: '2024-06-01T07:00:00.000Z', kept: true },
    { ts: '2024-06-01T00:00:00.000Z', kept: true },
    { ts: '2024-05-31T23:59:59.999Z', kept: false },
    { ts: '2023-12-31T12:00:00.000Z', kept: false },
    { ts: '2026-05-31T12:00:00.000Z', kept: true },
  ])('an audit event stamped $ts is kept: $kept', async ({ ts, kept }) => {
    await testDb.open({ now });
    testDb
      .raw()
      .prepare(
        "INSERT INTO audit_log (id, user_id, category, action, ts) VALUES ('e', 'u', 'auth', 'auth.logout', ?)",
      )
      .run(ts);
    await testDb.open({ now });
    expect(testDb.raw().prepare('SELECT COUNT(*) AS n FROM audit_log').get()).toEqual({
      n: kept ? 1 : 0,
    });
  });

  test.each([
    { attempts: 6, nextRetryAt: '2026-05-24T08:00:00.000Z', kept: false },
    { attempts: 7, nextRetryAt: '2026-05-24T23:59:59.999Z', kept: false },
    { attempts: 6, nextRetryAt: '2026-05-25T00:00:00.000Z', kept: true },
    { attempts: 6, nextRetryAt: '2026-05-31T08:00:00.000Z', kept: true },
    { attempts: 5, nextRetryAt: '2025-01-01T00:00:00.000Z', kept: true },
  ])(
    'an outbox item with $attempts attempts due $nextRetryAt is kept: $kept',
    async ({ attempts, nextRetryAt, kept }) => {
      await testDb.open({ now });
      testDb
        .raw()
        .prepare(
          `INSERT INTO outbox (id, endpoint, method, created_at, attempts, next_retry_at, kind)
           VALUES ('o', '/api/x', 'PUT', '2025-01-01T00:00:00.000Z', ?, ?, 'theme')`,
        )
        .run(attempts, nextRetryAt);
      await testDb.open({ now });
      expect(testDb.raw().prepare('SELECT COUNT(*) AS n FROM outbox').get()).toEqual({
        n: kept ? 1 : 0,
      });
    },
  );
});

describe('compareDottedVersions', () => {
  test.each([
    { a: '1.10.0', b: '1.9.0', sign: 1 },
    { a: '1.9.0', b: '1.10.0', sign: -1 },
    { a: '1.11', b: '1.11.0', sign: 0 },
    { a: '0', b: '1.2.0', sign: -1 },
    { a: '', b: '0.0', sign: 0 },
    { a: '1.5.0-beta', b: '1.5.0', sign: 0 },
    { a: 'v2', b: '0', sign: 0 },
    { a: '2.0', b: '1.99.99', sign: 1 },
    { a: '1.7.1', b: '1.7', sign: 1 },
  ])('$a against $b', ({ a, b, sign }) => {
    expect(Math.sign(compareDottedVersions(a, b))).toBe(sign);
  });
});
