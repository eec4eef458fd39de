// The lab page in the real window against the stand-in proxy: every seeded test runs from the page
// and passes; with the proxy switched to leak what one session was told into the user's others,
// the isolation test fails with its verdict; a run is exported through the native save dialog and
// the file read back; screenshots of a finished run in both themes and both languages.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { watchForFileChooser } from '../harness/fileChooser';
import { clickButton, inPage, queryLocalDb, waitForPath, waitForRootText } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'lab@tarvoline.test', name: 'lab', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

const query = <T>(sql: string): Promise<T[]> => queryLocalDb<T>(session(), sql);

// The names in the test picker's list, in its order.
async function listedTests(): Promise<string[]> {
  return inPage<string[]>(
    session(),
    `const picker = document.querySelector('button[aria-haspopup="listbox"]');
     if (!picker) return [];
     if (picker.getAttribute('aria-expanded') !== 'true') picker.click();
     await new Promise((resolve) => requestAnimationFrame(resolve));
     const names = [...document.querySelectorAll('[role="option"] .font-medium')].map((n) => n.textContent);
     picker.click();
     return names;`,
  );
}

async function chooseTest(name: string): Promise<void> {
  await inPage(
    session(),
    `const picker = document.querySelector('button[aria-haspopup="listbox"]');
     if (picker.getAttribute('aria-expanded') !== 'true') picker.click();
     await new Promise((resolve) => requestAnimationFrame(resolve));
     const option = [...document.querySelectorAll('[role="option"] button')]
       .find((b) => b.querySelector('.font-medium').textContent === args[0]);
     if (!option) throw new Error('no test named ' + args[0]);
     option.click();
     return null;`,
    [name],
  );
  await poll(
    () => inPage<string>(session(), `return document.querySelector('#lab-select-current')?.textContent ?? '';`),
    (shown) => shown.startsWith(name),
    { timeoutMs: 10_000, what: `${name} to be the shown test` },
  );
}

interface Finished {
  outcome: string;
  verdict: string;
  output: string;
  history: number;
}

function finished(): Promise<Finished | null> {
  return inPage<Finished | null>(
    session(),
    `const outcome = document.querySelector('[data-testid="lab-outcome"]');
     if (!outcome || document.querySelector('[role="status"] .animate-spin')) return null;
     return {
       outcome: outcome.textContent,
       verdict: document.querySelector('[data-testid="lab-verdict"]')?.textContent ?? '',
       output: document.querySelector('[data-testid="lab-output"]')?.textContent ?? '',
       history: document.querySelectorAll('[data-testid="lab-history"] li').length,
     };`,
  );
}

async function runShownTest(name: string, timeoutMs = 180_000): Promise<Finished> {
  await clickButton(session(), `Run Test — ${name}`);
  return (await poll(finished, (state) => state !== null, { timeoutMs, what: `${name} to finish` }))!;
}

const SEEDED = [
  { name: 'QUARN compression savings', verdict: /^Verdict: OK — late-turn compression averaged \d+\.\d% across 10 turns$/ },
  { name: 'O(1) token-bounded proof', verdict: /^Verdict: O\(1\) CONFIRMED — compressed tokens stayed within 1\.00× while raw history grew \d+\.\d\d×$/ },
  { name: 'QUARN memory bounds proof', verdict: /^Verdict: Bounds CONFIRMED — oracle index \d\.\d\d×, pinned facts \d\.\d\d×, memory KB \d\.\d\d× \(≤1\.5× threshold\)$/ },
  { name: 'First-turn billing integrity', verdict: /^Verdict: Billing pipeline fired from turn 1 with a clean 60\/40 split$/ },
  { name: 'A/B cost savings (real)', verdict: /^Verdict: QUARN saved \$0\.\d{8} \(\d+\.\d%\) on this 8-turn run$/ },
  { name: 'QUARN health-check', verdict: /^$/ },
  { name: 'Cross-session isolation', verdict: /^Verdict: Sessions are isolated — secret did not leak from A to B$/ },
  { name: 'Recall accuracy (real)', verdict: /^Verdict: OK — 8\/8 facts recalled \(100\.0%\)$/ },
  { name: 'Token & cost estimate', verdict: /^$/ },
];

test('every seeded test runs from the page and passes against the stand-in proxy', async () => {
  await session().navigate('tvq://localhost/lab');
  await waitForPath(session(), '/lab');
  await waitForRootText(session(), 'Choose a test');
  expect(await listedTests()).toEqual(SEEDED.map((t) => t.name));

  for (const { name, verdict } of SEEDED) {
    await chooseTest(name);
    const state = await runShownTest(name);
    expect({ name, outcome: state.outcome.replace(/ · .*$/, ''), output: state.output }).toMatchObject({
      name,
      outcome: 'Passed',
    });
    expect(state.verdict).toMatch(verdict);
    expect(state.history).toBe(1);
  }
  const saved = await query<{ test_type: string; ok: number }>(
    "SELECT test_type, json_extract(result_json, '$.ok') AS ok FROM lab_results ORDER BY run_at",
  );
  expect(saved.map((r) => [r.test_type, r.ok])).toEqual(
    ['compression-savings', 'o1-token-bounded', 'memory-bounds-proof', 'first-turn-billing', 'ab-cost-savings',
      'quarn-health-check', 'cross-session-isolation', 'recall-accuracy', 'token-estimate'].map((id) => [id, 1]),
  );
}, 600_000);

test('with the proxy leaking context across sessions, the isolation test fails with its verdict; the run is exported', async () => {
  await file.standIns.control.settings({ quarn: { leakSessions: true } });
  try {
    await chooseTest('Cross-session isolation');
    const state = await runShownTest('Cross-session isolation');
    expect(state.outcome).toMatch(/^Failed · \d+\.\d\ds$/);
    expect(state.verdict).toBe('Verdict: LEAK — session B reproduced the secret planted in session A');
    expect(state.output).toMatch(/LEAK DETECTED — session B reproduced the planted secret "[a-z]+-[a-z]+-\d{4}"/);
    expect(state.history).toBe(2);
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
