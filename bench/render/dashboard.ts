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

interface FloorResult {
  error?: string;
  bars: number;
  chartPaintedMs: number;
}

// The page's chart drawn within this many times the chart floor's time.
const LIMIT_RATIO = 1.25;

async function main() {
  const runsArg = process.argv.indexOf('--runs');
  const runs = runsArg >= 0 ? Number(process.argv[runsArg + 1]) : 5;
  reportLoad('start');
  const browser = await startBrowser();
  const results: Result[] = [];
  const floors: FloorResult[] = [];
  const load = async <T extends { error?: string; bars: number }>(part: string, i: number) => {
    await browser.navigate(`dashboard.html?part=${part}&run=${i}`);
    const result = await browser.waitFor<T>('return window.__BENCH__ ?? null', `the dashboard benchmark page (${part})`);
    if (result.error) throw new Error(result.error);
    if (result.bars === 0) throw new Error(`the chart was not drawn (${part})`);
    return result;
  };
  try {
    for (let i = 0; i < runs; ++i) {
      // The floor before the page in odd runs and after it in even ones.
      if (i % 2 === 0) floors.push(await load<FloorResult>('floor', i));
      const result = await load<Result>('page', i);
      if (i % 2 === 1) floors.push(await load<FloorResult>('floor', i));
      results.push(result);
      const floor = floors.at(-1);
      console.log(
        `run ${i + 1}: first paint after the data ${result.firstPaintAfterDataMs} ms (read ${result.readMs} ms), ` +
          `chart drawn ${result.chartPaintedMs} ms, ` +
          `${result.bars} bars, ${result.conversations} conversations, ${result.dailyRowsRead} daily rows; PDFs ` +
          Object.entries(result.pdfMs)
            .map(([name, ms]) => `${name} ${ms} ms`)
            .join(', ') +
          `; the chart floor drawn ${floor?.chartPaintedMs} ms (${floor?.bars} bars)`,
      );
    }
  } finally {
    await browser.close();
  }
  const paint = median(results.map((r) => r.firstPaintAfterDataMs));
  console.log(`\nmedians of ${runs} runs`);
  console.log(`dashboard first paint after its data: ${paint} ms (target ≤ 100 ms: ${paint <= 100 ? 'met' : 'NOT met'})`);
  const chart = median(results.map((r) => r.chartPaintedMs));
  const floor = median(floors.map((r) => r.chartPaintedMs));
  const ratio = chart / floor;
  const perRun = results.map((r, i) => r.chartPaintedMs / (floors[i]?.chartPaintedMs ?? NaN)).sort((a, b) => a - b);
  console.log(`the 30-day chart drawn: ${chart} ms after the data`);
  console.log(
    `the chart floor ${floor} ms: ${ratio.toFixed(2)} x (per run ${perRun[0]?.toFixed(2)} to ${perRun.at(-1)?.toFixed(2)}), ` +
      `target <= ${LIMIT_RATIO} x: ${ratio <= LIMIT_RATIO ? 'met' : 'NOT met'}`,
  );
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
