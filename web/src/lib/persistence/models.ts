// The models table: the model-catalogue cache (not user-scoped).
import { getDb, type DbHandle } from './db';

// The fields of a catalogue model that the local cache keeps.
export interface CachedModel {
  id: string;
  name: string;
  // The provider's display name.
  provider: string;
  // The provider's id.
  providerKey: string;
  // USD per 1000 tokens.
  inputPricePer1k: number;
  outputPricePer1k: number;
  available: boolean;
}

export interface ModelRow {
  id: string;
  name: string;
  provider: string;
  provider_key: string;
  input_price_per_1k: number;
  output_price_per_1k: number;
  available: number | null;
  updated_at: string;
  user_id: string | null;
  categories: string | null;
}

export async function loadModels(): Promise<ModelRow[]> {
  const db = await getDb();
  return db.select<ModelRow[]>(
    `SELECT id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, available,
       updated_at, user_id, categories FROM models ORDER BY provider, name`,
  );
}

// The stamp of a cache refresh: the current time, or a millisecond after the newest stamp in the
// table when that is not older, so that rows of an earlier refresh never share the new stamp.
async function refreshStamp(db: DbHandle): Promise<string> {
  const current = Date.now();
  const rows = await db.select<{ last: string | null }[]>(
    'SELECT MAX(updated_at) AS last FROM models',
  );
  const last = rows[0]?.last ? Date.parse(rows[0].last) : Number.NaN;
  return new Date(Number.isFinite(last) && last >= current ? last + 1 : current).toISOString();
}

// Leaves the table holding exactly the given list, all rows with one refresh stamp.
export async function saveModels(models: readonly CachedModel[]): Promise<void> {
  if (models.length === 0) return;
  const db = await getDb();
  const stamp = await refreshStamp(db);
  for (const model of models) {
    await db.execute(
      `INSERT OR REPLACE INTO models
         (id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, available, updated_at)
       VALUES ($1, $2, $3, $4, $5, $6, $7, $8)`,
      [
        model.id,
        model.name,
        model.provider,
        model.providerKey,
        model.inputPricePer1k,
        model.outputPricePer1k,
        model.available ? 1 : 0,
        stamp,
      ],
    );
  }
  await db.execute('DELETE FROM models WHERE updated_at <> $1', [stamp]);
}

export async function getModelsLastUpdated(): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ last: string | null }[]>(
    'SELECT MAX(updated_at) AS last FROM models',
  );
  return rows[0]?.last ?? null;
}
