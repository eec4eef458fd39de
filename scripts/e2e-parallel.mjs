#!/usr/bin/env node
// Runs the end-to-end files side by side, each in a network namespace of its own (so the fixed
// loopback ports of the stand-ins and of the sign-in listener are its own), inside a headless
// session of its own (scripts/session: display, session bus, keyring), with its own artifacts
// folder, tests/e2e/artifacts/<file>/. scripts/e2e calls it once it has checked that namespaces
// can be made here (scripts/netns).
//
//   node scripts/e2e-parallel.mjs [FILTER...] [--vitest-option=value...]
//
// FILTERs pick the files whose path contains one of them (all files without one); options go to
// every file's Vitest. As many files run at once as there are cores for us and memory for them
// (TVQ_E2E_JOBS overrides), none started while the machine is loaded past three times its cores,
// the longest first, after tests/e2e/durations.json (TVQ_E2E_RECORD=1 writes this run's durations
// there). A file with the tag line `// e2e: runs alone` runs after all others, by itself, and
// never at the same time as such a file of another checkout.
//
// A file that runs alone may name what it builds first, one line each:
//   // e2e: built first: scripts/package --dev
// Those commands (a script of scripts/ with its arguments) start with the run and go on beside
// the other files, so the file finds them built when its turn comes; the file still runs them
// itself (then quickly, having nothing left to build), and reports their failures.
//
// Each file's output is printed whole when it ends. Failures are written as rows of
// scripts/failures-reporter.mjs to TVQ_FAILURES_FILE, when set; a file that ended badly without a
// failed test gets a row of its own. Exits 1 when any file failed.
import { spawn } from 'node:child_process';
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { availableParallelism, cpus, loadavg, tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..');
const suite = join(repo, 'tests/e2e');
const durationsFile = join(suite, 'durations.json');
const artifactsRoot = join(suite, 'artifacts');
const reporter = join(repo, 'scripts/failures-reporter.mjs');
// What one file takes at its peak (the program, its web view's two helpers, the display, Vitest),
// measured at about 0.9 GB, with room to spare.
const memoryPerFileKb = 1_200_000;
// The guess for a file not in the table yet: early enough not to end the run alone.
const unknownDurationS = 90;
const aloneTag = /^\/\/ e2e: runs alone\b/m;

// Every file of the suite's config (harness/**/*.test.ts, specs/**/*.test.ts), relative to it.
function suiteFiles() {
  const found = [];
  for (const top of ['harness', 'specs']) {
    for (const entry of readdirSync(join(suite, top), { recursive: true, withFileTypes: true })) {
      if (entry.isFile() && entry.name.endsWith('.test.ts')) {
        found.push(relative(suite, join(entry.parentPath, entry.name)));
      }
    }
  }
  return found.sort();
}

const options = [];
const filters = [];
for (let i = 2; i < process.argv.length; i++) {
  const arg = process.argv[i];
  if (arg.startsWith('-')) {
    options.push(arg);
    // The two options whose value comes as the next argument.
    if ((arg === '-t' || arg === '--testNamePattern') && i + 1 < process.argv.length) {
      options.push(process.argv[++i]);
    }
  } else {
    filters.push(arg);
  }
}
const files = suiteFiles().filter(
  (file) => filters.length === 0 || filters.some((f) => join(suite, file).includes(f)),
);
if (files.length === 0) {
  console.error(`e2e: no end-to-end file matches ${filters.join(' ')}`);
  process.exit(1);
}

let durations = {};
try {
  durations = JSON.parse(readFileSync(durationsFile, 'utf8'));
} catch {
  // No table: every file gets the guess.
}
const expected = (file) => durations[file] ?? unknownDurationS;
const byLength = (a, b) => expected(b) - expected(a) || a.localeCompare(b);
const isAlone = (file) => aloneTag.test(readFileSync(join(suite, file), 'utf8'));
const together = files.filter((file) => !isAlone(file)).sort(byLength);
const alone = files.filter(isAlone).sort(byLength);

// The "built first" commands of the files that run alone, in the order they run.
const builtFirstTag = /^\/\/ e2e: built first: (scripts\/[\w.-]+(?: [\w./=+~-]+)*)\s*$/gm;
const builtFirst = alone.flatMap((file) =>
  [...readFileSync(join(suite, file), 'utf8').matchAll(builtFirstTag)].map((m) => m[1].split(' ')),
);

function jobLimit() {
  const asked = Number(process.env.TVQ_E2E_JOBS);
  if (Number.isInteger(asked) && asked > 0) return asked;
  const meminfo = readFileSync('/proc/meminfo', 'utf8');
  const availableKb = Number(/^MemAvailable:\s+(\d+)/m.exec(meminfo)?.[1] ?? 0);
  return Math.max(1, Math.min(availableParallelism(), Math.floor(availableKb / memoryPerFileKb)));
}
const jobs = Math.min(jobLimit(), together.length || 1);

const work = join(tmpdir(), `tvq-e2e-run-${process.pid}`);
mkdirSync(work, { recursive: true });
const running = new Set();
const results = [];

// A file's artifacts folder and report name: its path with the slashes and the ending gone.
const reporters = ['--reporter=default', `--reporter=${reporter}`];
const slug = (file) => file.replace(/\.test\.ts$/, '').replaceAll('/', '-');

function runFile(file) {
  const artifacts = join(artifactsRoot, slug(file));
  rmSync(artifacts, { recursive: true, force: true });
  mkdirSync(artifacts, { recursive: true });
  const failures = join(work, `${slug(file)}.json`);
  const output = join(artifacts, 'output.log');
  const out = openSync(output, 'w');
  const started = Date.now();
  process.stdout.write(`e2e: ${file}: started\n`);
  // The namespace, the session in it, Vitest for this one file in that.
  const child = spawn(
    join(repo, 'scripts/netns'),
    [
      '--',
      join(repo, 'scripts/session'),
      '--logs',
      artifacts,
      '--',
      'npx',
      '--no',
      '--',
      'vitest',
      'run',
      '--config',
      'tests/e2e/vitest.config.ts',
      join(suite, file),
      ...reporters,
      ...options.filter((option) => !reporters.includes(option)),
    ],
    {
      cwd: repo,
      detached: true,
      stdio: ['ignore', out, out],
      env: { ...process.env, TVQ_E2E_ARTIFACTS: artifacts, TVQ_FAILURES_FILE: failures },
    },
  );
  closeSync(out);
  const done = new Promise((resolve) => {
    child.on('error', (error) => resolve({ status: 127, error }));
    child.on('exit', (code, signal) => resolve({ status: code ?? 128, signal }));
  });
  running.add(child);
  return done.then(({ status, signal, error }) => {
    running.delete(child);
    const seconds = Math.round((Date.now() - started) / 1000);
    let rows = [];
    try {
      rows = JSON.parse(readFileSync(failures, 'utf8'));
    } catch {
      // Vitest never got to its report: the row below says so.
    }
    if (status !== 0 && rows.length === 0) {
      const why = error ? String(error.message) : signal ? `ended by ${signal}` : `exit status ${status}`;
      rows = [{ where: `tests/e2e/${file}`, what: '', message: `${why} without a failed test; see ${relative(repo, output)}` }];
    }
    const verdict = status === 0 ? 'passed' : 'FAILED';
    process.stdout.write(`\n== e2e: ${file}: ${verdict} in ${seconds} s\n`);
    process.stdout.write(readFileSync(output, 'utf8'));
    results.push({ file, status, seconds, rows });
  });
}

// Like make's and ninja's -l: a file starts only while the machine's load stays under three times
// its cores (the load the tests' liveness bounds are made for), or when none is running. So
// whatever else loads the machine, the files meet the load they were made to survive. The
// one-minute load average lags: each file started within the last minute counts as the load a
// running file adds (about three: the program, its web view's helpers, the display).
const loadLimit = 3 * cpus().length;
const loadPerFile = 3;
const recentStarts = [];
function projectedLoad() {
  const now = Date.now();
  while (recentStarts.length > 0 && now - recentStarts[0] > 60_000) recentStarts.shift();
  return loadavg()[0] + loadPerFile * recentStarts.length;
}
async function underLoadLimit(file) {
  const waitStarted = Date.now();
  // A file counts from the moment it passes here, before its process is there: the lanes start
  // in one turn of the event loop.
  const busy = () => running.size > 0 || recentStarts.length > 0;
  while (projectedLoad() + loadPerFile > loadLimit && busy()) {
    await new Promise((resolve) => setTimeout(resolve, 1_000));
  }
  recentStarts.push(Date.now());
  const waited = Math.round((Date.now() - waitStarted) / 1000);
  if (waited > 0) {
    process.stdout.write(`e2e: ${file}: waited ${waited} s for the load to fall under ${loadLimit}\n`);
  }
}

// Runs the files, at most `limit` at once, in the order given.
async function pool(queue, limit) {
  const pending = [...queue];
  const lanes = Array.from({ length: Math.min(limit, pending.length) }, async () => {
    while (pending.length > 0) {
      const file = pending.shift();
      await underLoadLimit(file);
      await runFile(file);
    }
  });
  await Promise.all(lanes);
}

// Runs the "built first" commands one after another, their output to the artifacts; a failure
// is only noted here, since the file that needs them runs them again and fails on it.
async function buildFirst() {
  if (builtFirst.length === 0) return;
  mkdirSync(artifactsRoot, { recursive: true });
  const log = join(artifactsRoot, 'built-first.log');
  writeFileSync(log, '');
  for (const [script, ...args] of builtFirst) {
    const started = Date.now();
    const out = openSync(log, 'a');
    const status = await new Promise((resolve) => {
      const child = spawn(join(repo, script), args, { cwd: repo, stdio: ['ignore', out, out] });
      child.on('error', () => resolve(127));
      child.on('exit', (code) => resolve(code ?? 128));
    });
    closeSync(out);
    const seconds = Math.round((Date.now() - started) / 1000);
    process.stdout.write(`e2e: built first: ${[script, ...args].join(' ')}: exit ${status} in ${seconds} s\n`);
  }
}

// Holds the machine-wide lock of the files that run alone for as long as `run` takes.
async function withAloneLock(run) {
  const lockFile = join(process.env.TMPDIR ?? '/tmp', 'tvq-e2e-alone.lock');
  const holder = spawn('flock', [lockFile, 'sh', '-c', 'echo locked; exec cat >/dev/null'], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  await new Promise((resolve, reject) => {
    holder.stdout.once('data', resolve);
    holder.on('exit', (code) => reject(new Error(`flock ${lockFile} ended (${code})`)));
  });
  try {
    await run();
  } finally {
    holder.stdin.end();
  }
}

function stopAll(signal) {
  for (const child of running) {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // Already gone.
    }
  }
  process.exit(signal === 'SIGINT' ? 130 : 143);
}
process.on('SIGINT', stopAll);
process.on('SIGTERM', stopAll);

const started = Date.now();
console.log(
  `e2e: ${together.length + alone.length} files, ${jobs} at a time, each in a network namespace of its own` +
    (alone.length > 0 ? `; ${alone.length} after them, alone` : ''),
);
const built = buildFirst();
await pool(together, jobs);
await built;
if (alone.length > 0) await withAloneLock(() => pool(alone, 1));
rmSync(work, { recursive: true, force: true });

const failedFiles = results.filter((r) => r.status !== 0);
const rows = results.flatMap((r) => r.rows);
if (process.env.TVQ_FAILURES_FILE) {
  mkdirSync(dirname(process.env.TVQ_FAILURES_FILE), { recursive: true });
  writeFileSync(process.env.TVQ_FAILURES_FILE, JSON.stringify(rows, null, 1));
}
if (process.env.TVQ_E2E_RECORD === '1') {
  const table = existsSync(durationsFile) ? { ...durations } : {};
  for (const { file, seconds } of results) table[file] = seconds;
  const sorted = Object.fromEntries(Object.entries(table).sort(([a], [b]) => a.localeCompare(b)));
  writeFileSync(durationsFile, `${JSON.stringify(sorted, null, 2)}\n`);
}
console.log();
for (const { file, status, seconds } of [...results].sort((a, b) => b.seconds - a.seconds)) {
  console.log(`e2e: ${String(seconds).padStart(4)} s  ${status === 0 ? 'passed' : 'FAILED'}  ${file}`);
}
console.log(
  `e2e: ${results.length - failedFiles.length} of ${results.length} files passed ` +
    `in ${Math.round((Date.now() - started) / 1000)} s`,
);
process.exit(failedFiles.length > 0 ? 1 : 0);
