// Saved lab runs (`lab_results`): one row per run of the signed-in user, holding its outcome, its
// duration and its output.
import { getDb } from '../persistence/db';
import { getLocalUserId } from '../persistence/shared';

export interface SavedRun {
  ok: boolean;
  durationMs: number;
  output: string;
}

export interface LabRunSummary {
  id: string;
  testType: string;
  runAt: string;
  ok: boolean;
  durationMs: number | null;
  preview: string;
}

// Without a signed-in user nothing is saved; a failure is swallowed, the run stands all the same.
export async function saveLabRun(testType: string, run: SavedRun): Promise<void> {
  try {
    const userId = await getLocalUserId();
    if (userId === '') return;
    const db = await getDb();
    await db.execute(
      'INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES ($1, $2, $3, $4, $5)',
      [
        crypto.randomUUID(),
        testType,
        new Date().toISOString(),
        JSON.stringify({ ok: run.ok, durationMs: run.durationMs, output: run.output }),
        userId,
      ],
    );
  } catch {
    // The run is shown even when it could not be kept.
  }
}

const PREVIEW_LENGTH = 120;

function summaryOf(row: { id: string; test_type: string; run_at: string; result_json: string }): LabRunSummary {
  const summary: LabRunSummary = {
    id: row.id,
    testType: row.test_type,
    runAt: row.run_at,
    ok: true,
    durationMs: null,
    preview: row.result_json.slice(0, PREVIEW_LENGTH),
  };
  let parsed: unknown;
  try {
    parsed = JSON.parse(row.result_json);
  } catch {
    return summary;
  }
  if (typeof parsed === 'object' && parsed !== null) {
    const result = parsed as Record<string, unknown>;
    if (typeof result.ok === 'boolean') summary.ok = result.ok;
    if (typeof result.durationMs === 'number') summary.durationMs = result.durationMs;
    if (typeof result.output === 'string') summary.preview = result.output.slice(0, PREVIEW_LENGTH);
  }
  return summary;
}

// The signed-in user's runs of one test, newest first.
export async function listRecentRuns(testId: string, limit = 10): Promise<LabRunSummary[]> {
  const userId = await getLocalUserId();
  if (userId === '') return [];
  const db = await getDb();
  const rows = await db.select<{ id: string; test_type: string; run_at: string; result_json: string }[]>(
    `SELECT id, test_type, run_at, result_json FROM lab_results
     WHERE test_type = $1 AND user_id = $2 ORDER BY run_at DESC LIMIT $3`,
    [testId, userId, limit],
  );
  return rows.map(summaryOf);
}
