// Starts the real executable under WebKitWebDriver with an isolated profile: every directory the
// program may write to (HOME and the XDG base directories) lives in a fresh temporary directory,
// and the same profile can be handed to a second launch to test what survives a restart. The
// session's Secret Service is the one store outside the profile: a new profile starts with none
// of the program's credentials in it.
import { execFile } from 'node:child_process';
import { constants, readFileSync } from 'node:fs';
import { access, chmod, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import {
  Driver,
  Session,
  descendantsOf,
  isInstanceOf,
  isProcessGone,
  poll,
  type ProcessEntry,
  waitForProcessExit,
  type BrowserOptions,
} from './webdriver';

export const repoRoot = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../..');
// Screenshots and logs: the file's own folder when scripts/e2e runs files side by side.
export const artifactsDir = process.env.TVQ_E2E_ARTIFACTS ?? join(repoRoot, 'tests/e2e/artifacts');

// The executable under test: TVQ_APP, or the default build's output.
export function appBinary(): string {
  return process.env.TVQ_APP ?? join(repoRoot, 'build/tarvoline');
}

// The interface build the executable embeds.
export function webDist(): string {
  return process.env.TVQ_WEB_DIST ?? join(repoRoot, 'build/web-dist');
}

export interface Profile {
  readonly root: string;
  readonly home: string;
  readonly configHome: string;
  readonly dataHome: string;
  readonly cacheHome: string;
  readonly runtimeDir: string;
  // First on the launched program's PATH: commands of this desktop that stand in for the
  // system's (such as a scripted browser as `xdg-open`). Empty unless a test puts one there.
  readonly binDir: string;
  // The program's working directory, where its open dialog starts: a test that chooses a file
  // in that dialog puts the file here, alone (see fileChooser.ts).
  readonly openDialogDir: string;
  // The environment a launch on this profile gets: ours, with the profile's directories.
  env(): NodeJS.ProcessEnv;
  remove(): Promise<void>;
}

// The program's credentials live in the session's Secret Service under this service attribute
// (the package name of the build values).
export function credentialService(): string {
  const config: unknown = JSON.parse(readFileSync(join(repoRoot, 'context/tvq.conf.json'), 'utf8'));
  const name = (config as { package?: { name?: unknown } }).package?.name;
  if (typeof name !== 'string' || name === '') throw new Error('tvq.conf.json: no package name');
  return name;
}

// Removes every credential of the program from the session's keyring, whatever an earlier test
// (or a window still renewing when it was torn down) left there.
export async function clearCredentialStore(): Promise<void> {
  requireSession();
  try {
    await promisify(execFile)('secret-tool', ['clear', 'service', credentialService()]);
  } catch (error) {
    // secret-tool exits 1 without a word when nothing matched.
    const { code, stderr } = error as { code?: unknown; stderr?: unknown };
    if (code === 1 && typeof stderr === 'string' && stderr.trim() === '') return;
    throw error;
  }
}

// Settings of the desktop the program reads through GTK (its settings.ini): say
// `gtk-enable-animations`. The font resolution is not among them: on X11 GTK takes it from the
// display's resources (see setDisplayResources).
export type DesktopSettings = Readonly<Record<string, string | number | boolean>>;

// Sets the resources of the session's display (its root window's RESOURCE_MANAGER, as `xrdb`
// would), such as "Xft.dpi:\t192", for programs started from now on; null removes them again.
// The display serves the whole file (and, where namespaces cannot be made, the files after it):
// a file that sets them removes them at its end.
export async function setDisplayResources(resources: string | null): Promise<void> {
  requireSession();
  const args =
    resources === null
      ? ['-root', '-remove', 'RESOURCE_MANAGER']
      : ['-root', '-format', 'RESOURCE_MANAGER', '8s', '-set', 'RESOURCE_MANAGER', `${resources}\n`];
  await promisify(execFile)('xprop', args);
}

export async function createProfile(desktop: DesktopSettings = {}): Promise<Profile> {
  await clearCredentialStore();
  const root = await mkdtemp(join(tmpdir(), 'tvq-e2e-profile-'));
  const home = join(root, 'home');
  const configHome = join(home, '.config');
  const dataHome = join(home, '.local/share');
  const cacheHome = join(home, '.cache');
  const runtimeDir = join(root, 'runtime');
  const binDir = join(root, 'bin');
  const openDialogDir = join(root, 'open-dialog');
  const settingsDir = join(configHome, 'glib-2.0/settings');
  for (const dir of [home, configHome, dataHome, cacheHome, binDir, openDialogDir, settingsDir])
    await mkdir(dir, { recursive: true });
  await mkdir(runtimeDir, { mode: 0o700 });
  await chmod(runtimeDir, 0o700); // mkdir's mode is masked by the umask
  // GTK's settings come from a key file in the profile: the open dialog starts in the working
  // directory, so a test picks its file from the list there and never types into the dialog's
  // location field (whose completion races the typing and logs GTK criticals).
  await writeFile(join(settingsDir, 'keyfile'), "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n");
  const desktopLines = Object.entries(desktop).map(([name, value]) => `${name}=${String(value)}\n`);
  if (desktopLines.length > 0) {
    await mkdir(join(configHome, 'gtk-3.0'));
    await writeFile(join(configHome, 'gtk-3.0/settings.ini'), `[Settings]\n${desktopLines.join('')}`);
  }
  return {
    root,
    home,
    configHome,
    dataHome,
    cacheHome,
    runtimeDir,
    binDir,
    openDialogDir,
    env: () => ({
      ...process.env,
      PATH: process.env.PATH ? `${binDir}${delimiter}${process.env.PATH}` : binDir,
      HOME: home,
      XDG_CONFIG_HOME: configHome,
      XDG_DATA_HOME: dataHome,
      XDG_CACHE_HOME: cacheHome,
      XDG_RUNTIME_DIR: runtimeDir,
      GSETTINGS_BACKEND: 'keyfile',
    }),
    // The web view's helper processes can still be writing their caches for a moment after
    // the program ended.
    remove: () => rm(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }),
  };
}

