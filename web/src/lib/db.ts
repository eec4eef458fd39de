// The window's handle on the local database "tvq.db": opened once per window, brought to the
// current schema (tables, indexes, seeded settings, version migrations), pruned, then seeded with
// the help and lab content. Every statement stands alone; the SQL plug-in offers no transactions.
import { Database, type QueryResult, type SqlValue } from '../shell/sql';
import { seedHelpContent } from './seams/helpContentSeed';
import { seedLabTestDefinitions } from './seams/labDefinitionsSeed';

export interface DbHandle {
  execute(query: string, values?: SqlValue[]): Promise<QueryResult>;
  select<T>(query: string, values?: SqlValue[]): Promise<T>;
}

export type DatabaseLoader = () => Promise<DbHandle>;

export const DB_PATH = 'sqlite:tvq.db';
export const SCHEMA_VERSION = '1.11.0';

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

const CREATE_TABLES: readonly string[] = [
  `CREATE TABLE IF NOT EXISTS conversations (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    auto_titled INTEGER NOT NULL DEFAULT 1
  )`,
  `CREATE TABLE IF NOT EXISTS messages (
    id TEXT PRIMARY KEY,
    conv_id TEXT NOT NULL,
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    tokens_saved INTEGER DEFAULT 0,
    recall_count INTEGER DEFAULT 0,
    compression_ratio REAL DEFAULT 0,
    original_tokens INTEGER DEFAULT 0,
    compressed_tokens INTEGER DEFAULT 0,
    cost_with_tarvo REAL DEFAULT 0,
    cost_without_tarvo REAL DEFAULT 0,
    model_used TEXT,
    routing_reason TEXT,
    recall_keywords TEXT,
    recall_sources TEXT,
    ts TEXT NOT NULL,
    FOREIGN KEY (conv_id) REFERENCES conversations(id)
  )`,
  `CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS lab_results (
    id TEXT PRIMARY KEY,
    test_type TEXT NOT NULL,
    run_at TEXT NOT NULL,
    result_json TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS knowledge_docs (
    id TEXT PRIMARY KEY,
    filename TEXT NOT NULL,
    content TEXT NOT NULL,
    pinned INTEGER DEFAULT 0,
    created_at TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS analytics_events (
    id TEXT PRIMARY KEY,
    event_type TEXT NOT NULL,
    tokens_saved INTEGER DEFAULT 0,
    cost_saved REAL DEFAULT 0,
    compression_ratio REAL DEFAULT 0,
    model TEXT,
    ts TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS models (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    provider TEXT NOT NULL,
    provider_key TEXT NOT NULL,
    input_price_per_1k REAL NOT NULL,
    output_price_per_1k REAL NOT NULL,
    available INTEGER DEFAULT 1,
    updated_at TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS help_articles (
    id TEXT PRIMARY KEY,
    category TEXT NOT NULL,
    lang TEXT NOT NULL DEFAULT 'en',
    sort_order INTEGER DEFAULT 0,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    icon TEXT DEFAULT 'info'
  )`,
  `CREATE TABLE IF NOT EXISTS help_faq (
    id TEXT PRIMARY KEY,
    lang TEXT NOT NULL DEFAULT 'en',
    sort_order INTEGER DEFAULT 0,
    question TEXT NOT NULL,
    answer TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS outbox (
    id TEXT PRIMARY KEY,
    endpoint TEXT NOT NULL,
    method TEXT NOT NULL,
    body TEXT,
    headers TEXT,
    created_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    next_retry_at TEXT NOT NULL,
    last_error TEXT,
    kind TEXT NOT NULL,
    dedupe_key TEXT
  )`,
  `CREATE TABLE IF NOT EXISTS audit_log (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    category TEXT NOT NULL,
    action TEXT NOT NULL,
    details TEXT,
    ts TEXT NOT NULL
  )`,
];

const CREATE_AUDIT_INDEX =
  'CREATE INDEX IF NOT EXISTS idx_audit_log_user_ts ON audit_log (user_id, ts DESC)';

