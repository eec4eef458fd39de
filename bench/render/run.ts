// Runs the message rendering benchmark in a real WebKitGTK page: MiniBrowser, driven over
// WebDriver, loads the built benchmark page from a loopback server, once per mode and run, and
// the figures the page measured are printed. Started by bench/render/run inside a private
// headless session; see bench/README.md.
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { median, minibrowser, reportLoad, startBrowser } from './browser';

interface Options {
  runs: number;
  count: number;
  shots: string | null;
}

function options(argv: string[]): Options {
  const found: Options = { runs: 3, count: 2000, shots: null };
  for (let i = 0; i < argv.length; ++i) {
    const value = argv[i + 1];
    if (argv[i] === '--runs' && value) found.runs = Number(value);
    else if (argv[i] === '--count' && value) found.count = Number(value);
    else if (argv[i] === '--shots' && value) found.shots = resolve(value);
    else continue;
    ++i;
  }
  return found;
}

interface Stats {
  median: number;
  p95: number;
  max: number;
}

interface Result {
  error?: string;
  mode: string;
  count: number;
  renderedRows: number;
  open: { commit: number; paint: number };
  hostileOpen: { commit: number; paint: number };
  switchOpenMs: Stats;
  distanceFromEndAfterOpen: number;
  scrollFrameMs: Stats;
  scrollDriftPx: Stats;
  scrollBackFrameMs: Stats;
  jumpToPaintMs: Stats;
  streamUpdateMs: Stats;
  distanceFromEndAfterStream: number;
  react: Record<string, { commits: number; ms: number }>;
}

async function main() {
  const { runs, count, shots } = options(process.argv.slice(2));
  const browser = await startBrowser();
  try {
    const { session } = browser;
    const open = async (query: string) => {
      await browser.navigate(`?${query}`);
      const result = await browser.waitFor<Result>('return window.__BENCH__ ?? null', `the benchmark page (${query})`);
      if (!result || result.error) throw new Error(`${query}: ${result?.error ?? 'no result'}`);
      return result;
    };

    if (shots) {
      await mkdir(shots, { recursive: true });
      for (const theme of ['dark', 'light']) {
        await open(`mode=showcase&theme=${theme}`);
        await session.screenshot(join(shots, `showcase-${theme}.png`));
      }
    }

    const results = new Map<string, Result[]>([
      ['list', []],
      ['all', []],
    ]);
    reportLoad('start');
    for (let run = 0; run < runs; ++run) {
      // Alternate the order, so drift on the machine hits both modes alike.
      const order = run % 2 === 0 ? ['list', 'all'] : ['all', 'list'];
      for (const mode of order) {
        const result = await open(`mode=${mode}&count=${count}`);
        console.log(
          `run ${run + 1} ${mode.padEnd(4)} open ${result.open.paint} ms (commit ${result.open.commit}), switch median ${result.switchOpenMs.median} ms  ` +
            `scroll frames median ${result.scrollFrameMs.median} p95 ${result.scrollFrameMs.p95} max ${result.scrollFrameMs.max} ms, back down median ${result.scrollBackFrameMs.median} p95 ${result.scrollBackFrameMs.p95}  ` +
            `drift p95 ${result.scrollDriftPx.p95} max ${result.scrollDriftPx.max} px  jump p95 ${result.jumpToPaintMs.p95} ms  stream update median ${result.streamUpdateMs.median} p95 ${result.streamUpdateMs.p95} ms  ` +
            `rows in the page ${result.renderedRows}  from the end: after open ${result.distanceFromEndAfterOpen} px, after stream ${result.distanceFromEndAfterStream} px  ` +
            `hostile answer open ${result.hostileOpen.paint} ms (script ${result.hostileOpen.commit})`,
        );
        const reactTimes = Object.entries(result.react).filter(([, r]) => r.commits > 0);
        if (reactTimes.length > 0)
          console.log(`       react: ${reactTimes.map(([phase, r]) => `${phase} ${r.commits} commits ${r.ms} ms`).join(', ')}`);
        results.get(mode)?.push(result);
        if (shots && run === 0) await session.screenshot(join(shots, `${mode}-at-the-end.png`));
      }
    }

    console.log(`\nmedians of ${runs} runs, ${count} messages, ${minibrowser}`);
    console.log('mode   open  switch   scroll frame median / p95 / max   jump p95   stream update p95   rows');
    for (const [mode, list] of results) {
      const m = (pick: (r: Result) => number, width = 7) => median(list.map(pick)).toFixed(1).padStart(width);
      console.log(
        `${mode.padEnd(4)} ${m((r) => r.open.paint)} ${m((r) => r.switchOpenMs.median)}   ` +
          `${m((r) => r.scrollFrameMs.median, 12)} / ${m((r) => r.scrollFrameMs.p95, 5)} / ${m((r) => r.scrollFrameMs.max, 5)}` +
          `   ${m((r) => r.jumpToPaintMs.p95)}   ${m((r) => r.streamUpdateMs.p95, 17)}   ${m((r) => r.renderedRows, 5)}   (ms)`,
      );
    }
    const list = results.get('list') ?? [];
    const worstOpen = median(list.map((r) => Math.max(r.open.paint, r.switchOpenMs.max)));
    console.log(
      `\ntarget: a ${count}-message conversation opens in ≤ 300 ms: ${worstOpen <= 300 ? 'met' : 'NOT met'} (median over runs of the slowest open, ${worstOpen.toFixed(1)} ms)`,
    );
    const hostileScript = median(list.map((r) => r.hostileOpen.commit));
    console.log(
      `target: a stored answer of 120,000 unclosed \\( opens with ≤ 100 ms of script: ${hostileScript <= 100 ? 'met' : 'NOT met'} (median ${hostileScript.toFixed(1)} ms; painted ${median(list.map((r) => r.hostileOpen.paint)).toFixed(1)} ms)`,
    );
    reportLoad('end');
  } finally {
    await browser.close();
  }
}

main().catch((error: unknown) => {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
});
