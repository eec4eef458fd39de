// A thin W3C WebDriver client for WebKitWebDriver, over Node's fetch. It covers what the suites
// use: start the driver on a free loopback port, open a session that launches a browser binary,
// run scripts, read title and URL, take screenshots, close the window, end the session and stop
// the driver. Every step is bounded; a failure names the step, the driver's error code and message,
// and the tail of the driver's output.
import { spawn, type ChildProcess } from 'node:child_process';
import { createWriteStream, type WriteStream } from 'node:fs';
import { readdir, readFile, readlink, realpath, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';

const DRIVER_BINARY = process.env.TVQ_WEBDRIVER ?? 'WebKitWebDriver';
const REQUEST_MARGIN_MS = 5_000;

export class WebDriverError extends Error {
  constructor(
    readonly step: string,
    readonly code: string,
    readonly detail: string,
  ) {
    super(`${step}: ${code}${detail ? `: ${detail}` : ''}`);
    this.name = 'WebDriverError';
  }
}

export interface PollOptions {
  timeoutMs: number;
  intervalMs?: number;
  what: string;
  // The bound is when to try something again, not a liveness bound: taken as given.
  retryAfter?: boolean;
}

// The shortest bound of a wait. A caller's bound is what the wait needs on a quiet machine; a
// machine loaded three times over its cores, with end-to-end files side by side, can take many
// times that, and a bound is only there to end a wait that will never be met.
export const MIN_WAIT_MS = 30_000;

// Re-evaluates `probe` until it yields a value `accept` takes, or the bound passes (at least
// MIN_WAIT_MS, unless `retryAfter`). Errors thrown by the probe count as "not yet" (a page in
// mid-navigation throws), the last one is reported.
export async function poll<T>(
  probe: () => Promise<T>,
  accept: (value: T) => boolean,
  { timeoutMs: askedMs, intervalMs = 100, what, retryAfter = false }: PollOptions,
): Promise<T> {
  const timeoutMs = retryAfter ? askedMs : Math.max(askedMs, MIN_WAIT_MS);
  const deadline = Date.now() + timeoutMs;
  let last = 'no attempt finished';
  for (;;) {
    try {
      const value = await probe();
      if (accept(value)) return value;
      last = `last value ${JSON.stringify(value)}`;
    } catch (error) {
      last = `last error ${error instanceof Error ? error.message : String(error)}`;
    }
    if (Date.now() >= deadline)
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what} (${last})`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

async function freeLoopbackPort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => (port ? resolve(port) : reject(new Error('no port assigned'))));
    });
  });
}

// Process state from /proc: undefined when the process is gone, 'Z' for a zombie.
async function processState(pid: number): Promise<string | undefined> {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[0];
  } catch {
    return undefined;
  }
}

export async function isProcessGone(pid: number): Promise<boolean> {
  const state = await processState(pid);
  return state === undefined || state === 'Z' || state === 'X';
}

export async function waitForProcessExit(
  pid: number,
  timeoutMs: number,
  what: string,
): Promise<void> {
  await poll(
    () => isProcessGone(pid),
    (gone) => gone,
    { timeoutMs, intervalMs: 50, what },
  );
}

// Whether process `pid` runs the executable `binary`.
export async function isInstanceOf(pid: number, binary: string): Promise<boolean> {
  try {
    return (await readlink(`/proc/${pid}/exe`)) === (await realpath(binary));
  } catch {
    return false;
  }
}

async function childrenOf(ppid: number): Promise<number[]> {
  const found: number[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = await readFile(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === ppid) found.push(Number(entry));
    } catch {
      // gone while we looked
    }
  }
  return found;
}

// A process and the executable it runs (which tells a reused pid apart later).
export interface ProcessEntry {
  pid: number;
  exe: string;
}

// Every process below `pid`.
export async function descendantsOf(pid: number): Promise<ProcessEntry[]> {
  const found: ProcessEntry[] = [];
  for (let queue = [pid]; queue.length > 0; ) {
    for (const child of await childrenOf(queue.shift()!)) {
      queue.push(child);
      try {
        found.push({ pid: child, exe: await readlink(`/proc/${child}/exe`) });
      } catch {
        // gone while we looked
      }
    }
  }
  return found;
}

export interface BrowserOptions {
  binary: string;
  args: string[];
}

export interface StartDriverOptions {
  // The driver passes its environment on to the browser it launches.
  env: NodeJS.ProcessEnv;
  // Where the driver's (and so the browser's) output goes; kept as an artefact.
  logFile?: string;
  // The driver's working directory, which the browser it launches inherits.
  cwd?: string;
  startTimeoutMs?: number;
}

export class Driver {
  private m_tail = '';
  private m_exited = false;
  private m_spawnError: Error | undefined;
  private readonly m_exit: Promise<void>;

  private constructor(
    private readonly m_process: ChildProcess,
    readonly port: number,
    private readonly m_log: WriteStream | undefined,
  ) {
    const keep = (chunk: Buffer) => {
      this.m_tail = (this.m_tail + chunk.toString('utf8')).slice(-4000);
      this.m_log?.write(chunk);
    };
    m_process.stdout?.on('data', keep);
    m_process.stderr?.on('data', keep);
    this.m_exit = new Promise<void>((resolve) => {
      m_process.once('exit', () => resolve());
      m_process.once('error', (error) => {
        this.m_spawnError = error;
        resolve();
      });
    }).then(() => {
      this.m_exited = true;
    });
  }

  get pid(): number {
    return this.m_process.pid ?? -1;
  }

  get exited(): boolean {
    return this.m_exited;
  }

  // The last lines the driver and the browser printed, for error messages.
  get outputTail(): string {
    return this.m_tail;
  }

  static async start({
    env,
    logFile,
    cwd,
    startTimeoutMs = 15_000,
  }: StartDriverOptions): Promise<Driver> {
    const log = logFile ? createWriteStream(logFile) : undefined;
    let failure = '';
    // Another process may take the port between our probe and the driver's bind: the driver then
    // exits at once and we try another port.
    for (let attempt = 0; attempt < 3; ++attempt) {
      const port = await freeLoopbackPort();
      const child = spawn(DRIVER_BINARY, [`--port=${port}`, '--host=127.0.0.1'], {
        env,
        cwd,
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      const driver = new Driver(child, port, log);
      try {
        await poll(
          async () => {
            if (driver.exited) return false;
            const response = await fetch(`http://127.0.0.1:${port}/status`, {
              signal: AbortSignal.timeout(1_000),
            });
            return (
              ((await response.json()) as { value?: { ready?: boolean } }).value?.ready === true
            );
          },
          (ready) => ready || driver.exited,
          { timeoutMs: startTimeoutMs, what: `${DRIVER_BINARY} on port ${port} to report ready` },
        );
        if (!driver.exited) return driver;
        failure = driver.m_spawnError
          ? driver.m_spawnError.message
          : `driver exited: ${driver.outputTail.trim()}`;
      } catch (error) {
        failure = error instanceof Error ? error.message : String(error);
      }
      const exitedByItself = driver.exited && !driver.m_spawnError;
      await driver.terminate();
      if (!exitedByItself) break;
    }
    log?.end();
    throw new Error(`could not start ${DRIVER_BINARY}: ${failure}`);
  }

  // One W3C command. `timeoutMs` bounds the whole exchange.
  async command<T>(
    step: string,
    method: 'GET' | 'POST' | 'DELETE',
    path: string,
    body?: unknown,
    timeoutMs = 30_000,
  ): Promise<T> {
    if (this.m_exited)
      throw new WebDriverError(step, 'driver gone', `the driver has exited\n${this.m_tail}`);
    let response: Response;
    try {
      response = await fetch(`http://127.0.0.1:${this.port}${path}`, {
        method,
        headers:
          body === undefined ? undefined : { 'Content-Type': 'application/json; charset=utf-8' },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch (error) {
      const timedOut = error instanceof Error && error.name === 'TimeoutError';
      const what = timedOut ? `no answer within ${timeoutMs} ms` : String(error);
      throw new WebDriverError(
        step,
        timedOut ? 'no answer' : 'request failed',
        `${what}\n--- driver output ---\n${this.m_tail}`,
      );
    }
    const text = await response.text();
    let parsed: { value?: unknown };
    try {
      parsed = JSON.parse(text) as { value?: unknown };
    } catch {
      throw new WebDriverError(step, `HTTP ${response.status}`, `not JSON: ${text.slice(0, 200)}`);
    }
    const value = parsed.value as { error?: string; message?: string } | null | undefined;
    if (!response.ok || (value && typeof value === 'object' && typeof value.error === 'string')) {
      throw new WebDriverError(
        step,
        value?.error ?? `HTTP ${response.status}`,
        value?.message ?? text.slice(0, 200),
      );
    }
    return parsed.value as T;
  }

  // Launches the browser binary and opens a session on it.
  async newSession(
    browser: BrowserOptions,
    { timeoutMs = 60_000, scriptTimeoutMs = 60_000 } = {},
  ): Promise<Session> {
    const created = await this.command<{
      sessionId: string;
      capabilities: Record<string, unknown>;
    }>(
      `new session (${browser.binary})`,
      'POST',
      '/session',
      {
        capabilities: {
          alwaysMatch: {
            'webkitgtk:browserOptions': { binary: browser.binary, args: browser.args },
            timeouts: { script: scriptTimeoutMs, pageLoad: timeoutMs, implicit: 0 },
          },
        },
      },
      timeoutMs,
    );
    const session = new Session(this, created.sessionId, scriptTimeoutMs, created.capabilities);
    return session;
  }

  // The process the driver launched for `binary` (its direct child).
  async browserPid(binary: string): Promise<number> {
    for (const pid of await childrenOf(this.pid)) {
      if (await isInstanceOf(pid, binary)) return pid;
    }
    throw new Error(`no process of ${binary} among the driver's children`);
  }

  // SIGTERM, then SIGKILL if the driver lingers.
  private async terminate(): Promise<void> {
    if (this.m_exited || this.m_process.pid === undefined) return;
    this.m_process.kill('SIGTERM');
    const lingering = await Promise.race([
      this.m_exit.then(() => false),
      new Promise<boolean>((resolve) => setTimeout(resolve, 3_000, true)),
    ]);
    if (lingering) {
      this.m_process.kill('SIGKILL');
      await this.m_exit;
    }
  }

  // Ends the driver and closes its log.
  async stop(): Promise<void> {
    await this.terminate();
    await new Promise<void>((resolve) => (this.m_log ? this.m_log.end(resolve) : resolve()));
  }
}

export class Session {
  private m_deleted = false;

  constructor(
    private readonly m_driver: Driver,
    readonly id: string,
    private m_scriptTimeoutMs: number,
    readonly capabilities: Record<string, unknown>,
  ) {}

  // How long a script may run before the driver ends it with "script timeout".
  async setScriptTimeout(ms: number): Promise<void> {
    await this.m_driver.command<null>('set timeouts', 'POST', this.path('/timeouts'), {
      script: ms,
    });
    this.m_scriptTimeoutMs = ms;
  }

  // How long a navigation may take before the driver gives up waiting for its load.
  async setPageLoadTimeout(ms: number): Promise<void> {
    await this.m_driver.command<null>('set timeouts', 'POST', this.path('/timeouts'), {
      pageLoad: ms,
    });
  }

  private path(rest: string): string {
    return `/session/${this.id}${rest}`;
  }

  private scriptBound(): number {
    return this.m_scriptTimeoutMs + REQUEST_MARGIN_MS;
  }

  // Runs `script` as a function body in the page; a returned promise is awaited (W3C).
  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.m_driver.command<T>(
      'execute script',
      'POST',
      this.path('/execute/sync'),
      { script, args },
      this.scriptBound(),
    );
  }

  // Runs `script` with a callback as its last argument; the call ends when the page calls it.
  executeAsync<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.m_driver.command<T>(
      'execute async script',
      'POST',
      this.path('/execute/async'),
      { script, args },
      this.scriptBound(),
    );
  }

  title(): Promise<string> {
    return this.m_driver.command<string>('get title', 'GET', this.path('/title'));
  }

  url(): Promise<string> {
    return this.m_driver.command<string>('get URL', 'GET', this.path('/url'));
  }

  navigate(url: string): Promise<null> {
    return this.m_driver.command<null>(`navigate to ${url}`, 'POST', this.path('/url'), { url });
  }

  windowHandles(): Promise<string[]> {
    return this.m_driver.command<string[]>(
      'get window handles',
      'GET',
      this.path('/window/handles'),
    );
  }

  // Makes the window `handle` the one later commands act on.
  switchToWindow(handle: string): Promise<null> {
    return this.m_driver.command<null>('switch to window', 'POST', this.path('/window'), {
      handle,
    });
  }

  // The handle of the window commands act on.
  windowHandle(): Promise<string> {
    return this.m_driver.command<string>('get window handle', 'GET', this.path('/window'));
  }

  // Saves a PNG of the current window's viewport and returns its bytes.
  async screenshot(file: string, timeoutMs = 15_000): Promise<Buffer> {
    let base64: string;
    try {
      base64 = await this.m_driver.command<string>(
        'take screenshot',
        'GET',
        this.path('/screenshot'),
        undefined,
        timeoutMs,
      );
    } catch (error) {
      // WebKitGTK 2.50 never answers for a view whose hardware-acceleration policy is NEVER.
      if (error instanceof WebDriverError && error.code === 'no answer') {
        throw new WebDriverError(
          error.step,
          error.code,
          `(a known cause: the web view's hardware-acceleration policy is NEVER) ${error.detail}`,
        );
      }
      throw error;
    }
    const png = Buffer.from(base64, 'base64');
    await writeFile(file, png);
    return png;
  }

  // The first element that the CSS selector finds, as the driver's element reference.
  async findElement(selector: string): Promise<string> {
    const found = await this.m_driver.command<Record<string, string>>(
      `find element ${selector}`,
      'POST',
      this.path('/element'),
      { using: 'css selector', value: selector },
    );
    const id = Object.values(found)[0];
    if (id === undefined) throw new Error(`no element reference for ${selector}`);
    return id;
  }

  // Types into an element; for a file input, `text` is the path of the file to choose (several
  // paths separated by line feeds), as the user's pick in the system's file picker.
  sendKeys(element: string, text: string): Promise<null> {
    return this.m_driver.command<null>(
      'element send keys',
      'POST',
      this.path(`/element/${element}/value`),
      { text },
    );
  }

  // Presses and releases keys on the keyboard, one after another, as W3C key actions: each entry
  // is one key (a character, or a WebDriver key code such as "\uE031" for F1); an entry of several
  // keys holds the earlier ones down while the last is pressed (["\uE009", "3"] is Ctrl+3). The
  // keys go to the focused element of the page, as a user's would.
  async pressKeys(...presses: (string | string[])[]): Promise<void> {
    const actions: { type: string; value: string }[] = [];
    for (const press of presses) {
      const keys = Array.isArray(press) ? press : [press];
      for (const key of keys) actions.push({ type: 'keyDown', value: key });
      for (const key of [...keys].reverse()) actions.push({ type: 'keyUp', value: key });
    }
    await this.m_driver.command<null>('perform actions', 'POST', this.path('/actions'), {
      actions: [{ type: 'key', id: 'keyboard', actions }],
    });
  }

  // Closes the current window, as its user would. Returns the handles still open.
  closeWindow(): Promise<string[]> {
    return this.m_driver.command<string[]>('close window', 'DELETE', this.path('/window'));
  }

  // Ends the session. A session whose browser already went away counts as ended.
  async delete(): Promise<void> {
    if (this.m_deleted) return;
    this.m_deleted = true;
    try {
      await this.m_driver.command<null>(
        'delete session',
        'DELETE',
        this.path(''),
        undefined,
        15_000,
      );
    } catch (error) {
      if (
        error instanceof WebDriverError &&
        (error.code === 'invalid session id' || error.code === 'driver gone')
      )
        return;
      throw error;
    }
  }
}