// Each on its own; the ones on `user_id` fail until the 1.5.0 migration has added that column.
const INDEX_GROUP: readonly string[] = [
  'CREATE INDEX IF NOT EXISTS idx_messages_conv_ts ON messages (conv_id, ts)',
  'CREATE INDEX IF NOT EXISTS idx_messages_user_role_ts ON messages (user_id, role, ts DESC)',
  'CREATE INDEX IF NOT EXISTS idx_conversations_user_updated ON conversations (user_id, updated_at DESC)',
  'CREATE INDEX IF NOT EXISTS idx_outbox_due ON outbox (next_retry_at, attempts)',
  'CREATE INDEX IF NOT EXISTS idx_analytics_user_ts ON analytics_events (user_id, ts DESC)',
];

const CREATE_LAB_DEFINITIONS = `CREATE TABLE IF NOT EXISTS lab_test_definitions (
  id TEXT PRIMARY KEY,
  sort_order INTEGER DEFAULT 0,
  category TEXT NOT NULL,
  runner TEXT NOT NULL,
  host_command TEXT,
  script_path_key TEXT,
  duration_estimate TEXT,
  icon TEXT DEFAULT 'flask-conical',
  name_en TEXT NOT NULL,
  name_nb TEXT NOT NULL,
  summary_en TEXT NOT NULL,
  summary_nb TEXT NOT NULL,
  details_en TEXT NOT NULL,
  details_nb TEXT NOT NULL,
  what_it_measures_en TEXT,
  what_it_measures_nb TEXT,
  prerequisites_en TEXT,
  prerequisites_nb TEXT,
  enabled INTEGER DEFAULT 1
)`;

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
  const placeholders = FORBIDDEN_SETTING_KEYS.map((_, i) => `$${i + 1}`).join(', ');
  await db.execute(`DELETE FROM settings WHERE key IN (${placeholders})`, [
    ...FORBIDDEN_SETTING_KEYS,
  ]);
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

// --- running totals -------------------------------------------------------------------------

// Each owner's savings and token totals, kept up to date by triggers on `messages` as rows are
// written, replaced, changed and deleted, so reading them costs one row instead of a scan. One
// row's terms of the three sums:
//   tokens saved  tokens_saved, over every message
//   cost saved    customer_savings when above 0, else |cost_with_tarvo - cost_without_tarvo|
//   tokens used   compressed_tokens, over the assistant's messages
// `messages` counts the owner's rows; the row goes when it reaches 0, so the totals of deleted
// messages leave no rounding residue behind.
const CREATE_TOTALS = `CREATE TABLE IF NOT EXISTS message_totals (
  user_id TEXT PRIMARY KEY NOT NULL,
  messages INTEGER NOT NULL DEFAULT 0,
  tokens_saved INTEGER NOT NULL DEFAULT 0,
  cost_saved REAL NOT NULL DEFAULT 0,
  tokens_used INTEGER NOT NULL DEFAULT 0
)`;

function rowTerms(row: string): [string, string, string] {
  return [
    `COALESCE(${row}.tokens_saved, 0)`,
    `CASE WHEN ${row}.customer_savings IS NOT NULL AND ${row}.customer_savings > 0 THEN ${row}.customer_savings ` +
      `ELSE ABS(COALESCE(${row}.cost_with_tarvo, 0) - COALESCE(${row}.cost_without_tarvo, 0)) END`,
    `CASE WHEN ${row}.role = 'assistant' THEN COALESCE(${row}.compressed_tokens, 0) ELSE 0 END`,
  ];
}

