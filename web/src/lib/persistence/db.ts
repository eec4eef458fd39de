// The window's handle on the local database "tvq.db": opened once per window, brought to the
// current schema (tables, indexes, seeded settings, version migrations), pruned, then seeded with
// the shipped content by the seeders the start-up hands in. Every statement the page sends stands
// alone: the SQL plug-in opens no transaction across calls (both windows share its connection). The
// one exception is the schema list below, which the plug-in itself runs in one transaction.
import { Database, type QueryResult, type SqlValue } from '../../shell/sql';
import { loadOnce } from '../loadOnce';

export interface DbHandle {
  execute(query: string, values?: SqlValue[]): Promise<QueryResult>;
  select<T>(query: string, values?: SqlValue[]): Promise<T>;
  // Runs one of the plug-in's fixed statement lists, by name, in one transaction. A handle
  // without it gets the list one statement at a time.
  batch?(name: string): Promise<void>;
}

export type DatabaseLoader = () => Promise<DbHandle>;

export const DB_PATH = 'sqlite:tvq.db';
export const SCHEMA_VERSION = '1.12.0';

// Secrets live in the credential store; these keys never belong in `settings`.
export const FORBIDDEN_SETTING_KEYS: readonly string[] = [
  'TARVO_API_KEY',
  'PROVIDER_API_KEY',
  'PROVIDER_API_KEY_ANTHROPIC',
  'PROVIDER_API_KEY_OPENAI',
  'AUTH_TOKEN',
  'REFRESH_TOKEN',
];

// --- schema of record -----------------------------------------------------------------------

// The schema as one fixed list of statements (dbSchema.json), each safe to run again: every table
// in its current shape (a new database needs no migration), the indexes, the seeded settings, the
// running totals and, last, DB_VERSION where there is none yet (a new database; an older one has
// it written by its migrations, and a newer one keeps its own). The host holds the same list (the
// SQL plug-in's "batches" setting is built from that file) and runs it in one transaction when
// asked for it by name; a page can only name it, never hand statements in. The page loads the
// list itself (dbSchema.ts) only when it runs statements of it: a warm start, the second window
// and a new database need the names below alone.
export const SCHEMA_BATCH = 'schema';
const loadSchema = loadOnce(() => import('./dbSchema'));

// What the list creates, by name: its tables, and every table, index and trigger.
export const SCHEMA_TABLES: readonly string[] = [
  'conversations',
  'messages',
  'settings',
  'lab_results',
  'knowledge_docs',
  'analytics_events',
  'models',
  'help_articles',
  'help_faq',
  'outbox',
  'audit_log',
  'lab_test_definitions',
  'message_totals',
];
export const SCHEMA_OBJECTS: readonly string[] = [
  ...SCHEMA_TABLES,
  'idx_audit_log_user_ts',
  'idx_messages_conv_ts',
  'idx_messages_user_role_ts',
  'idx_conversations_user_updated',
  'idx_outbox_due',
  'idx_analytics_user_ts',
  'idx_messages_pending_push',
  'message_totals_replace',
  'message_totals_insert',
  'message_totals_update',
  'message_totals_delete',
];

// Each on its own when the statements run one by one: an index on a column that an older table
// lacks must not stop the start.
const INDEX_GROUP: ReadonlySet<string> = new Set([
  'idx_messages_conv_ts',
  'idx_messages_user_role_ts',
  'idx_conversations_user_updated',
  'idx_outbox_due',
  'idx_analytics_user_ts',
]);

const SEEDED_SETTINGS: readonly string[] = ['USER_ID', 'USER_EMAIL', 'AGENT_ID'];

// Tables whose rows carry their owner; the 1.5.0 step adds the column and fills it.
const OWNED_TABLES: readonly string[] = [
  'conversations',
  'messages',
  'knowledge_docs',
  'lab_results',
  'analytics_events',
];

interface Migration {
  version: string;
  run(db: DbHandle): Promise<void>;
}

function addColumns(...columns: string[]): Migration['run'] {
  return async (db) => {
    for (const column of columns) await addColumn(db, column);
  };
}

