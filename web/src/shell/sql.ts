// The SQL plug-in: a database handle with load, execute, select, batch and close.
import { invoke } from './core';

export type SqlValue = string | number | boolean | null | undefined;

export interface QueryResult {
  rowsAffected: number;
  lastInsertId: number;
}

export class Database {
  private constructor(readonly path: string) {}

  static async load(path: string): Promise<Database> {
    const loaded = await invoke<string>('plugin:sql|load', { db: path });
    return new Database(loaded);
  }

  async execute(query: string, values: SqlValue[] = []): Promise<QueryResult> {
    const [rowsAffected, lastInsertId] = await invoke<[number, number]>('plugin:sql|execute', {
      db: this.path,
      query,
      values: values.map((v) => v ?? null),
    });
    return { rowsAffected, lastInsertId };
  }

  select<T>(query: string, values: SqlValue[] = []): Promise<T> {
    return invoke<T>('plugin:sql|select', {
      db: this.path,
      query,
      values: values.map((v) => v ?? null),
    });
  }

  // Runs the plug-in's fixed statement list `name` in one transaction of its own.
  async batch(name: string): Promise<void> {
    await invoke<null>('plugin:sql|batch', { db: this.path, name });
  }

  async close(): Promise<boolean> {
    return invoke<boolean>('plugin:sql|close', { db: this.path });
  }
}