function addRow(row: string): string {
  const [tokens, cost, used] = rowTerms(row);
  return `INSERT INTO message_totals (user_id, messages, tokens_saved, cost_saved, tokens_used)
      SELECT ${row}.user_id, 1, ${tokens}, ${cost}, ${used} WHERE ${row}.user_id IS NOT NULL
      ON CONFLICT (user_id) DO UPDATE SET messages = messages + 1,
        tokens_saved = tokens_saved + excluded.tokens_saved,
        cost_saved = cost_saved + excluded.cost_saved,
        tokens_used = tokens_used + excluded.tokens_used;`;
}

// `owner` and `terms` are expressions for the row being taken off.
function takeRow(owner: string, terms: [string, string, string]): string {
  const [tokens, cost, used] = terms;
  return `UPDATE message_totals SET messages = messages - 1, tokens_saved = tokens_saved - ${tokens},
        cost_saved = cost_saved - ${cost}, tokens_used = tokens_used - ${used}
      WHERE user_id = ${owner};
    DELETE FROM message_totals WHERE user_id = ${owner} AND messages <= 0;`;
}

const replacedRow = (expression: string) =>
  `(SELECT ${expression} FROM messages AS m WHERE m.id = NEW.id)`;

// INSERT OR REPLACE deletes the row it replaces without firing delete triggers (recursive
// triggers are off), so a replaced row is taken off before the insert, while it is still there.
const TOTALS_TRIGGERS: readonly string[] = [
  `CREATE TRIGGER IF NOT EXISTS message_totals_replace BEFORE INSERT ON messages
  BEGIN
    ${takeRow(replacedRow('m.user_id'), rowTerms('m').map(replacedRow) as [string, string, string])}
  END`,
  `CREATE TRIGGER IF NOT EXISTS message_totals_insert AFTER INSERT ON messages
  BEGIN
    ${addRow('NEW')}
  END`,
  `CREATE TRIGGER IF NOT EXISTS message_totals_update AFTER UPDATE OF user_id, role, tokens_saved,
    compressed_tokens, customer_savings, cost_with_tarvo, cost_without_tarvo ON messages
  BEGIN
    ${takeRow('OLD.user_id', rowTerms('OLD'))}
    ${addRow('NEW')}
  END`,
  `CREATE TRIGGER IF NOT EXISTS message_totals_delete AFTER DELETE ON messages
  BEGIN
    ${takeRow('OLD.user_id', rowTerms('OLD'))}
  END`,
];

// The totals of the rows already there are summed once, when the table is new: in the same
// transaction as the triggers, so no write falls between the sum and the first trigger.
const FILL_TOTALS = `INSERT INTO message_totals (user_id, messages, tokens_saved, cost_saved, tokens_used)
  SELECT m.user_id, COUNT(*), COALESCE(SUM(${rowTerms('m')[0]}), 0),
    COALESCE(SUM(${rowTerms('m')[1]}), 0), COALESCE(SUM(${rowTerms('m')[2]}), 0)
  FROM messages AS m WHERE m.user_id IS NOT NULL GROUP BY m.user_id`;

async function createTotals(db: DbHandle): Promise<void> {
  const existing = await db.select<unknown[]>(
    "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'message_totals'",
  );
  await db.execute(CREATE_TOTALS);
  for (const trigger of TOTALS_TRIGGERS) await db.execute(trigger);
  if (existing.length === 0) await db.execute(FILL_TOTALS);
}

// Everything up to the seeders; a failure here leaves the window without a handle.
async function initSchema(db: DbHandle): Promise<void> {
  for (const statement of CREATE_TABLES) await db.execute(statement);
  await db.execute(CREATE_AUDIT_INDEX);
  for (const statement of INDEX_GROUP) {
    try {
      await db.execute(statement);
    } catch (error) {
      console.warn('[db] index creation failed:', statement, error);
    }
  }
  await db.execute(CREATE_LAB_DEFINITIONS);
  const seeded = SEEDED_SETTINGS.map((_, i) => `($${i + 1}, '')`).join(', ');
  await db.execute(`INSERT OR IGNORE INTO settings (key, value) VALUES ${seeded}`, [
    ...SEEDED_SETTINGS,
  ]);
  await migrate(db);
  await createTotals(db);
}

