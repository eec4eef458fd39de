// Runs the dashboard and reports benchmark in a real WebKitGTK page (MiniBrowser over WebDriver)
// and prints what the page measured: the dashboard's first paint after its data arrives, with a
// year of daily history and 2,000 local conversations, and the time to build each PDF report.
// Started by `bench/render/run dashboard` inside a private headless session; see bench/README.md.
import { median, reportLoad, startBrowser } from './browser';

interface Result {
  error?: string;
  conversations: number;
  dailyRowsRead: number;
  bars: number;
  readMs: number;
  firstPaintAfterDataMs: number;
  chartPaintedMs: number;
  pdfMs: Record<string, number>;
  pdfBytes: Record<string, number>;
}

async function main() {
  const runsArg = process.argv.indexOf('--runs');
  const runs = runsArg >= 0 ? Number(process.argv[runsArg + 1]) : 5;
  reportLoad('start');
  const browser = await startBrowser();
  const results: Result[] = [];
  try {
    for (let i = 0; i < runs; ++i) {
      await browser.navigate(`dashboard.html?run=${i}`);
      const result = await browser.waitFor<Result>('return window.__BENCH__ ?? null', 'the dashboard benchmark page');
      if (result.error) throw new Error(result.error);
      results.push(result);
      console.log(
        `run ${i + 1}: first paint after the data ${result.firstPaintAfterDataMs} ms (read ${result.readMs} ms), ` +
          `chart drawn ${result.chartPaintedMs} ms, ` +
          `${result.bars} bars, ${result.conversations} conversations, ${result.dailyRowsRead} daily rows; PDFs ` +
          Object.entries(result.pdfMs)
            .map(([name, ms]) => `${name} ${ms} ms`)
            .join(', '),
      );
    }
  } finally {
    await browser.close();
  }
  const paint = median(results.map((r) => r.firstPaintAfterDataMs));
  console.log(`\nmedians of ${runs} runs`);
  console.log(`dashboard first paint after its data: ${paint} ms (target ≤ 100 ms: ${paint <= 100 ? 'met' : 'NOT met'})`);
  console.log(`the 30-day chart drawn: ${median(results.map((r) => r.chartPaintedMs))} ms after the data`);
  for (const name of Object.keys(results[0]?.pdfMs ?? {})) {
    const ms = median(results.map((r) => r.pdfMs[name] ?? NaN));
    const kb = Math.round((results[0]?.pdfBytes[name] ?? 0) / 1024);
    console.log(`PDF ${name}: ${ms} ms, ${kb} KiB (target ≤ 1000 ms: ${ms <= 1000 ? 'met' : 'NOT met'})`);
  }
  reportLoad('end');
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
