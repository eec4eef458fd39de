// Runs the token analytics benchmark in a real WebKitGTK page (MiniBrowser over WebDriver) and
// prints what the page measured: from mounting the page until the frame that shows it, and until
// its three charts are drawn, with the store as it is at 50,000 messages in the local database.
// Started by `bench/render/run analytics` inside a private headless session; see bench/README.md.
import { median, reportLoad, startBrowser } from './browser';

interface Result {
  error?: string;
  open: number;
  points: number;
  conversations: number;
  drawn: boolean;
  firstPaintMs: number;
  chartsPaintedMs: number;
  ratesPaintedMs: number;
  dots: number;
}

const TARGET_MS = 300;

const partAt = process.argv.indexOf('--part');
const part = partAt >= 0 ? process.argv[partAt + 1] : 'page';

function argument(name: string, fallback: number): number {
  const at = process.argv.indexOf(name);
  return at >= 0 ? Number(process.argv[at + 1]) : fallback;
}

async function main() {
  const runs = argument('--runs', 5);
  const cases = [
    { open: argument('--open', 2000), points: argument('--points', 1000) },
    { open: 50_000, points: argument('--points', 1000) },
  ];
  reportLoad('start');
  const browser = await startBrowser();
  const medians: string[] = [];
  try {
    for (const { open, points } of cases) {
      const results: Result[] = [];
      for (let i = 0; i < runs; ++i) {
        await browser.navigate(`analytics.html?open=${open}&points=${points}&part=${part}&run=${i}`);
        const result = await browser.waitFor<Result>('return window.__BENCH__ ?? null', 'the analytics benchmark page');
        if (result.error) throw new Error(result.error);
        if (!result.drawn) throw new Error('the charts were not drawn');
        results.push(result);
        console.log(
          `open ${open}, ${points} points, run ${i + 1}: page shown ${result.firstPaintMs} ms, charts drawn ` +
            `${result.chartsPaintedMs} ms, then the exchange rates ${result.ratesPaintedMs} ms ` +
            `(${result.conversations} conversations, ${result.dots} dots)`,
        );
      }
      const shown = median(results.map((r) => r.chartsPaintedMs));
      const rates = median(results.map((r) => r.ratesPaintedMs));
      medians.push(
        `open conversation of ${open} (${points} memory points): shown with its charts in ${shown} ms ` +
          `(target ≤ ${TARGET_MS} ms with the reads: see bench/database/run analytics); ` +
          `the exchange rates arriving then: ${rates} ms`,
      );
    }
  } finally {
    await browser.close();
  }
  console.log(`\nmedians of ${runs} runs`);
  for (const line of medians) console.log(line);
  reportLoad('end');
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
