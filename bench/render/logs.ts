// Runs the request log benchmark in a real WebKitGTK page (MiniBrowser over WebDriver) and prints
// what the page measured: from rendering the page until the frame that shows its 500 rows.
// Started by `bench/render/run logs` inside a private headless session; see bench/README.md.
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { median, reportLoad, startBrowser } from './browser';

interface Result {
  error?: string;
  rows: number;
  opens: number[];
  open: { median: number; p95: number; max: number };
  commits: number[];
  commit: { median: number };
}

async function main() {
  const argv = process.argv.slice(2);
  const runsArg = argv.indexOf('--runs');
  const runs = runsArg >= 0 ? Number(argv[runsArg + 1]) : 3;
  const shotsArg = argv.indexOf('--shots');
  const shots = shotsArg >= 0 ? resolve(argv[shotsArg + 1]!) : null;
  if (shots) await mkdir(shots, { recursive: true });
  reportLoad('start');
  const browser = await startBrowser();
  const results: Result[] = [];
  try {
    for (let i = 0; i < runs; ++i) {
      await browser.navigate(`logs.html?run=${i}`);
      const result = await browser.waitFor<Result>('return window.__BENCH__ ?? null', 'the logs benchmark page');
      if (result.error) throw new Error(result.error);
      results.push(result);
      console.log(`run ${i + 1}: ${result.rows} rows, open ${result.opens.join(' / ')} ms (median ${result.open.median}); rows in the document after ${result.commits.join(' / ')} ms (median ${result.commit.median})`);
      if (shots && i === 0) await browser.session.screenshot(join(shots, 'request-log-500.png'));
    }
  } finally {
    await browser.close();
  }
  const open = median(results.map((r) => r.open.median));
  const first = median(results.map((r) => r.opens[0] ?? NaN));
  const commit = median(results.map((r) => r.commit.median));
  console.log(`\nmedians of ${runs} runs: the request log with 500 rows on the page in ${open} ms (first open ${first} ms; in the document after ${commit} ms)`);
  console.log(`target ≤ 300 ms: ${Math.max(open, first) <= 300 ? 'met' : 'NOT met'}`);
  reportLoad('end');
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
