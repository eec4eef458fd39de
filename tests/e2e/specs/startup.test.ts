// Start-up as the user's desktop sees it: the database file and the URL-scheme handler are in
// place once the window shows, a second start hands over to the running instance, and a pending
// update is installed before anything else happens.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { appBinary, createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';
import { poll } from '../harness/webdriver';

const IDENTIFIER = 'com.ombrix.tarvoline';

interface Exit {
  code: number | null;
  stderr: string;
}

// Runs the executable directly (no WebDriver) and waits for it to end on its own.
function runDirectly(
  profile: Profile,
  args: string[],
  { timeoutMs = 15_000, env = profile.env() }: { timeoutMs?: number; env?: NodeJS.ProcessEnv } = {},
): Promise<Exit> {
  return new Promise((resolve, reject) => {
    const child = spawn(appBinary(), args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString('utf8')));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`${appBinary()} ${args.join(' ')} did not end within ${timeoutMs} ms`));
    }, timeoutMs);
    child.on('error', reject);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stderr });
    });
  });
}

describe('a running instance', () => {
  let profile: Profile;
  let app: RunningApp;

  beforeAll(async () => {
    profile = await createProfile();
    app = await launchApp({ profile, name: 'startup' });
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
  });

  afterAll(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('has created its database file', () => {
    expect(existsSync(join(profile.configHome, IDENTIFIER, 'tvq.db'))).toBe(true);
  });

  test('has registered itself as the handler of its URL scheme', async () => {
    const entry = await readFile(
      join(profile.dataHome, 'applications', `${IDENTIFIER}-handler.desktop`),
      'utf8',
    );
    expect(entry).toContain(`Exec="${appBinary()}" %u\n`);
    expect(entry).toContain('MimeType=x-scheme-handler/ombrix-tvq;\n');
    const defaults = await readFile(join(profile.configHome, 'mimeapps.list'), 'utf8');
    expect(defaults).toContain(`x-scheme-handler/ombrix-tvq=${IDENTIFIER}-handler.desktop`);
  });

  test('takes over a second start, which ends with code 0 and prints nothing', async () => {
    // Record what the host relays, as the interface's listener would see it.
    await app.session.execute(
      `window.__relayed = [];
       const previous = window.__TVQ_CHANNEL__;
       window.__TVQ_CHANNEL__ = { event(name, payload) {
         if (name === 'deeplink-received') window.__relayed.push(payload);
         previous?.event(name, payload);
       } };`,
    );
    const second = await runDirectly(profile, ['--flag', 'ombrix-tvq://auth?code=abc', 'ombrix-tvq://later']);
    // The registration is already in place, so the second start writes no diagnostics.
    expect(second).toEqual({ code: 0, stderr: '' });
    const relayed = await poll(
      () => app.session.execute<string[]>('return window.__relayed'),
      (links) => links.length > 0,
      { timeoutMs: 5_000, what: 'the relayed deep link' },
    );
    expect(relayed).toEqual(['ombrix-tvq://auth?code=abc']);
    expect(await app.session.title()).toBe('Tarvoline');
  });
});

describe('a pending update', () => {
  let profile: Profile;

  beforeAll(async () => {
    profile = await createProfile();
  });

  afterAll(async () => {
    await profile?.remove();
  });

  test('is installed at start-up, before any window or registration', async () => {
    const temp = join(profile.runtimeDir, IDENTIFIER);
    await mkdir(temp, { recursive: true, mode: 0o700 });
    await chmod(temp, 0o700);
    // No package at all: the package installer refuses it, which the installation's record tells.
    const installer = join(temp, 'Tarvo-TVQ-Update-9.0.0.deb');
    await writeFile(installer, 'not a package\n');
    await writeFile(
      join(temp, 'tarvo-tvq-pending-update.json'),
      JSON.stringify({ installer, version: '9.0.0' }),
    );

    // Without a display: the pending update comes before any window, and the program the
    // installation starts again afterwards ends at once instead of opening one.
    const env = { ...profile.env() };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const exit = await runDirectly(profile, [], { env });
    expect(exit).toEqual({ code: 0, stderr: '' });
    expect(existsSync(join(temp, 'tarvo-tvq-pending-update.json'))).toBe(false);
    expect(existsSync(join(profile.dataHome, 'applications'))).toBe(false);
    const record = await poll(
      () => readFile(join(temp, 'tarvo-tvq-install-result.txt'), 'utf8').catch(() => null),
      (text) => text !== null,
      { timeoutMs: 60_000, what: 'the installation to record its outcome' },
    );
    const [status, pkg] = record!.split('\n');
    expect(Number(status)).not.toBe(0);
    expect(pkg).toBe(installer);
  });
});
