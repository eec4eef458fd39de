import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { createTestDb, type TestDb } from '../../test/dbFixture';
import { getLabTests } from './definitions';
import { listRecentRuns, saveLabRun } from './runs';

let db: TestDb;

beforeEach(async () => {
  db = createTestDb();
  await db.open();
});

afterEach(() => db.close());

// A new window's start on the same file: the seeding runs again.
async function restart() {
  await db.open();
}

const SEEDED = [
  'compression-savings',
  'o1-token-bounded',
  'memory-bounds-proof',
  'first-turn-billing',
  'ab-cost-savings',
  'quarn-health-check',
  'cross-session-isolation',
  'recall-accuracy',
  'token-estimate',
];

describe('the seeded definitions', () => {
  test('are listed by sort order in the interface language', async () => {
    const en = await getLabTests('en');
    expect(en.map((d) => d.id)).toEqual(SEEDED);
    expect(en[0]).toMatchObject({ name: 'QUARN compression savings', runner: 'in-app', icon: 'sliders-horizontal', durationEstimate: '~30s', enabled: true, hostCommand: '', scriptPathKey: '' });
    const nb = await getLabTests('nb');
    expect(nb.find((d) => d.id === 'token-estimate')).toMatchObject({ name: 'Token- og kostnadsestimat', category: 'estimation', durationEstimate: 'instant' });
    expect(nb.every((d) => d.summary !== '' && d.details.includes('\n\n') && d.whatItMeasures.includes(' · ') && d.prerequisites !== '')).toBe(true);
  });

  test('a restart restores edited rows, keeps other rows and disables every legacy script', async () => {
    const raw = db.raw();
    raw.prepare("UPDATE lab_test_definitions SET name_en = 'Edited', enabled = 0 WHERE id = 'recall-accuracy'").run();
    raw.prepare('DELETE FROM lab_test_definitions WHERE id = ?').run('token-estimate');
    const insert = raw.prepare(
      `INSERT INTO lab_test_definitions (id, sort_order, category, runner, host_command, script_path_key, name_en, name_nb,
         summary_en, summary_nb, details_en, details_nb, enabled) VALUES (?, ?, 'x', ?, 'run_script', 'SCRIPT_PATH', ?, ?, 's', 's', 'd', 'd', 1)`,
    );
    insert.run('scalability', 50, 'node-script', 'Scalability', 'Skalerbarhet');
    insert.run('custom-probe', 60, 'http-probe', 'Custom', 'Egen');

    await restart();
    await restart();

    const rows = raw.prepare('SELECT id, enabled, name_en FROM lab_test_definitions ORDER BY id').all();
    expect(rows).toEqual(
      expect.arrayContaining([
        { id: 'recall-accuracy', enabled: 1, name_en: 'Recall accuracy (real)' },
        { id: 'token-estimate', enabled: 1, name_en: 'Token & cost estimate' },
        { id: 'scalability', enabled: 0, name_en: 'Scalability' },
        { id: 'custom-probe', enabled: 1, name_en: 'Custom' },
      ]),
    );
    expect(rows).toHaveLength(11);
    expect((await getLabTests('en')).map((d) => d.id)).toEqual(['custom-probe', ...SEEDED]);
  });
});

describe('recent runs', () => {
  const insert = (id: string, testType: string, runAt: string, json: string, user: string) =>
    db
      .raw()
      .prepare('INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES (?, ?, ?, ?, ?)')
      .run(id, testType, runAt, json, user);

  test('only the signed-in user’s runs of the test, newest first, up to the limit', async () => {
    db.setUser('alice');
    insert('a1', 'recall-accuracy', '2026-05-01T10:00:00.000Z', '{"ok":true,"durationMs":1500,"output":"first"}', 'alice');
    insert('a2', 'recall-accuracy', '2026-05-03T10:00:00.000Z', '{"ok":false,"durationMs":20,"output":"third"}', 'alice');
    insert('a3', 'recall-accuracy', '2026-05-02T10:00:00.000Z', '{"ok":true,"durationMs":30,"output":"second"}', 'alice');
    insert('b1', 'recall-accuracy', '2026-05-04T10:00:00.000Z', '{"ok":true,"durationMs":1,"output":"bob"}', 'bob');
    insert('a4', 'token-estimate', '2026-05-05T10:00:00.000Z', '{"ok":true,"durationMs":1,"output":"other"}', 'alice');
    const runs = await listRecentRuns('recall-accuracy', 2);
    expect(runs.map((r) => [r.id, r.ok, r.durationMs, r.preview])).toEqual([
      ['a2', false, 20, 'third'],
      ['a3', true, 30, 'second'],
    ]);
  });

  test.each([
    { json: 'not json at all', ok: true, durationMs: null, preview: 'not json at all' },
    { json: '{"ok":"yes","durationMs":"12","output":7}', ok: true, durationMs: null, preview: '{"ok":"yes","durationMs":"12","output":7}' },
    { json: JSON.stringify({ ok: false, durationMs: 5, output: 'x'.repeat(300) }), ok: false, durationMs: 5, preview: 'x'.repeat(120) },
    { json: `{"broken": "${'y'.repeat(200)}`, ok: true, durationMs: null, preview: `{"broken": "${'y'.repeat(108)}` },
  ])('a stored result $json reads with its defaults where it says nothing usable', async ({ json, ok, durationMs, preview }) => {
    db.setUser('alice');
    insert('r', 'compression-savings', '2026-05-01T00:00:00.000Z', json, 'alice');
    expect(await listRecentRuns('compression-savings')).toEqual([
      { id: 'r', testType: 'compression-savings', runAt: '2026-05-01T00:00:00.000Z', ok, durationMs, preview },
    ]);
  });

  test('a saved run reads back; with nobody signed in nothing is saved and nothing listed', async () => {
    db.setUser('alice');
    await saveLabRun('token-estimate', { ok: true, durationMs: 3.5, output: 'Token & cost estimate' });
    expect(await listRecentRuns('token-estimate')).toMatchObject([{ ok: true, durationMs: 3.5, preview: 'Token & cost estimate' }]);
    db.setUser('');
    await saveLabRun('token-estimate', { ok: false, durationMs: 1, output: 'x' });
    expect(await listRecentRuns('token-estimate')).toEqual([]);
    expect(db.raw().prepare('SELECT COUNT(*) AS n FROM lab_results').get()).toEqual({ n: 1 });
  });
});
