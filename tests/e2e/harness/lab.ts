// The lab page of a signed-in window against the stand-in proxy: its seeded tests, and picking
// and running one of them from the page. The seeded tests run over several files, so that no
// file of the suite takes much longer than the others (see labSeeded*.test.ts).
import { expect, test } from 'vitest';
import { clickButton, inPage, queryLocalDb, waitForPath, waitForRootText } from './page';
import type { SignedInFile } from './signedIn';
import { poll, type Session } from './webdriver';

// The seeded tests in the picker's order: the name shown, the id a run is stored under, and the
// verdict of a passing run against the stand-in proxy.
export const SEEDED = [
  { name: 'QUARN compression savings', id: 'compression-savings', verdict: /^Verdict: OK — late-turn compression averaged \d+\.\d% across 10 turns$/ },
  { name: 'O(1) token-bounded proof', id: 'o1-token-bounded', verdict: /^Verdict: O\(1\) CONFIRMED — compressed tokens stayed within 1\.00× while raw history grew \d+\.\d\d×$/ },
  { name: 'QUARN memory bounds proof', id: 'memory-bounds-proof', verdict: /^Verdict: Bounds CONFIRMED — oracle index \d\.\d\d×, pinned facts \d\.\d\d×, memory KB \d\.\d\d× \(≤1\.5× threshold\)$/ },
  { name: 'First-turn billing integrity', id: 'first-turn-billing', verdict: /^Verdict: Billing pipeline fired from turn 1 with a clean 60\/40 split$/ },
  { name: 'A/B cost savings (real)', id: 'ab-cost-savings', verdict: /^Verdict: QUARN saved \$0\.\d{8} \(\d+\.\d%\) on this 8-turn run$/ },
  { name: 'QUARN health-check', id: 'quarn-health-check', verdict: /^$/ },
  { name: 'Cross-session isolation', id: 'cross-session-isolation', verdict: /^Verdict: Sessions are isolated — secret did not leak from A to B$/ },
  { name: 'Recall accuracy (real)', id: 'recall-accuracy', verdict: /^Verdict: OK — 8\/8 facts recalled \(100\.0%\)$/ },
  { name: 'Token & cost estimate', id: 'token-estimate', verdict: /^$/ },
];

export interface Finished {
  outcome: string;
  verdict: string;
  output: string;
  history: number;
}

export interface LabPage {
  openLab(): Promise<void>;
  // The names in the test picker's list, in its order.
  listedTests(): Promise<string[]>;
  chooseTest(name: string): Promise<void>;
  // Runs the shown test and waits for its outcome.
  runShownTest(name: string, timeoutMs?: number): Promise<Finished>;
}

export function labPage(session: () => Session): LabPage {
  const listedTests = () =>
    inPage<string[]>(
      session(),
      `const picker = document.querySelector('button[aria-haspopup="listbox"]');
       if (!picker) return [];
       if (picker.getAttribute('aria-expanded') !== 'true') picker.click();
       await new Promise((resolve) => requestAnimationFrame(resolve));
       const names = [...document.querySelectorAll('[role="option"] .font-medium')].map((n) => n.textContent);
       picker.click();
       return names;`,
    );

  const finished = () =>
    inPage<Finished | null>(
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

  return {
    async openLab() {
      await session().navigate('tvq://localhost/lab');
      await waitForPath(session(), '/lab');
      await waitForRootText(session(), 'Choose a test');
    },
    listedTests,
    async chooseTest(name) {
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
    },
    async runShownTest(name, timeoutMs = 180_000) {
      await clickButton(session(), `Run Test — ${name}`);
      return (await poll(finished, (state) => state !== null, { timeoutMs, what: `${name} to finish` }))!;
    },
  };
}

// One test of the file: each of the seeded tests `names` runs from the page and passes, and is
// stored once, in that order.
export function testSeededRuns(file: SignedInFile, names: readonly string[]): void {
  const chosen = names.map((name) => {
    const seeded = SEEDED.find((t) => t.name === name);
    if (!seeded) throw new Error(`no seeded test named ${name}`);
    return seeded;
  });
  test(`seeded tests run from the page and pass against the stand-in proxy: ${names.join(', ')}`, async () => {
    const session = () => file.run.app.session;
    const lab = labPage(session);
    await lab.openLab();
    for (const { name, verdict } of chosen) {
      await lab.chooseTest(name);
      const state = await lab.runShownTest(name);
      expect({ name, outcome: state.outcome.replace(/ · .*$/, ''), output: state.output }).toMatchObject({
        name,
        outcome: 'Passed',
      });
      expect(state.verdict).toMatch(verdict);
      expect(state.history).toBe(1);
    }
    const saved = await queryLocalDb<{ test_type: string; ok: number }>(
      session(),
      "SELECT test_type, json_extract(result_json, '$.ok') AS ok FROM lab_results ORDER BY run_at",
    );
    expect(saved.map((r) => [r.test_type, r.ok])).toEqual(chosen.map(({ id }) => [id, 1]));
  }, 600_000);
}
