// The JavaScript each first screen loads, read from the built interface: the main module, its
// static imports, the page modules of the screen and the texts the screen waits for in the window's
// language (the first screens' texts, and for onboarding its own as well), with theirs (what the
// page fetches before the screen can show; on-demand modules such as the typesetter, the other
// pages' texts and the other language are not counted).
//
// With the framework floor built (bench/bundle/evaluate builds it into bench/results/bundle-floor),
// each screen's bytes are also given as a ratio to the floor's (React DOM, React and the router).
//
//   node bench/bundle/first-screen.mjs [build/web-dist] [bench/results/bundle-floor]
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync } from 'node:zlib';

const dist = process.argv[2] ?? new URL('../../build/web-dist', import.meta.url).pathname;
const assets = join(dist, 'assets');
const files = readdirSync(assets);
const limit = 350 * 1024;
const floorDist = process.argv[3] ?? new URL('../results/bundle-floor', import.meta.url).pathname;
const floorBytes = existsSync(join(floorDist, 'assets'))
  ? readdirSync(join(floorDist, 'assets'))
      .filter((f) => f.endsWith('.js'))
      .reduce((n, f) => n + readFileSync(join(floorDist, 'assets', f)).length, 0)
  : 0;
if (floorBytes > 0) console.log(`framework floor            ${(floorBytes / 1024).toFixed(1).padStart(7)} KB`);

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const entry = /<script type="module"[^>]*src="\/assets\/([^"]+)"/.exec(html)?.[1];
if (!entry) throw new Error(`no main module in ${dist}/index.html`);

// Static imports only: `import ... from "./x.js"` and `import "./x.js"`, not import("./x.js").
function staticImports(file) {
  const code = readFileSync(join(assets, file), 'utf8');
  const found = new Set();
  for (const m of code.matchAll(/(?:^|[;}\s])import\s*(?:[^"'()]*?from\s*)?["']\.\/([^"']+\.js)["']/g)) found.add(m[1]);
  return [...found];
}

function closure(roots) {
  const seen = new Set();
  const todo = [...roots];
  while (todo.length) {
    const f = todo.pop();
    if (seen.has(f)) continue;
    seen.add(f);
    todo.push(...staticImports(f));
  }
  return seen;
}

const page = (name) => {
  const f = files.find((x) => x.startsWith(`${name}-`) && x.endsWith('.js'));
  if (!f) throw new Error(`no module for the page ${name}`);
  return f;
};

// The texts of one language a screen waits for: the first screens' (the module named after the
// language, "en-HASH.js") and, for onboarding, the onboarding texts ("enOnboarding-HASH.js").
const textModule = (name) => {
  const f = files.find((x) => new RegExp(`^${name}-[\\w-]+\\.js$`).test(x));
  if (!f) throw new Error(`no module for the ${name} texts`);
  return f;
};
const texts = (language, ...parts) => [textModule(language), ...parts.map((part) => textModule(language + part))];

const screens = {
  'signed out (onboarding)': [entry, ...texts('en', 'Onboarding'), page('OnboardingView')],
  'signed in (chat)': [entry, ...texts('en'), page('SignedInLayout'), page('ChatView')],
  'quick chat': [entry, ...texts('en'), page('QuickChat')],
  'signed out, Norwegian': [entry, ...texts('nb', 'Onboarding'), page('OnboardingView')],
};

let failed = false;
for (const [name, roots] of Object.entries(screens)) {
  const set = closure(roots);
  let raw = 0;
  let brotli = 0;
  for (const f of set) {
    const bytes = readFileSync(join(assets, f));
    raw += bytes.length;
    brotli += brotliCompressSync(bytes).length;
  }
  const ok = raw <= limit;
  failed ||= !ok;
  console.log(
    `${name.padEnd(26)} ${(raw / 1024).toFixed(1).padStart(7)} KB in ${String(set.size).padStart(2)} modules ` +
      `(${(brotli / 1024).toFixed(1)} KB Brotli)   target <= 350 KB: ${ok ? 'met' : 'NOT met'}` +
      (floorBytes > 0 ? `   ${(raw / floorBytes).toFixed(2)} x the floor` : ''),
  );
}
const all = files.filter((f) => f.endsWith('.js') || f.endsWith('.mjs'));
const total = all.reduce((n, f) => n + readFileSync(join(assets, f)).length, 0);
console.log(`all modules                ${(total / 1024).toFixed(1).padStart(7)} KB in ${all.length} modules`);
process.exitCode = failed ? 1 : 0;