const MIGRATIONS: readonly Migration[] = [
  { version: '1.2.0', run: addColumns('messages ADD COLUMN vrd_data TEXT') },
  {
    version: '1.3.0',
    run: addColumns(
      'messages ADD COLUMN customer_charge REAL DEFAULT 0',
      'messages ADD COLUMN gross_savings REAL DEFAULT 0',
      'messages ADD COLUMN balance_after REAL',
    ),
  },
  {
    version: '1.4.0',
    run: addColumns(
      'messages ADD COLUMN customer_savings REAL DEFAULT 0',
      'messages ADD COLUMN ombrix_profit REAL DEFAULT 0',
      'messages ADD COLUMN customer_type TEXT',
    ),
  },
  {
    version: '1.5.0',
    run: async (db) => {
      for (const table of OWNED_TABLES) await addColumn(db, `${table} ADD COLUMN user_id TEXT`);
      const userId = await readSetting(db, 'USER_ID');
      if (userId === null || userId === '') return;
      for (const table of OWNED_TABLES) {
        await db.execute(`UPDATE ${table} SET user_id = $1 WHERE user_id IS NULL`, [userId]);
      }
    },
  },
  {
    version: '1.6.0',
    run: addColumns(
      'messages ADD COLUMN tokens_saved_customer INTEGER DEFAULT 0',
      'messages ADD COLUMN tokens_saved_ombrix INTEGER DEFAULT 0',
    ),
  },
  { version: '1.7.1', run: addColumns('messages ADD COLUMN bonus_burn REAL DEFAULT 0') },
  {
    version: '1.8.0',
    run: addColumns(
      'messages ADD COLUMN mode TEXT',
      'messages ADD COLUMN first_turn INTEGER DEFAULT 0',
      'messages ADD COLUMN balance_estimated INTEGER DEFAULT 0',
      'messages ADD COLUMN listprice_usd REAL DEFAULT 0',
      'messages ADD COLUMN tier TEXT',
      'messages ADD COLUMN enterprise_discount_pct_applied REAL DEFAULT 0',
      'messages ADD COLUMN request_id TEXT',
    ),
  },
  {
    version: '1.9.0',
    run: addColumns('models ADD COLUMN user_id TEXT', 'models ADD COLUMN categories TEXT'),
  },
  {
    version: '1.10.0',
    run: addColumns('conversations ADD COLUMN auto_titled INTEGER NOT NULL DEFAULT 1'),
  },
  { version: '1.11.0', run: addColumns('messages ADD COLUMN recall_sources TEXT') },
  {
    // The outbox id of the portal write a row still owes, written with the row itself.
    version: '1.12.0',
    run: async (db) => {
      await addColumns(
        'messages ADD COLUMN pending_push TEXT',
        'conversations ADD COLUMN pending_push TEXT',
      )(db);
    },
  },
];

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A column that is already there (a table created by this version, or a step that ran before a
// later one failed) is the expected failure of ALTER and is passed over. Any other failure stops
// the migration, so that DB_VERSION is not advanced past a step that did not happen.
async function addColumn(db: DbHandle, alteration: string): Promise<void> {
  try {
    await db.execute(`ALTER TABLE ${alteration}`);
  } catch (error) {
    if (/duplicate column name/i.test(errorText(error))) return;
    throw error;
  }
}

// "$from, $from+1, …": `count` parameters.
const placeholders = (count: number, from = 1) =>
  Array.from({ length: count }, (_, i) => `$${from + i}`).join(', ');

async function readSetting(db: DbHandle, key: string): Promise<string | null> {
  const rows = await db.select<{ value: string }[]>('SELECT value FROM settings WHERE key = $1', [
    key,
  ]);
  return rows[0]?.value ?? null;
}

// --- versions -------------------------------------------------------------------------------

function versionPart(part: string | undefined): number {
  const digits = part === undefined ? null : /^\d+/.exec(part);
  return digits ? Number.parseInt(digits[0], 10) : 0;
}

// Negative, zero or positive as a sorts before, equal to or after b ("1.10.0" after "1.9.0").
export function compareDottedVersions(a: string, b: string): number {
  const left = a.split('.');
  const right = b.split('.');
  for (let i = 0; i < Math.max(left.length, right.length); ++i) {
    const difference = versionPart(left[i]) - versionPart(right[i]);
    if (difference !== 0) return difference;
  }
  return 0;
}

// --- opening --------------------------------------------------------------------------------

const PRAGMAS: readonly string[] = [
  'PRAGMA foreign_keys = ON',
  'PRAGMA journal_mode = WAL',
  'PRAGMA busy_timeout = 10000',
];

async function runPragmas(db: DbHandle): Promise<void> {
  for (const pragma of PRAGMAS) {
    try {
      await db.execute(pragma);
    } catch (error) {
      console.warn(`[db] ${pragma} failed:`, error);
    }
  }
}

async function migrate(db: DbHandle): Promise<void> {
  const stored = (await readSetting(db, 'DB_VERSION')) || '0';
  if (compareDottedVersions(stored, SCHEMA_VERSION) >= 0) return;
  await db.execute(
    `DELETE FROM settings WHERE key IN (${placeholders(FORBIDDEN_SETTING_KEYS.length)})`,
    [...FORBIDDEN_SETTING_KEYS],
  );
  for (const migration of MIGRATIONS) {
    if (compareDottedVersions(migration.version, stored) > 0) await migration.run(db);
  }
  // Reached only when every step above succeeded; otherwise the next start runs them again.
  await db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES ('DB_VERSION', $1)", [
    SCHEMA_VERSION,
  ]);
}

