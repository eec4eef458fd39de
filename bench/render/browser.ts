// What the web-view benchmarks share: a loopback server for the built pages, WebKitGTK's
// MiniBrowser driven over WebDriver at a fixed window size, waiting for a page to report, and the
// machine's load around a run. Used by run.ts (message rendering) and typing.ts (typing while an
// answer streams); both are started inside a private headless session by bench/render/run.
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import { cpus, loadavg } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Driver, poll, type Session } from '../../tests/e2e/harness/webdriver';

const here = fileURLToPath(new URL('.', import.meta.url));
export const dist = resolve(process.env.TVQ_BENCH_RENDER_OUT ?? resolve(here, '../results/render-dist'));
export const minibrowser =
  process.env.TVQ_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
};

// `root` at /, and each further folder of `mounts` under its own prefix ("/floor/": a folder).
async function serve(root: string, mounts: Record<string, string> = {}): Promise<{ server: Server; port: number }> {
  const server = createServer(async (request, response) => {
    let path = new URL(request.url ?? '/', 'http://x').pathname;
    let base = root;
    const prefix = Object.keys(mounts).find((p) => path.startsWith(p) || `${path}/` === p);
    if (prefix) {
      base = resolve(mounts[prefix] as string);
      path = path.slice(prefix.length - 1) || '/';
    }
    const file = normalize(join(base, path === '/' ? 'index.html' : path));
    if (!file.startsWith(base)) return void response.writeHead(403).end();
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
    } catch {
      return void response.writeHead(404).end();
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const address = server.address();
  return { server, port: typeof address === 'object' && address ? address.port : 0 };
}

export interface BenchBrowser {
  driver: Driver;
  session: Session;
  // Loads `page` (a path with its query) from the loopback server.
  navigate(page: string): Promise<void>;
  // Polls `script` (a function body) until it answers something other than null.
  waitFor<T>(script: string, what: string, timeoutMs?: number): Promise<T>;
  close(): Promise<void>;
}

// MiniBrowser on the built pages (and the folders of `mounts` under their prefixes), in a
// 1280 × 900 window.
export async function startBrowser(mounts: Record<string, string> = {}): Promise<BenchBrowser> {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: start this through bench/render/run');
  const { server, port } = await serve(dist, mounts);
  let driver: Driver;
  try {
    // TVQ_BENCH_DRIVER_LOG keeps what the driver and the browser print.
    driver = await Driver.start({ env: { ...process.env, NO_AT_BRIDGE: '1' }, logFile: process.env.TVQ_BENCH_DRIVER_LOG });
  } catch (error) {
    server.close();
    throw error;
  }
  const close = async () => {
    await driver.stop();
    server.close();
  };
  try {
    const session = await driver.newSession({ binary: minibrowser, args: ['--automation'] });
    await session.setScriptTimeout(120_000);
    await driver.command('set window rect', 'POST', `/session/${session.id}/window/rect`, {
      width: 1280,
      height: 900,
    });
    return {
      driver,
      session,
      navigate: async (page) => {
        await session.navigate(`http://127.0.0.1:${port}/${page.replace(/^\//, '')}`);
      },
      waitFor: (script, what, timeoutMs = 180_000) =>
        poll(
          () => session.execute<never>(script),
          (value) => value !== null,
          { timeoutMs, intervalMs: 200, what },
        ),
      close: async () => {
        await session.delete().catch(() => undefined);
        await close();
      },
    };
  } catch (error) {
    await close();
    throw error;
  }
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
}

// "load average at the start: …", with a warning when the machine is busy.
export function reportLoad(when: 'start' | 'end'): void {
  const load = loadavg();
  console.log(`load average at the ${when}: ${load.map((v) => v.toFixed(2)).join(' ')} on ${cpus().length} CPUs`);
  if (when === 'start' && (load[0] ?? 0) > cpus().length / 2)
    console.log('warning: the machine is busy; figures will be noisy');
}
