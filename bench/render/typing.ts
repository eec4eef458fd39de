// Runs the typing benchmark in a real WebKitGTK page: the chat column of the interface, keys typed
// into its input over WebDriver (trusted key events), once without a stream and twice while an
// answer streams through the interface's own send path at a fixed chunk rate: as built (the input
// is disabled while an answer is produced) and with the input held enabled. The figures the page
// measured are printed. Each run also streams the same answer at the same rate into the stream
// floor page (streamfloor.html: plain pre-wrapped text, no framework), in turn with the others,
// and the chat page's round trips and frame rate are judged as ratios to the floor's. Started by `bench/render/run typing` inside a private headless session;
// see bench/README.md.
import { median, minibrowser, reportLoad, startBrowser, type BenchBrowser } from './browser';
import { stats, type Stats } from './measure';

const TARGET_KEY_MS = 16;
const TARGET_CHUNKS_PER_SEC = 6000;
// The window answers a script call (until its next frame has run) within this while a stream runs,
// and shows the whole answer within the reveal's own pace of draining plus this.
const TARGET_ROUND_TRIP_MS = 50;
const DRAIN_SLACK_MS = 1000;
// The reveal's rule (a thirtieth of the queue a tick, at least 2 characters, every 16 ms).
const TICK_MS = 16;
const revealCount = (queued: number) => Math.min(queued, Math.max(2, Math.ceil(queued / 30)));

// How long the reveal, ticking on time, takes to show everything after the last chunk of a stream
// of `charsPerSec`: the queue it holds at that rate, drained tick by tick.
function paceDrainMs(charsPerSec: number): number {
  const perTick = (charsPerSec * TICK_MS) / 1000;
  let queued = 0;
  for (let i = 0; i < 5000; ++i) queued += perTick - revealCount(queued + perTick);
  let ticks = 0;
  for (; queued > 0; ++ticks) queued -= revealCount(Math.ceil(queued));
  return ticks * TICK_MS;
}
// One refresh at 60 Hz, with a millisecond for the jitter of the display's timer.
const FRAME_BUDGET_MS = 1000 / 60 + 1;

interface Phase {
  name: string;
  page: string;
  query: string;
  stream: boolean;
}

const PHASES: Phase[] = [
  { name: 'no stream', page: 'typing.html', query: 'stream=0', stream: false },
  { name: 'stream', page: 'typing.html', query: 'stream=1', stream: true },
  { name: 'stream+held', page: 'typing.html', query: 'stream=1&hold=1', stream: true },
  { name: 'floor', page: 'streamfloor.html', query: 'stream=1', stream: true },
];
// During a stream, the chat page's script round trip (p95 and slowest) at most this many times the
// floor's, and its frames per second at least this share of the floor's.
const LIMIT_TRIP_RATIO = 1.5;
const LIMIT_FPS_SHARE = 0.8;
const framesPerSec = (r: Result) => (r.frameMs.n * 1000) / r.measuredMs;

interface Options {
  runs: number;
  keys: number;
  seconds: number;
  interval: number;
  count: number;
  rate: number;
  views: string[];
  // The phases to run (`--only stream,floor`), or all of them.
  only: string[] | null;
  feed: string;
  answer: string;
  // A diagnosis of the page (`css=NAME`, see typing.tsx), or empty.
  css: string;
  // 0: the list is scrolled to its top while measuring (the answer out of view).
  follow: string;
  // Characters of a long finished answer last in the conversation (`long=N`), or 0.
  long: number;
}

function options(argv: string[]): Options {
  const found: Options = { runs: 3, keys: 400, seconds: 10, interval: 30, count: 300, rate: TARGET_CHUNKS_PER_SEC, views: ['chat'], only: null, feed: 'task', answer: 'mixed', css: '', follow: '', long: 0 };
  for (let i = 0; i < argv.length; ++i) {
    const value = argv[i + 1];
    if (value === undefined) break;
    const n = Number(value);
    if (argv[i] === '--runs' && n > 0) found.runs = n;
    else if (argv[i] === '--keys' && n > 0) found.keys = n;
    else if (argv[i] === '--seconds' && n > 0) found.seconds = n;
    else if (argv[i] === '--interval' && n >= 0) found.interval = n;
    else if (argv[i] === '--count' && n > 0) found.count = n;
    else if (argv[i] === '--rate' && n > 0) found.rate = n;
    else if (argv[i] === '--only' && value.split(',').every((name) => PHASES.some((p) => p.name === name))) found.only = value.split(',');
    else if (argv[i] === '--feed' && ['task', 'batch'].includes(value)) found.feed = value;
    else if (argv[i] === '--answer' && ['mixed', 'prose'].includes(value)) found.answer = value;
    else if (argv[i] === '--css' && /^[a-z-]+$/.test(value)) found.css = value;
    else if (argv[i] === '--follow' && value === '0') found.follow = value;
    else if (argv[i] === '--long' && n >= 0) found.long = n;
    else if (argv[i] === '--view' && ['chat', 'split', 'both'].includes(value))
      found.views = value === 'both' ? ['chat', 'split'] : [value];
    else continue;
    ++i;
  }
  return found;
}