async function pruneRetention(db: DbHandle): Promise<void> {
  const statements = [
    "DELETE FROM audit_log WHERE ts < datetime('now', '-2 years')",
    "DELETE FROM outbox WHERE attempts >= 6 AND next_retry_at < datetime('now', '-7 days')",
  ];
  for (const statement of statements) {
    try {
      await db.execute(statement);
    } catch (error) {
      console.warn('[db] retention pruning failed (non-critical):', error);
    }
  }
}

interface SchemaState {
  // The schema step would change nothing: every object there, the seeded settings there and
  // DB_VERSION current.
  current: boolean;
  // None of the tables exists yet: a new database.
  empty: boolean;
}

const OBJECT_COUNTS = `(SELECT COUNT(*) FROM sqlite_master WHERE name IN (${placeholders(SCHEMA_OBJECTS.length)})) AS objects,
  (SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'
    AND name IN (${placeholders(SCHEMA_TABLES.length, SCHEMA_OBJECTS.length + 1)})) AS tables`;
const SETTINGS_STATE = `(SELECT COUNT(*) FROM settings
    WHERE key IN (${placeholders(SEEDED_SETTINGS.length, SCHEMA_OBJECTS.length + SCHEMA_TABLES.length + 1)})) AS seeded,
  (SELECT value FROM settings WHERE key = 'DB_VERSION') AS version`;

// One read, so that a warm start and the second window skip the schema step; a database without
// the settings table takes a second, smaller one.
async function readSchemaState(db: DbHandle): Promise<SchemaState> {
  const names = [...SCHEMA_OBJECTS, ...SCHEMA_TABLES];
  let row: { objects: number; tables: number; seeded?: number; version?: string | null };
  try {
    const rows = await db.select<(typeof row)[]>(`SELECT ${OBJECT_COUNTS}, ${SETTINGS_STATE}`, [
      ...names,
      ...SEEDED_SETTINGS,
    ]);
    row = rows[0] ?? { objects: 0, tables: 0 };
  } catch {
    const rows = await db.select<(typeof row)[]>(`SELECT ${OBJECT_COUNTS}`, names);
    row = rows[0] ?? { objects: 0, tables: 0 };
  }
  const current =
    row.objects === SCHEMA_OBJECTS.length &&
    row.seeded === SEEDED_SETTINGS.length &&
    typeof row.version === 'string' &&
    compareDottedVersions(row.version, SCHEMA_VERSION) >= 0;
  return { current, empty: row.tables === 0 };
}