// Every table, index and trigger the schema step creates, by name.
const SCHEMA_OBJECTS: readonly string[] = [
  ...CREATE_TABLES,
  CREATE_AUDIT_INDEX,
  ...INDEX_GROUP,
  CREATE_LAB_DEFINITIONS,
  CREATE_TOTALS,
  ...TOTALS_TRIGGERS,
].map((statement) => /^CREATE (?:TABLE|INDEX|TRIGGER) IF NOT EXISTS (\w+)/.exec(statement)?.[1] ?? statement);

// True when the schema step would change nothing: every object there, the seeded settings there
// and DB_VERSION current. One read, so a warm start and the second window skip the step.
async function schemaIsCurrent(db: DbHandle): Promise<boolean> {
  const objects = SCHEMA_OBJECTS.map((_, i) => `$${i + 1}`).join(', ');
  const keys = SEEDED_SETTINGS.map((_, i) => `$${SCHEMA_OBJECTS.length + i + 1}`).join(', ');
  try {
    const rows = await db.select<{ objects: number; seeded: number; version: string | null }[]>(
      `SELECT (SELECT COUNT(*) FROM sqlite_master WHERE name IN (${objects})) AS objects,
         (SELECT COUNT(*) FROM settings WHERE key IN (${keys})) AS seeded,
         (SELECT value FROM settings WHERE key = 'DB_VERSION') AS version`,
      [...SCHEMA_OBJECTS, ...SEEDED_SETTINGS],
    );
    const row = rows[0];
    return (
      row !== undefined &&
      row.objects === SCHEMA_OBJECTS.length &&
      row.seeded === SEEDED_SETTINGS.length &&
      row.version !== null &&
      compareDottedVersions(row.version, SCHEMA_VERSION) >= 0
    );
  } catch {
    // No settings table yet: a new database.
    return false;
  }
}

// One transaction around `work`, each statement its own call on the plug-in's connection (which
// runs a database's calls one at a time, in order). A failure rolls all of it back.
async function inTransaction(db: DbHandle, work: () => Promise<void>): Promise<void> {
  await db.execute('BEGIN IMMEDIATE');
  try {
    await work();
    await db.execute('COMMIT');
  } catch (error) {
    try {
      await db.execute('ROLLBACK');
    } catch (rollbackError) {
      console.warn('[db] rollback failed:', rollbackError);
    }
    throw error;
  }
}

// Both windows share the database connection; the schema step runs in one window at a time, so
// the second finds it done instead of starting a transaction inside the first one's.
const SCHEMA_LOCK = 'tvq-db-schema';

function underSchemaLock<T>(work: () => Promise<T>): Promise<T> {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  return locks ? (locks.request(SCHEMA_LOCK, work) as Promise<T>) : work();
}

async function prepareSchema(db: DbHandle): Promise<void> {
  await underSchemaLock(async () => {
    if (await schemaIsCurrent(db)) return;
    // Outside the transaction: the journal mode cannot change inside one.
    await runPragmas(db);
    await inTransaction(db, () => initSchema(db));
  });
  await pruneRetention(db);
}

const loadFromShell: DatabaseLoader = () => Database.load(DB_PATH);

let loader: DatabaseLoader = loadFromShell;
let handle: DbHandle | null = null;
let ready: Promise<DbHandle> | null = null;
let generation = 0;

// The handle is published once the schema is in place; only then does any caller receive it, and
// the seeders (which fetch it through `getDb` themselves) run after that. A failure before it is
// published reaches every waiting caller and is tried again by the next call.
function open(): { ready: Promise<DbHandle>; done: Promise<DbHandle> } {
  const opening = generation;
  const schemaReady = (async () => {
    const db = await loader();
    await prepareSchema(db);
    if (opening === generation) handle = db;
    return db;
  })();
  const done = schemaReady.then(async (db) => {
    await seedHelpContent();
    await seedLabTestDefinitions();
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