interface Quarter {
  median: number;
  p95: number;
}

interface Result {
  error?: string;
  stream: boolean;
  hold: boolean;
  view: string;
  measuredMs: number;
  keys: { typed: number; changedInput: number; trusted: number };
  keyToFrameMs: Stats;
  keyToPaintMs: Stats;
  keyDispatchMs: Stats;
  keyToFrameByQuarter: Quarter[];
  frameMs: Stats;
  lateFrames: number;
  frameByQuarter: Quarter[];
  tickMs: Stats;
  ticksPerSec: number;
  tickByQuarter: Quarter[];
  chunks: { delivered: number; perSec: number; charsPerSec: number };
  backlog: { firstHalf: number; secondHalf: number; msOfText: number; keepsPace: boolean };
  renderingUpdateMs: Stats;
  renderingUpdateByQuarter: Quarter[];
  perTickReading: null | { chars: number; segments: number; tickChars: number; tickMs: number; wholeMs: number };
  mainThread: Record<string, number>;
  answerChars: number;
  drainMs: number;
  roundTripMs: Stats;
  spikes?: unknown;
  react: Record<string, Record<string, { commits: number; ms: number }>>;
}

const PROMPT = 'write a long answer';
const TEXT = 'the answer streams in while the next question is typed ';
const ENTER = '\uE007';

// Real key presses: key down, key up and a pause, `perBatch` keys per actions command; between
// two commands `more` may end the typing.
async function typeKeys(
  browser: BenchBrowser,
  text: string,
  intervalMs: number,
  more: () => Promise<boolean> = async () => true,
  perBatch = 12,
) {
  const path = `/session/${browser.session.id}/actions`;
  for (let i = 0; i < text.length && (i === 0 || (await more())); i += perBatch) {
    const actions = [...text.slice(i, i + perBatch)].flatMap((key) => [
      { type: 'keyDown', value: key },
      { type: 'keyUp', value: key },
      { type: 'pause', duration: intervalMs },
    ]);
    await browser.driver.command('perform actions', 'POST', path, { actions: [{ type: 'key', id: 'keyboard', actions }] }, 120_000);
  }
  await browser.driver.command('release actions', 'DELETE', path);
}

async function runPhase(browser: BenchBrowser, phase: Phase, view: string, opts: Options): Promise<Result> {
  await browser.navigate(`${phase.page}?${phase.query}&view=${view}&count=${opts.count}&rate=${opts.rate}&feed=${opts.feed}&answer=${opts.answer}${opts.css ? `&css=${opts.css}` : ''}${opts.follow ? `&follow=${opts.follow}` : ''}${opts.long ? `&long=${opts.long}` : ''}`);
  const state = (wanted: string) =>
    browser.waitFor<string | true>(
      `const t = window.__TYPING__; const b = window.__BENCH__;
       return b && b.error ? b.error : t && t.state === '${wanted}' ? true : null;`,
      `the typing page to be ${wanted} (${phase.name})`,
    );
  const check = (answer: string | true) => {
    if (answer !== true) throw new Error(`${phase.name}: ${answer}`);
  };
  check(await state('ready'));
  await browser.session.execute("document.querySelector('textarea').focus()");
  if (phase.stream) {
    // The prompt, sent with Enter through the input's own sender; measuring starts a second into
    // the stream, when the reveal has reached its steady pace.
    await typeKeys(browser, PROMPT + ENTER, opts.interval);
    check(await state('streaming'));
    // While the answer streams the input is disabled and the focus waits on the stop button, which
    // a typed blank would press. The keys of the run go to the page itself, as after a click
    // beside the input; with the input held enabled they go to the input, as on the floor page.
    if (phase.page === 'typing.html' && !phase.query.includes('hold=1')) await browser.session.execute('document.activeElement?.blur()');
    await browser.session.execute('window.__TYPING__.arm(1000)');
  } else {
    await typeKeys(browser, 'warm up ', opts.interval);
    await browser.session.execute('window.__TYPING__.arm(200)');
  }
  check(await state('measuring'));
  // Between key commands, one script round trip: the call until the page's next frame has run.
  const trips: number[] = [];
  const roundTrip = async () => {
    const started = performance.now();
    await browser.session.executeAsync<null>('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => done(null));');
    trips.push(performance.now() - started);
  };
  // Keys until the measuring window has passed (or the most keys have been typed): the key
  // commands wait for the page to take each key, so a slow page gets fewer keys, not a longer
  // stream (whose answer, and cost per reveal tick, would grow with it).
  const text = TEXT.repeat(Math.ceil(opts.keys / TEXT.length)).slice(0, opts.keys);
  await typeKeys(browser, text, opts.interval, async () => {
    await roundTrip();
    return (await browser.session.execute<number>('return window.__TYPING__.elapsed()')) < opts.seconds * 1000;
  });
  await browser.session.execute('window.__TYPING__.finish()');
  const result = await browser.waitFor<Result>('return window.__BENCH__ ?? null', `the figures of ${phase.name}`);
  if (result.error) throw new Error(`${phase.name}: ${result.error}`);
  return { ...result, roundTripMs: stats(trips) };
}