// The schema list one statement at a time, for a handle that cannot run it as a batch. The
// index group's failures are logged and passed over; any other failure stops the step.
async function applyOneByOne(db: DbHandle): Promise<void> {
  const { SCHEMA_STATEMENTS, objectName } = await loadSchema();
  for (const statement of SCHEMA_STATEMENTS) {
    const name = objectName(statement);
    if (name === null || !INDEX_GROUP.has(name)) {
      await db.execute(statement);
      continue;
    }
    try {
      await db.execute(statement);
    } catch (error) {
      console.warn('[db] index creation failed:', statement, error);
    }
  }
}

// Both windows share the database connection; the schema step runs in one window at a time, so
// the second finds it done instead of repeating it.
const SCHEMA_LOCK = 'tvq-db-schema';

function underSchemaLock<T>(work: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  return locks ? (locks.request(SCHEMA_LOCK, work) as Promise<T>) : work();
}

async function prepareSchema(db: DbHandle): Promise<void> {
  await underSchemaLock(async (): Promise<void> => {
    const state = await readSchemaState(db);
    if (state.current) return;
    await runPragmas(db);
    if (!state.empty) {
      // An older database: its tables take the columns of the versions since, one statement at
      // a time (an ALTER that meets a column already there is passed over), before the list
      // below creates what depends on those columns. A new database has nothing to migrate.
      for (const statement of (await loadSchema()).CREATE_TABLES) await db.execute(statement);
      await migrate(db);
    }
    if (!db.batch) return applyOneByOne(db);
    try {
      await db.batch(SCHEMA_BATCH);
    } catch (error) {
      // Nothing of the list stayed; one statement at a time, an index that cannot be made does
      // not stop the start.
      console.warn('[db] schema batch failed, applying it statement by statement:', error);
      await applyOneByOne(db);
    }
  });
  await pruneRetention(db);
}

const loadFromShell: DatabaseLoader = () => Database.load(DB_PATH);

// Writes content the program ships into its tables (the help centre's articles, the lab's test
// definitions). `load` is called as the opening starts, so a seeder whose module loads on demand
// loads while the database opens; the seeding itself runs once the schema is in place.
export interface ContentSeeder {
  load(): Promise<(db: DbHandle) => Promise<void>>;
}

let loader: DatabaseLoader = loadFromShell;
let seeders: readonly ContentSeeder[] = [];
let handle: DbHandle | null = null;
let ready: Promise<DbHandle> | null = null;
let generation = 0;

// The handle is published once the schema is in place; only then does any caller receive it, and
// the seeders run after that, one after another in their order, each handed the handle. A failure
// before it is published reaches every waiting caller and is tried again by the next call.
function open(): { ready: Promise<DbHandle>; done: Promise<DbHandle> } {
  const opening = generation;
  const seeding = seeders.map((seeder) => {
    const loaded = seeder.load();
    loaded.catch(() => undefined);
    return loaded;
  });
  const schemaReady = (async () => {
    const db = await loader();
    await prepareSchema(db);
    if (opening === generation) handle = db;
    return db;
  })();
  const done = schemaReady.then(async (db) => {
    for (const loaded of seeding) {
      const seed = await loaded;
      await seed(db);
    }
    return db;
  });
  return { ready: schemaReady, done };
}

export function getDb(): Promise<DbHandle> {
  if (handle) return Promise.resolve(handle);
  if (ready) return ready;
  const opening = generation;
  const started = open();
  ready = started.ready;
  started.ready.catch(() => {
    if (opening === generation) ready = null;
  });
  // The first caller also waits for the seeders and hears of their failure.
  return started.done;
}

// Replaces how the database is loaded (tests run the real engine behind the same interface) and
// forgets the window's handle; null restores the SQL plug-in.
export function setDatabaseLoader(next: DatabaseLoader | null): void {
  loader = next ?? loadFromShell;
  handle = null;
  ready = null;
  generation += 1;
}

// The seeders every later opening runs, in their order. The start-up sets them before the first
// `getDb`; an opening already under way keeps the seeders it started with.
export function setContentSeeders(next: readonly ContentSeeder[]): void {
  seeders = next;
}
