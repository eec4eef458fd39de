// e2e: runs alone
// e2e: built first: scripts/package --dev --out build/package/built-first
// e2e: built first: scripts/package --dev --version 1.54.0 --out build/package/built-first
//
// The Debian package on this machine, as a user gets it: installed with apt-get, started as
// /usr/bin/tarvoline, updated through the banner's "Restart now" by the system's package
// installer to a newer package of the same program, and a broken update reported at the next
// start while the old version runs on. The packages are this build's development configuration
// (scripts/package --dev), the one that talks to the stand-ins and accepts the automation switch.
//
// Installing system-wide needs root (as in CI): without it the file is skipped. Whatever happens,
// the package is removed again at the end.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readdir, readFile, readlink, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { createProfile, launchApp, repoRoot, type Profile, type RunningApp } from '../harness/app';
import { startNotificationService, type NotificationService } from '../harness/notifications';
import { clickButton, SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';
import { expectNotFound } from '../harness/routeGuard';
import { startStandIns, type StandIns } from '../harness/standins';
import { isProcessGone, poll, waitForProcessExit } from '../harness/webdriver';

const run = promisify(execFile);
const IDENTIFIER = 'com.ombrix.tarvoline';
const INSTALLED = '/usr/lib/tarvoline/tarvoline';
// The version of the newer package (also in the "built first" line above).
const NEWER = '1.54.0';
const isRoot = process.getuid?.() === 0;

const NORWEGIAN_SIGNED_OUT_TEXT =
  'Velkommen til TarvolineLogg inn med Ombrix-kontoen din for å begynne å chatte og spare tokens.Logg inn med Ombrix';

let packages: { current: string; newer: string; dir: string } | undefined;
let standIns: StandIns | undefined;
let profile: Profile | undefined;
let app: RunningApp | undefined;
let notifications: NotificationService | undefined;

// apt-get and dpkg wait for the package database's lock rather than fail at once.
const LOCK = ['-o', 'DPkg::Lock::Timeout=600'];

async function apt(args: string[], env: NodeJS.ProcessEnv = {}): Promise<string> {
  const { stdout, stderr } = await run('apt-get', [...LOCK, ...args], {
    env: { PATH: process.env.PATH, DEBIAN_FRONTEND: 'noninteractive', ...env },
    maxBuffer: 16 << 20,
  });
  return stdout + stderr;
}

// Installs a package file as a user would, in a session whose language is `lang`.
async function install(file: string, lang: string): Promise<void> {
  await apt(['install', '--yes', '--reinstall', '--no-install-recommends', file], { LANG: lang });
}

async function installedVersion(): Promise<string | null> {
  try {
    const { stdout } = await run('dpkg-query', ['-W', '-f', '${db:Status-Status} ${Version}', 'tarvoline']);
    const [status, version] = stdout.split(' ');
    return status === 'installed' ? (version ?? null) : null;
  } catch {
    return null;
  }
}

// Running processes of the installed executable.
async function installedProcesses(): Promise<number[]> {
  const found: number[] = [];
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const exe = await readlink(`/proc/${entry}/exe`);
      if (exe === INSTALLED || exe === `${INSTALLED} (deleted)`) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

// Ends every process of the installed executable that the harness did not start (the ones the
// update's helper started) and waits until they are gone.
async function endRestarted(): Promise<void> {
  for (const pid of await installedProcesses()) {
    if (app && pid === app.pid && !(await isProcessGone(pid))) continue;
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await waitForProcessExit(pid, 15_000, `the restarted program (pid ${pid}) to end`);
  }
}

async function removePackage(): Promise<void> {
  await endRestarted();
  if ((await installedVersion()) !== null || existsSync(INSTALLED)) await apt(['purge', '--yes', 'tarvoline']);
}

// The version the running program reports: the context's, which the update check compares.
async function reportedVersion(running: RunningApp): Promise<string> {
  return running.session.executeAsync<string>(
    `const done = arguments[0];
     window.webkit.messageHandlers.tvq.postMessage(JSON.stringify({ cmd: 'plugin:app|version', args: {} }))
       .then((answer) => done(JSON.parse(answer)), (error) => done('rejected: ' + error.message));`,
  );
}

function launchInstalled(name: string): Promise<RunningApp> {
  return launchApp({ profile: profile!, browser: { binary: '/usr/bin/tarvoline', args: ['--automation'] }, name });
}

// The banner's download, "Restart now", and the program's end; answers the ended program's pid.
// With `thenNothingNew`, the portal announces nothing once the package is downloaded, so that the
// program that starts after the installer does not download it again.
async function restartIntoUpdate(thenNothingNew = false): Promise<number> {
  const session = app!.session;
  await waitForRootText(session, `Update ${NEWER} ready — installs automatically on restart`, 60_000);
  if (thenNothingNew) {
    // The portal then has no version to announce, which it answers with a 404.
    expectNotFound('GET', '/api/tvq/latest-version');
    await standIns!.control.settings({ latestVersion: null });
  }
  const pid = app!.pid;
  await clickButton(session, 'Restart now', { endsTheProgram: true });
  await waitForProcessExit(pid, 20_000, 'the program to end after "Restart now"');
  return pid;
}

// The program the update's helper started once the installer had ended.
function waitForRestart(ended: number): Promise<number[]> {
  return poll(
    async () => (await installedProcesses()).filter((pid) => pid !== ended),
    (pids) => pids.length > 0,
    { timeoutMs: 120_000, intervalMs: 200, what: 'the program to start again after the installation' },
  );
}

describe.skipIf(!isRoot)('the installed package', () => {
  beforeAll(async () => {
    await removePackage();
    const dir = await mkdtemp(join(tmpdir(), 'tvq-e2e-packages-'));
    const build = async (args: string[]) => {
      const { stdout } = await run(join(repoRoot, 'scripts/package'), ['--dev', '--out', dir, ...args], {
        maxBuffer: 64 << 20,
      });
      return stdout.trim().split('\n').pop()!;
    };
    packages = { current: await build([]), newer: await build(['--version', NEWER]), dir };
  }, 3_600_000);

  afterEach(async () => {
    await app?.stop();
    await endRestarted();
    await notifications?.stop();
    await profile?.remove();
    await standIns?.close();
    app = profile = standIns = notifications = undefined;
  }, 120_000);

  afterAll(async () => {
    await removePackage();
    if (packages) await rm(packages.dir, { recursive: true, force: true });
  }, 600_000);

  test('installed in a Norwegian session, it starts Norwegian and finds its link handler in place', async () => {
    await install(packages!.current, 'nb_NO.UTF-8');
    expect(await readFile('/usr/lib/tarvoline/install-locale.cfg', 'utf8')).toBe('nb\n');
    profile = await createProfile();
    app = await launchInstalled('package-nb');
    await waitForRootText(app.session, NORWEGIAN_SIGNED_OUT_TEXT);
    // The package's desktop entry handles ombrix-tvq links: the start wrote no entry of its own.
    expect(existsSync(join(profile.dataHome, 'applications', `${IDENTIFIER}-handler.desktop`))).toBe(false);
    expect(existsSync(join(profile.configHome, 'mimeapps.list'))).toBe(false);
  }, 180_000);

  test('a broken update is reported at the next start, and the old version runs on', async () => {
    await install(packages!.current, 'C.UTF-8');
    expect(await readFile('/usr/lib/tarvoline/install-locale.cfg', 'utf8')).toBe('en\n');
    notifications = await startNotificationService();
    standIns = await startStandIns();
    await standIns.control.settings({ latestVersion: { version: NEWER, packageFile: packages!.newer, corrupt: true } });
    profile = await createProfile();
    app = await launchInstalled('package-broken-update');
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
    const ended = await restartIntoUpdate(true);
    await app.stop();

    await waitForRestart(ended);
    const [shown] = await notifications.waitForShown(1, 60_000);
    expect(shown?.summary).toBe('Update not installed');
    expect(shown?.body).toMatch(
      new RegExp(`^Tarvoline ${NEWER.replaceAll('.', '\\.')} could not be installed: .+\\. You are still using version 1\\.53\\.133\\.$`),
    );
    expect(await installedVersion()).toBe('1.53.133');

    await endRestarted();
    app = await launchInstalled('package-after-broken-update');
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
    expect(await reportedVersion(app)).toBe('1.53.133');
  }, 300_000);

  test('"Restart now" installs the newer package, and the newer version is what starts', async () => {
    await install(packages!.current, 'C.UTF-8');
    standIns = await startStandIns();
    await standIns.control.settings({ latestVersion: { version: NEWER, packageFile: packages!.newer } });
    profile = await createProfile();
    app = await launchInstalled('package-update');
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
    expect(await reportedVersion(app)).toBe('1.53.133');
    const ended = await restartIntoUpdate();
    await app.stop();

    await waitForRestart(ended);
    expect(await installedVersion()).toBe(NEWER);
    // Installed: the downloaded package is gone from the private directory.
    const privateDir = join(profile.runtimeDir, IDENTIFIER);
    expect((await readdir(privateDir)).filter((name) => name.endsWith('.deb'))).toEqual([]);

    await endRestarted();
    app = await launchInstalled('package-updated');
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
    expect(await reportedVersion(app)).toBe(NEWER);
  }, 300_000);
});