const f = (v: number, width = 5) => (Number.isFinite(v) ? v.toFixed(1) : '—').padStart(width);

function describe(label: string, r: Result): string {
  if (r.view === 'floor')
    return (
      `${label}  keys ${r.keys.changedInput}/${r.keys.typed} reached the input  key→frame median ${f(r.keyToFrameMs.median)} p95 ${f(r.keyToFrameMs.p95)} max ${f(r.keyToFrameMs.max)} ms\n` +
      `      frames median ${f(r.frameMs.median)} p95 ${f(r.frameMs.p95)} max ${f(r.frameMs.max)} ms, ${f(framesPerSec(r))} a second;` +
      ` chunks ${r.chunks.delivered} at ${r.chunks.perSec}/s; answer ${r.answerChars} characters\n` +
      `      script round trip (until the next frame) median ${f(r.roundTripMs.median)} p95 ${f(r.roundTripMs.p95)} max ${f(r.roundTripMs.max)} ms over ${r.roundTripMs.n} calls`
    );
  const lines = [
    `${label}  keys ${r.keys.changedInput}/${r.keys.typed} reached the input (trusted ${r.keys.trusted})  ` +
      `key→frame median ${f(r.keyToFrameMs.median)} p95 ${f(r.keyToFrameMs.p95)} max ${f(r.keyToFrameMs.max)}  ` +
      `key→after frame p95 ${f(r.keyToPaintMs.p95)}  key dispatch median ${f(r.keyDispatchMs.median)} p95 ${f(r.keyDispatchMs.p95)} ms`,
    `      frames median ${f(r.frameMs.median)} p95 ${f(r.frameMs.p95)} max ${f(r.frameMs.max)} ms, ${r.lateFrames} % over 25 ms;` +
      ` by quarter p95 ${r.frameByQuarter.map((q) => f(q.p95, 0)).join(' / ')}; rendering update median ${f(r.renderingUpdateMs.median)} p95 ${f(r.renderingUpdateMs.p95)} ms`,
    `      main thread: ${Object.entries(r.mainThread)
      .map(([part, share]) => `${part} ${share} %`)
      .join(', ')}`,
  ];
  if (r.stream) {
    lines.push(
      `      reveal tick median ${f(r.tickMs.median)} p95 ${f(r.tickMs.p95)} max ${f(r.tickMs.max)} ms, ${r.ticksPerSec} ticks/s;` +
        ` by quarter p95 ${r.tickByQuarter.map((q) => f(q.p95, 0)).join(' / ')};` +
        ` rendering update by quarter median ${r.renderingUpdateByQuarter.map((q) => f(q.median, 0)).join(' / ')}`,
      `      chunks ${r.chunks.delivered} at ${r.chunks.perSec}/s (${r.chunks.charsPerSec} characters/s)  backlog worst ${r.backlog.firstHalf} / ${r.backlog.secondHalf} characters` +
        ` (first / second half, ≈ ${r.backlog.msOfText} ms of text)  answer ${r.answerChars} characters  shown in full ${r.drainMs} ms after the last chunk` +
        ` (the pace alone: ${paceDrainMs(r.chunks.charsPerSec)} ms)`,
      `      script round trip (until the next frame) median ${f(r.roundTripMs.median)} p95 ${f(r.roundTripMs.p95)} max ${f(r.roundTripMs.max)} ms over ${r.roundTripMs.n} calls`,
    );
    const reading = r.perTickReading;
    if (reading)
      lines.push(
        `      reading the answer (${reading.chars} characters, ${reading.segments} segments):` +
          ` ${reading.tickMs} ms per tick of ${reading.tickChars} characters; afresh ${reading.wholeMs} ms`,
      );
    if (r.keys.changedInput > 0)
      lines.push(`      key→frame by quarter median ${r.keyToFrameByQuarter.map((q) => f(q.median, 0)).join(' / ')} p95 ${r.keyToFrameByQuarter.map((q) => f(q.p95, 0)).join(' / ')}`);
  }
  const react = Object.entries(r.react)
    .map(([id, byCause]) =>
      Object.entries(byCause)
        .filter(([, c]) => c.commits > 0)
        .map(([cause, c]) => `${id}/${cause} ${c.commits} commits ${c.ms} ms`)
        .join(', '),
    )
    .filter((s) => s !== '');
  if (react.length > 0) lines.push(`      react: ${react.join('; ')}`);
  if (r.spikes && process.env.TVQ_BENCH_SPIKES === '1') lines.push(`      spikes: ${JSON.stringify(r.spikes, null, 1).replace(/\n\s*/g, ' ')}`);
  return lines.join('\n');
}