export interface LaunchOptions {
  profile: Profile;
  // Defaults: the executable under test with the automation switch.
  browser?: BrowserOptions;
  // Names the driver's log in the artefacts directory.
  name?: string;
}

export interface RunningApp {
  readonly session: Session;
  readonly driver: Driver;
  // The launched executable's process id.
  readonly pid: number;
  // Closes the window as its user would, waits for the process to end, then stops the driver
  // as stop() does.
  quitByClosingWindow(timeoutMs?: number): Promise<void>;
  // Tears everything down, whatever state it is in. Safe to call more than once.
  stop(): Promise<void>;
}

function requireSession(): void {
  const missing = ['DISPLAY', 'DBUS_SESSION_BUS_ADDRESS'].filter((name) => !process.env[name]);
  if (missing.length > 0) {
    throw new Error(
      `${missing.join(' and ')} not set: run the end-to-end suite through scripts/e2e`,
    );
  }
}

export async function launchApp({
  profile,
  browser,
  name = 'app',
}: LaunchOptions): Promise<RunningApp> {
  requireSession();
  const target = browser ?? { binary: appBinary(), args: ['--automation'] };
  try {
    await access(target.binary, constants.X_OK);
  } catch {
    throw new Error(`${target.binary} is not an executable file: build it first (or set TVQ_APP)`);
  }
  await mkdir(artifactsDir, { recursive: true });
  const logFile = join(artifactsDir, `${name}.driver.log`);
  const driver = await Driver.start({ env: profile.env(), logFile, cwd: profile.openDialogDir });
  let session: Session;
  let pid: number;
  try {
    session = await driver.newSession(target);
    pid = await poll(
      () => driver.browserPid(target.binary),
      () => true,
      {
        timeoutMs: 5_000,
        what: `the process of ${target.binary}`,
      },
    );
  } catch (error) {
    await driver.stop();
    throw error;
  }
  let stopped = false;
  // The web view's helper processes outlive the program by a moment, writing into the profile:
  // they are looked up while the program runs and waited for at the end, so the profile can be
  // removed once stop() returns.
  let helpers: Promise<ProcessEntry[]> | undefined;
  const findHelpers = () => (helpers ??= descendantsOf(pid));
  const app: RunningApp = {
    session,
    driver,
    pid,
    async quitByClosingWindow(timeoutMs = 15_000) {
      await findHelpers();
      await session.closeWindow();
      await waitForProcessExit(
        pid,
        timeoutMs,
        `${target.binary} (pid ${pid}) to exit after its window closed`,
      );
      await app.stop();
    },
    async stop() {
      if (stopped) return;
      stopped = true;
      const ownHelpers = await findHelpers();
      try {
        await session.delete();
      } finally {
        await driver.stop();
        // A browser the driver leaves behind is ours to end (checked first: its pid may be reused).
        if (!(await isProcessGone(pid)) && (await isInstanceOf(pid, target.binary))) {
          process.kill(pid, 'SIGKILL');
          await waitForProcessExit(pid, 5_000, `${target.binary} (pid ${pid}) to end`);
        }
        await endHelpers(ownHelpers);
      }
      // A GLib critical is a programming error of ours (a wrong unref, a null handle), even
      // when the program carries on.
      const critical = (await readFile(logFile, 'utf8')).match(/^.*CRITICAL \*\*.*$/m);
      if (critical) throw new Error(`the program logged a GLib critical: ${critical[0]}`);
    },
  };
  return app;
}

// Waits a while for processes the program left to end by themselves, then ends the rest.
async function endHelpers(helpers: ProcessEntry[]): Promise<void> {
  const running = async () => {
    const pids: number[] = [];
    for (const { pid, exe } of helpers) {
      if (!(await isProcessGone(pid)) && (await isInstanceOf(pid, exe))) pids.push(pid);
    }
    return pids;
  };
  const ended = await poll(running, (pids) => pids.length === 0, {
    timeoutMs: 10_000,
    what: 'the web view helpers to end',
  }).then(() => true, () => false);
  if (ended) return;
  const stuck = await running();
  for (const pid of stuck) process.kill(pid, 'SIGKILL');
  for (const pid of stuck) await waitForProcessExit(pid, 5_000, `helper process ${pid} to end`);
}
