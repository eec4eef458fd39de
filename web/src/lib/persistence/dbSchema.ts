// The schema's statement list (dbSchema.json) as the page reads it: each statement's lines joined.
// The host holds the same list and runs it when asked for it by name (see db.ts), so the page
// loads it only when it runs statements of the list itself: an older database's tables, and the
// list one statement at a time when the host cannot run it.
import schemaBatches from './dbSchema.json';

type StatementLines = string | readonly string[];

const statementText = (statement: StatementLines): string =>
  typeof statement === 'string' ? statement : statement.join('\n');

export const SQL_BATCHES: Readonly<Record<string, readonly string[]>> = Object.fromEntries(
  Object.entries(schemaBatches as Record<string, readonly StatementLines[]>).map(
    ([name, statements]) => [name, statements.map(statementText)],
  ),
);

// The list the host runs by the name "schema" (see SCHEMA_BATCH in db.ts).
export const SCHEMA_STATEMENTS: readonly string[] = SQL_BATCHES.schema ?? [];
export const CREATE_TABLES = SCHEMA_STATEMENTS.filter((s) => s.startsWith('CREATE TABLE'));

// The table, index or trigger a statement creates; null for any other statement.
export const objectName = (statement: string) =>
  /^CREATE (?:TABLE|INDEX|TRIGGER) IF NOT EXISTS (\w+)/.exec(statement)?.[1] ?? null;