async function main() {
  const opts = options(process.argv.slice(2));
  const browser = await startBrowser();
  try {
    reportLoad('start');
    console.log(
      `${opts.count} messages; for ${opts.seconds} s (at most ${opts.keys} keys) keys ${opts.interval} ms apart; ${opts.long ? `a finished answer of ${opts.long} characters last; ` : ''}stream at ${opts.rate} chunks/s (${opts.feed === 'batch' ? 'delivered in batches' : 'one task per chunk'}, ${opts.answer} answer); ${opts.runs} runs; ${minibrowser}`,
    );
    const results = new Map<string, Result[]>();
    for (let run = 0; run < opts.runs; ++run) {
      // Rotate the order, so drift on the machine hits every phase alike.
      const order = PHASES.map((_, i) => PHASES[(i + run) % PHASES.length] as Phase).filter(
        (p) => opts.only === null || opts.only.includes(p.name),
      );
      for (const view of opts.views) {
        for (const phase of order) {
          // The floor has no views: it runs with the first.
          if (phase.name === 'floor' && view !== opts.views[0]) continue;
          const label = phase.name === 'floor' ? 'floor' : `${view}/${phase.name}`;
          const result = await runPhase(browser, phase, view, opts);
          console.log(describe(`run ${run + 1} ${label.padEnd(16)}`, result));
          results.set(label, [...(results.get(label) ?? []), result]);
        }
      }
    }

    console.log(`\nmedians of ${opts.runs} runs (ms)`);
    console.log('phase             keys in   key→frame median / p95   frame median / p95   late %   tick p95   backlog 2nd half   chunks/s');
    for (const [label, list] of results) {
      const m = (pick: (r: Result) => number, width = 7) => f(median(list.map(pick)), width);
      console.log(
        `${label.padEnd(17)} ${m((r) => r.keys.changedInput / Math.max(1, r.keys.typed) * 100, 6)} %  ${m((r) => r.keyToFrameMs.median, 12)} / ${m((r) => r.keyToFrameMs.p95, 5)}` +
          `   ${m((r) => r.frameMs.median, 10)} / ${m((r) => r.frameMs.p95, 5)}   ${m((r) => r.lateFrames, 6)}   ${m((r) => r.tickMs.p95, 8)}   ${m((r) => r.backlog.secondHalf, 16)}   ${m((r) => r.chunks.perSec, 8)}`,
      );
    }

    // The verdicts. Both figures have a floor on any machine: a key waits for the next frame (up
    // to one refresh), and the frame clock of the display jitters; the page at rest (the phase
    // without a stream) shows that floor, and a stream may cost nothing beyond it.
    for (const view of opts.views) {
      const pick = (name: string) => results.get(`${view}/${name}`) ?? [];
      const atRest = pick('no stream');
      const asBuilt = pick('stream');
      const held = pick('stream+held');
      const restKeyP95 = atRest.length > 0 ? median(atRest.map((r) => r.keyToFrameMs.p95)) : 0;
      const restFrameP95 = atRest.length > 0 ? median(atRest.map((r) => r.frameMs.p95)) : 0;
      console.log(`\ntargets (${view}; the page at rest: key→frame p95 ${f(restKeyP95, 0)} ms, frame p95 ${f(restFrameP95, 0)} ms):`);
      const keyBound = Math.max(TARGET_KEY_MS, restKeyP95);
      const keyVerdict = (list: Result[]) => {
        const p95 = median(list.map((r) => r.keyToFrameMs.p95));
        return `key→frame p95 ${f(p95, 0)} ms: ${p95 <= keyBound ? 'met' : 'NOT met'}`;
      };
      if (asBuilt.length > 0) {
        const reached = median(asBuilt.map((r) => r.keys.changedInput));
        console.log(
          `  typing latency ≤ ${TARGET_KEY_MS} ms (or the page at rest) while a stream runs, as built: ` +
            (reached === 0 ? 'NOT met, the input is disabled while an answer streams (no key reached it)' : keyVerdict(asBuilt)),
        );
      }
      if (held.length > 0) console.log(`  the same with the input held enabled: ${keyVerdict(held)}`);
      if (asBuilt.length > 0) {
        const frameMedian = median(asBuilt.map((r) => r.frameMs.median));
        const frameP95 = median(asBuilt.map((r) => r.frameMs.p95));
        const perSec = median(asBuilt.map((r) => r.chunks.perSec));
        const keepsPace = asBuilt.filter((r) => r.backlog.keepsPace).length * 2 > asBuilt.length;
        const frames = frameMedian <= FRAME_BUDGET_MS && frameP95 <= Math.max(FRAME_BUDGET_MS, restFrameP95 * 1.1);
        const rate = opts.rate >= TARGET_CHUNKS_PER_SEC ? perSec >= TARGET_CHUNKS_PER_SEC * 0.98 : false;
        console.log(
          `  frame time ≤ 16.7 ms (median; p95 no worse than at rest) while the reveal keeps pace at ≥ ${TARGET_CHUNKS_PER_SEC} chunks/s: ` +
            `${frames && rate && keepsPace ? 'met' : 'NOT met'} (frames median ${f(frameMedian, 0)} p95 ${f(frameP95, 0)} ms, ` +
            `${f(perSec, 0)} chunks/s delivered${opts.rate < TARGET_CHUNKS_PER_SEC ? ', below the target rate' : ''}, reveal ${keepsPace ? 'keeps' : 'does not keep'} pace)`,
        );
        const worstTrip = median(asBuilt.map((r) => r.roundTripMs.max));
        console.log(
          `  a script round trip ≤ ${TARGET_ROUND_TRIP_MS} ms throughout the stream (the slowest): ${worstTrip <= TARGET_ROUND_TRIP_MS ? 'met' : 'NOT met'} (${f(worstTrip, 0)} ms)`,
        );
        const drainOver = median(asBuilt.map((r) => r.drainMs - paceDrainMs(r.chunks.charsPerSec)));
        console.log(
          `  the whole answer shown within the reveal's pace + ${DRAIN_SLACK_MS} ms: ${drainOver <= DRAIN_SLACK_MS ? 'met' : 'NOT met'} (${f(drainOver, 0)} ms beyond the pace)`,
        );
      }
      const floor = results.get('floor') ?? [];
      if (floor.length > 0) {
        const floorP95 = median(floor.map((r) => r.roundTripMs.p95));
        const floorMax = median(floor.map((r) => r.roundTripMs.max));
        const floorFps = median(floor.map(framesPerSec));
        console.log(
          `  against the stream floor (the same bytes as plain text: round trip p95 ${f(floorP95, 0)} max ${f(floorMax, 0)} ms, ${f(floorFps, 0)} frames a second):`,
        );
        for (const [name, list] of [['as built', asBuilt], ['input held enabled', held]] as const) {
          if (list.length === 0) continue;
          const p95 = median(list.map((r) => r.roundTripMs.p95)) / floorP95;
          const max = median(list.map((r) => r.roundTripMs.max)) / floorMax;
          const fps = median(list.map(framesPerSec)) / floorFps;
          const ok = p95 <= LIMIT_TRIP_RATIO && max <= LIMIT_TRIP_RATIO && fps >= LIMIT_FPS_SHARE;
          console.log(
            `    ${name}: round trip p95 ${p95.toFixed(2)} x, max ${max.toFixed(2)} x (target <= ${LIMIT_TRIP_RATIO} x), ` +
              `frames a second ${fps.toFixed(2)} x (target >= ${LIMIT_FPS_SHARE} x): ${ok ? 'met' : 'NOT met'}`,
          );
        }
      }
    }
    reportLoad('end');
  } finally {
    await browser.close();
  }
}

main().catch((error: unknown) => {
  console.error(error instanceof Error ? error.message : error);
  process.exitCode = 1;
});
