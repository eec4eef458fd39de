// Test-only: the database handle of the SQL plug-in, over a real SQLite engine (better-sqlite3) in
// the test process. Values travel as they do through the command channel (JSON: whole numbers
// bind as INTEGER, others as REAL, booleans as 1 or 0, objects as JSON text, absent as NULL),
// "$N" binds values[N - 1] by name as the host does, and failures reject with the host's text.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import BetterSqlite3 from 'better-sqlite3';
import type { DbHandle } from '../lib/persistence/db';
import { SQL_BATCHES } from '../lib/persistence/dbSchema';
import type { QueryResult, SqlValue } from '../shell/sql';

type Bound = bigint | number | string | null;

function bindable(value: unknown): Bound {
  if (value === null) return null;
  if (typeof value === 'boolean') return value ? 1n : 0n;
  if (typeof value === 'number') return Number.isSafeInteger(value) ? BigInt(value) : value;
  if (typeof value === 'string') return value;
  return JSON.stringify(value);
}

// The values as the host receives them: the channel's JSON turns undefined into null, NaN and the
// infinities into null.
function overTheChannel(values: SqlValue[]): unknown[] {
  return JSON.parse(JSON.stringify(values.map((v) => v ?? null))) as unknown[];
}

function namedParameters(query: string, values: SqlValue[]): Record<string, Bound> {
  const decoded = overTheChannel(values);
  let highest = decoded.length;
  for (const match of query.matchAll(/\$(\d+)/g)) highest = Math.max(highest, Number(match[1]));
  const named: Record<string, Bound> = {};
  for (let n = 1; n <= highest; ++n) named[String(n)] = bindable(decoded[n - 1] ?? null);
  return named;
}

function hostError(error: unknown): string {
  if (error instanceof BetterSqlite3.SqliteError) {
    return `error returned from database: (code: ${error.code}) ${error.message}`;
  }
  return error instanceof Error ? error.message : String(error);
}

export interface SqliteDatabaseOptions {
  // SQLite's 'now' for datetime('now', modifier), as "YYYY-MM-DD HH:MM:SS".
  now?: string;
}

export class SqliteDatabase implements DbHandle {
  readonly raw: BetterSqlite3.Database;
  private readonly clock: BetterSqlite3.Database | null = null;

  constructor(file: string, options: SqliteDatabaseOptions = {}) {
    this.raw = new BetterSqlite3(file);
    // The plug-in turns foreign keys on for every connection it opens.
    this.raw.pragma('foreign_keys = ON');
    const fixedNow = options.now;
    if (fixedNow !== undefined) {
      const clock = new BetterSqlite3(':memory:');
      this.clock = clock;
      const shifted = clock.prepare<[string, string]>('SELECT datetime(?, ?)').pluck();
      this.raw.function('datetime', (time: unknown, modifier: unknown) =>
        shifted.get(time === 'now' ? fixedNow : String(time), String(modifier)),
      );
    }
  }

  async execute(query: string, values: SqlValue[] = []): Promise<QueryResult> {
    try {
      const statement = this.raw.prepare(query);
      const params = namedParameters(query, values);
      if (statement.reader) {
        statement.all(params);
        return { rowsAffected: 0, lastInsertId: 0 };
      }
      const info = statement.run(params);
      return { rowsAffected: info.changes, lastInsertId: Number(info.lastInsertRowid) };
    } catch (error) {
      throw hostError(error);
    }
  }

  async select<T>(query: string, values: SqlValue[] = []): Promise<T> {
    try {
      return this.raw.prepare(query).all(namedParameters(query, values)) as T;
    } catch (error) {
      throw hostError(error);
    }
  }

  // As the plug-in runs a batch: its fixed statements in one transaction, all or nothing.
  async batch(name: string): Promise<void> {
    const statements = Object.hasOwn(SQL_BATCHES, name) ? SQL_BATCHES[name] : undefined;
    if (!statements) throw `no batch named ${name}`;
    if (this.raw.inTransaction) {
      throw 'a transaction is already open on this database: a batch runs only in its own';
    }
    let index = 0;
    try {
      this.raw
        .transaction(() => {
          for (const [i, statement] of statements.entries()) {
            index = i;
            this.raw.prepare(statement).run();
          }
        })
        .immediate();
    } catch (error) {
      throw `${hostError(error)} (statement ${index + 1} of the batch)`;
    }
  }

  close(): void {
    this.raw.close();
    this.clock?.close();
  }
}

// A private directory for one test's database files.
export function makeTempDir(): { dir: string; file: string; remove(): void } {
  const dir = mkdtempSync(join(tmpdir(), 'tvq-db-'));
  return {
    dir,
    file: join(dir, 'tvq.db'),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}
