// Parse + compile + evaluate of each first screen's JavaScript, in WebKitGTK's MiniBrowser on the
// built interface (build/web-dist, served over loopback), once per run:
//
// - the main module and its static imports: from the moment the entry file had arrived (its
//   resource timing's responseEnd) to the mark the main module sets as its body starts to run,
//   which is after every module it imports has been evaluated;
// - the signed-out page (onboarding), which the window loads beside the start-up chain: from the
//   arrival of the last of its files to the mark set once its module has been evaluated (it and
//   the texts arrive side by side, so the onboarding screen counts the stretch the two cover once);
// - the texts of the window's language (English here), which every first screen waits for: from
//   the arrival of their module to the mark set once it has been evaluated; since the onboarding
//   page is evaluated in that stretch too, the other screens count the texts imported alone, in
//   the floor's page once it has drawn;
// - the pages of the other first screens (the layout and the chat page; quick chat), imported in
//   the same page afterwards: the time each import takes (loopback fetch included, well under a
//   millisecond here).
//
// Without the host the page stays signed out; these figures are the script engine's work alone.
//
// Each run also loads the framework floor (bench/bundle/floor: React DOM, React and the router
// alone, built with the interface's settings) in the same browser, before or after the interface
// by turns, and every screen's figure is judged as a ratio to the floor's main module in the same
// run. Started by bench/bundle/evaluate inside a private headless session; see bench/README.md.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
const option = (name: string) => {
  const at = process.argv.indexOf(name);
  return at < 0 ? undefined : process.argv[at + 1];
};
const builtDist = resolve(option('--dist') ?? join(repo, 'build/web-dist'));
process.env.TVQ_BENCH_RENDER_OUT = builtDist;

const floorDist = resolve(option('--floor') ?? join(repo, 'bench/results/bundle-floor'));

const runs = Number(option('--runs') ?? 5);
const limitMs = 60;
// Each first screen's JavaScript costs at most this many times the framework floor's.
const limitRatio = 2.0;

const assets = readdirSync(join(builtDist, 'assets'));
const page = (name: string) => {
  const file = assets.find((f) => f.startsWith(`${name}-`) && f.endsWith('.js'));
  if (!file) throw new Error(`no module for the page ${name} in ${builtDist}`);
  return file;
};
const html = readFileSync(join(builtDist, 'index.html'), 'utf8');
const entry = /<script type="module"[^>]*src="\/assets\/([^"]+)"/.exec(html)?.[1];
if (!entry) throw new Error(`no main module in ${builtDist}/index.html`);
const floorHtml = readFileSync(join(floorDist, 'index.html'), 'utf8');
const floorEntry = /<script type="module"[^>]*src="\/floor\/assets\/([^"]+)"/.exec(floorHtml)?.[1];
if (!floorEntry) throw new Error(`no main module in ${floorDist}/index.html`);

