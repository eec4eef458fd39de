// Runs the token analytics benchmark in a real WebKitGTK page (MiniBrowser over WebDriver) and
// prints what the page measured: from mounting the page until the frame that shows it, and until
// its three charts are drawn, with the store as it is at 50,000 messages in the local database.
// Each run also draws the chart floor (the same three charts from the same rows in a bare page,
// `part=floor`), before or after the page by turns, and the page with its charts is judged as a
// ratio to it. Started by `bench/render/run analytics` inside a private headless session; see bench/README.md.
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
// The page shown with its charts within this many times the chart floor's time.
const LIMIT_RATIO = 1.25;

const partAt = process.argv.indexOf('--part');
const part = (partAt >= 0 ? process.argv[partAt + 1] : undefined) ?? 'page';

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
      const floors: Result[] = [];
      const load = async (which: string, i: number) => {
        await browser.navigate(`analytics.html?open=${open}&points=${points}&part=${which}&run=${i}`);
        const result = await browser.waitFor<Result>('return window.__BENCH__ ?? null', 'the analytics benchmark page');
        if (result.error) throw new Error(result.error);
        if (!result.drawn) throw new Error(`the charts were not drawn (${which})`);
        return result;
      };
      for (let i = 0; i < runs; ++i) {
        // The floor only beside the whole page, before it in odd runs and after it in even ones.
        const withFloor = part === 'page';
        if (withFloor && i % 2 === 0) floors.push(await load('floor', i));
        const result = await load(part, i);
        if (withFloor && i % 2 === 1) floors.push(await load('floor', i));
        results.push(result);
        const floor = floors.at(-1);
        console.log(
          `open ${open}, ${points} points, run ${i + 1}: page shown ${result.firstPaintMs} ms, charts drawn ` +
            `${result.chartsPaintedMs} ms, then the exchange rates ${result.ratesPaintedMs} ms ` +
            `(${result.conversations} conversations, ${result.dots} dots)` +
            (floor ? `; the chart floor drawn ${floor.chartsPaintedMs} ms (${floor.dots} dots)` : ''),
        );
      }
      const shown = median(results.map((r) => r.chartsPaintedMs));
      const rates = median(results.map((r) => r.ratesPaintedMs));
      let verdict = '';
      if (floors.length > 0) {
        const floor = median(floors.map((r) => r.chartsPaintedMs));
        const ratio = shown / floor;
        const perRun = results.map((r, i) => r.chartsPaintedMs / (floors[i]?.chartsPaintedMs ?? NaN)).sort((a, b) => a - b);
        verdict =
          `; the chart floor ${floor} ms: ${ratio.toFixed(2)} x (per run ${perRun[0]?.toFixed(2)} to ${perRun.at(-1)?.toFixed(2)}), ` +
          `target <= ${LIMIT_RATIO} x: ${ratio <= LIMIT_RATIO ? 'met' : 'NOT met'}`;
      }
      medians.push(
        `open conversation of ${open} (${points} memory points): shown with its charts in ${shown} ms ` +
          `(target ≤ ${TARGET_MS} ms with the reads: see bench/database/run analytics); ` +
          `the exchange rates arriving then: ${rates} ms${verdict}`,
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
