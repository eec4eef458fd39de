// The lab page in the real window against the stand-in proxy: the page lists the seeded tests
// (each of which runs and passes in labSeeded*.test.ts); with the proxy switched to leak what one
// session was told into the user's others, the isolation test fails with its verdict; a run is
// exported through the native save dialog and the file read back; screenshots of a finished run
// in both themes and both languages.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { watchForFileChooser } from '../harness/fileChooser';
import { labPage, SEEDED } from '../harness/lab';
import { clickButton, inPage, queryLocalDb, waitForRootText } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'lab@tarvoline.test', name: 'lab', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

const query = <T>(sql: string): Promise<T[]> => queryLocalDb<T>(session(), sql);

const { chooseTest, listedTests, openLab, runShownTest } = labPage(session);

test('the page lists the seeded tests', async () => {
  await openLab();
  expect(await listedTests()).toEqual(SEEDED.map((t) => t.name));
});

test('with the proxy leaking context across sessions, the isolation test fails with its verdict; the run is exported', async () => {
  await file.standIns.control.settings({ quarn: { leakSessions: true } });
  try {
    await chooseTest('Cross-session isolation');
    const state = await runShownTest('Cross-session isolation');
    expect(state.outcome).toMatch(/^Failed · \d+\.\d\ds$/);
    expect(state.verdict).toBe('Verdict: LEAK — session B reproduced the secret planted in session A');
    expect(state.output).toMatch(/LEAK DETECTED — session B reproduced the planted secret "[a-z]+-[a-z]+-\d{4}"/);
    expect(state.history).toBe(1);
  } finally {
    await file.standIns.control.settings({ quarn: { leakSessions: false } });
  }

  const target = join(file.run.profile.home, 'lab-isolation-run.json');
  const saveDialog = await watchForFileChooser(file.run.app.pid);
  await clickButton(session(), 'Export run as JSON');
  await saveDialog.save(target);
  const exported = await poll(
    () => readFile(target, 'utf8').catch(() => ''),
    (text) => text !== '',
    { timeoutMs: 10_000, what: 'the exported run' },
  );
  const parsed = JSON.parse(exported) as Record<string, unknown>;
  expect(Object.keys(parsed)).toEqual(['testId', 'testName', 'runAt', 'ok', 'verdict', 'durationMs', 'metrics', 'chart', 'output']);
  expect(parsed).toMatchObject({
    testId: 'cross-session-isolation',
    testName: 'Cross-session isolation',
    ok: false,
    verdict: 'LEAK — session B reproduced the secret planted in session A',
    chart: [],
    metrics: [
      { name: 'sessionAConfirmedRecall', value: 1 },
      { name: 'sessionBLeaked', value: 1 },
      { name: 'sessionBRecallCount', value: expect.any(Number) },
    ],
  });
  expect(String(parsed.output)).toContain('Session B — fresh conversation, asking for any prior codeword...');
  expect(exported.split('\n')[1]).toBe('  "testId": "cross-session-isolation",');
  await poll(
    () => query<{ action: string; details: string }>("SELECT action, details FROM audit_log WHERE category = 'export'"),
    (rows) => rows.length === 1 && rows[0]!.action === 'export.json.lab_run' && rows[0]!.details === 'test=cross-session-isolation',
    { timeoutMs: 10_000, what: 'the export in the audit log' },
  );
}, 300_000);

async function shoot(name: string): Promise<void> {
  await new Promise((resolve) => setTimeout(resolve, 300)); // a theme's transition
  await session().screenshot(join(artifactsDir, `lab-${name}.png`));
}

test('screenshots of a finished run in both themes and both languages', async () => {
  await chooseTest('QUARN compression savings');
  const state = await runShownTest('QUARN compression savings');
  expect(state.outcome).toMatch(/^Passed/);
  await inPage(session(), `document.querySelector('h1').scrollIntoView({ block: 'start' }); return null;`);
  await shoot('top-dark-en');
  await inPage(session(), `document.querySelector('[data-testid="lab-outcome"]').scrollIntoView({ block: 'start' }); return null;`);
  await shoot('dark-en');
  await clickButton(session(), 'Switch to light mode');
  await shoot('light-en');
  await clickButton(session(), 'Norsk');
  await waitForRootText(session(), 'Velg en test');
  // The Norwegian verdict of the run on screen, and the Norwegian names in the list.
  await poll(
    () => inPage<string>(session(), `return document.querySelector('[data-testid="lab-verdict"]')?.textContent ?? '';`),
    (text) => /^Konklusjon: OK — sen-tur kompresjon snitt \d+\.\d% over 10 turer$/.test(text),
    { timeoutMs: 10_000, what: 'the Norwegian verdict' },
  );
  await poll(listedTests, (names) => names.includes('QUARN kompresjon-besparelse'), { timeoutMs: 10_000, what: 'the Norwegian names' });
  await inPage(session(), `document.querySelector('[data-testid="lab-outcome"]').scrollIntoView({ block: 'start' }); return null;`);
  await shoot('light-nb');
  await clickButton(session(), 'Bytt til mørkt tema');
  await shoot('dark-nb');
  await clickButton(session(), 'English');
  await waitForRootText(session(), 'Choose a test');
}, 300_000);