// The static imports of the onboarding page's module (the files that must arrive before it runs).
function staticClosure(root: string): string[] {
  const seen = new Set<string>();
  const todo = [root];
  while (todo.length) {
    const file = todo.pop() as string;
    if (seen.has(file) || file === entry) continue;
    seen.add(file);
    const code = readFileSync(join(builtDist, 'assets', file), 'utf8');
    for (const m of code.matchAll(/(?:^|[;}\s])import\s*(?:[^"'()]*?from\s*)?["']\.\/([^"']+\.js)["']/g)) {
      if (m[1]) todo.push(m[1]);
    }
  }
  return [...seen];
}

const onboardingFiles = staticClosure(page('OnboardingView'));
const later = { 'signed in (chat)': [page('SignedInLayout'), page('ChatView')], 'quick chat': [page('QuickChat')] };
// A build whose texts are part of the main module has none (its texts count as 0 here).
const textsFile = assets.find((f) => /^en-[\w-]+\.js$/.test(f)) ?? null;

interface Run {
  floor: number;
  main: number;
  onboarding: number;
  texts: number;
  textsAndOnboarding: number;
  // The texts imported alone, in a page whose thread is otherwise idle (the floor's, once drawn).
  textsAlone: number;
  imports: Record<string, number>;
}

const measureScript = `
  const [entry, onboardingFiles, textsFile] = arguments;
  const main = performance.getEntriesByName('tvq-modules-evaluated')[0];
  const shown = performance.getEntriesByName('tvq-page-onboarding')[0];
  const texts = performance.getEntriesByName('tvq-texts-en')[0];
  if (!main || !shown || (textsFile && !texts)) return null;
  const arrived = (file) => {
    const r = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/assets/' + file));
    return r ? r.responseEnd : NaN;
  };
  const pageArrived = Math.max(...onboardingFiles.map(arrived));
  const textsArrived = textsFile ? arrived(textsFile) : NaN;
  return {
    main: main.startTime - arrived(entry),
    onboarding: shown.startTime - pageArrived,
    texts: textsFile ? texts.startTime - textsArrived : 0,
    // The texts and the onboarding page arrive side by side and are evaluated in one stretch:
    // what the two take together, each millisecond counted once.
    textsAndOnboarding: textsFile
      ? Math.max(shown.startTime, texts.startTime) - Math.min(pageArrived, textsArrived) -
        Math.max(0, Math.max(pageArrived, textsArrived) - Math.min(shown.startTime, texts.startTime))
      : shown.startTime - pageArrived,
  };
`;

// The floor's main module: from its arrival to the mark its body sets.
const floorScript = `
  const main = performance.getEntriesByName('tvq-modules-evaluated')[0];
  const r = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/floor/assets/' + arguments[0]));
  return main && r ? main.startTime - r.responseEnd : null;
`;

// Imports files in turn and times it, after `delayMs`. The app's pages are imported at once: the
// window's own preloading, which starts once it is idle, would have them loaded otherwise (the
// page may still be rendering its first screen then; that work is counted too). The texts alone
// are imported in the floor's page 200 ms after it was shown, once it has drawn.
const importScript = `
  const [files, delayMs, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  setTimeout(() => {
    (async () => {
      const start = performance.now();
      for (const file of files) await import('/assets/' + file);
      done(performance.now() - start);
    })().catch((error) => done(String(error)));
  }, delayMs);
`;

async function main(): Promise<void> {
  // The loopback server reads its folder when the module loads, hence the import here.
  const { median, reportLoad, startBrowser } = await import('../render/browser');
  reportLoad('start');
  const browser = await startBrowser({ '/floor/': floorDist });
  const results: Run[] = [];
  const floorRun = async () => {
    await browser.navigate('/floor/');
    return browser.waitFor<number>(
      `return (function () { ${floorScript} }).apply(null, [${JSON.stringify(floorEntry)}])`,
      'the mark of the floor page',
    );
  };
  try {
    for (let i = 0; i < runs; ++i) {
      // The floor before the interface in odd runs, after it in even ones.
      const floorFirst = i % 2 === 0;
      const floor = floorFirst ? await floorRun() : NaN;
      await browser.navigate('/');
      const first = await browser.waitFor<{ main: number; onboarding: number; texts: number; textsAndOnboarding: number }>(
        `return (function () { ${measureScript} }).apply(null, arguments)`.replace(
          'arguments)',
          `[${JSON.stringify(entry)}, ${JSON.stringify(onboardingFiles)}, ${JSON.stringify(textsFile)}])`,
        ),
        'the marks of the main module, the onboarding page and the texts',
      );
      const imports: Record<string, number> = {};
      for (const [screen, files] of Object.entries(later)) {
        const took = await browser.session.executeAsync<number | string>(importScript, [files, 0]);
        if (typeof took !== 'number') throw new Error(`importing ${files.join(', ')} failed: ${took}`);
        imports[screen] = took;
      }
      const floorMs = floorFirst ? floor : await floorRun();
      let textsAlone = 0;
      if (textsFile) {
        // The floor page is shown by now; its thread is idle once its first frame is drawn.
        if (floorFirst) await floorRun();
        const took = await browser.session.executeAsync<number | string>(importScript, [[textsFile], 200]);
        if (typeof took !== 'number') throw new Error(`importing ${textsFile} alone failed: ${took}`);
        textsAlone = took;
      }
      results.push({ ...first, textsAlone, imports, floor: floorMs });
      console.log(
        `run ${i + 1}  floor ${floorMs.toFixed(1)} ms  main ${first.main.toFixed(1)} ms  texts ${first.texts.toFixed(1)} ms (alone ${textsAlone.toFixed(1)} ms)  ` +
          `onboarding page ${first.onboarding.toFixed(1)} ms  ` +
          Object.entries(imports)
            .map(([screen, ms]) => `${screen} pages ${ms.toFixed(1)} ms`)
            .join('  '),
      );
    }
  } finally {
    await browser.close();
  }

  const main = median(results.map((r) => r.main));
  const floor = median(results.map((r) => r.floor));
  const screenMs: [string, (r: Run) => number][] = [
    ['signed out (onboarding)', (r) => r.main + r.textsAndOnboarding],
    ...Object.keys(later).map((screen): [string, (r: Run) => number] => [
      screen,
      (r) => r.main + r.textsAlone + (r.imports[screen] ?? NaN),
    ]),
  ];
  console.log(
    `\nmedian of ${runs} runs: the framework floor ${floor.toFixed(1)} ms, main module and its imports ${main.toFixed(1)} ms, ` +
      `the English texts ${median(results.map((r) => r.texts)).toFixed(1)} ms beside the onboarding page, ` +
      `${median(results.map((r) => r.textsAlone)).toFixed(1)} ms alone`,
  );
  let failed = false;
  for (const [screen, pick] of screenMs) {
    const ms = median(results.map(pick));
    // The ratio of the medians is the verdict; the per-run ratios show how far the runs agree.
    const ratio = ms / floor;
    const perRun = results.map((r) => pick(r) / r.floor).sort((a, b) => a - b);
    const ok = ratio <= limitRatio;
    failed ||= !ok;
    console.log(
      `${screen.padEnd(26)} parse + compile + evaluate ${ms.toFixed(1).padStart(6)} ms (target <= ${limitMs} ms: ${ms <= limitMs ? 'met' : 'NOT met'}), ` +
        `${ratio.toFixed(2)} x the floor (per run ${perRun[0]?.toFixed(2)} to ${perRun.at(-1)?.toFixed(2)})   target <= ${limitRatio} x: ${ok ? 'met' : 'NOT met'}`,
    );
  }
  reportLoad('end');
  process.exitCode = failed ? 1 : 0;
}

main().catch((error: unknown) => {
  console.error(error);
  process.exitCode = 1;
});
