// The desktop's notification service for a test file: the recorder (built beside the program)
// owns org.freedesktop.Notifications on the test session's bus and writes what arrives to a file
// of its own; the test reads the records back and can click a notification as a user would.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { repoRoot } from './app';
import { poll } from './webdriver';

const run = promisify(execFile);

export interface NotificationRecord {
  event: 'notify' | 'close' | 'click';
  id: number;
  app_name?: string;
  summary?: string;
  body?: string;
  actions?: string[];
  hints?: string[];
  desktop_entry?: string;
  image?: { width: number; height: number; rowstride: number; has_alpha: boolean; bits_per_sample: number; channels: number; bytes: number };
}

export interface NotificationService {
  records(): Promise<NotificationRecord[]>;
  // The notifications shown, oldest first.
  shown(): Promise<NotificationRecord[]>;
  // Waits until `count` notifications have been shown; answers them.
  waitForShown(count: number, timeoutMs?: number): Promise<NotificationRecord[]>;
  // A click on the notification's body, as the desktop reports it.
  click(id: number): Promise<void>;
  stop(): Promise<void>;
}

export function recorderBinary(): string {
  return process.env.TVQ_NOTIFICATION_RECORDER ?? join(repoRoot, 'build/notification_recorder');
}

export async function startNotificationService(): Promise<NotificationService> {
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error('the notification service needs the test session bus');
  const dir = await mkdtemp(join(tmpdir(), 'tvq-notifications-'));
  const file = join(dir, 'records.jsonl');
  const child: ChildProcess = spawn(recorderBinary(), [file], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise<void>((resolve, reject) => {
    let out = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`the notification recorder ended with ${String(code)} before it was ready`)));
    child.stdout?.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      if (out.includes('ready\n')) resolve();
    });
  });
  child.removeAllListeners('exit');

  const records = async (): Promise<NotificationRecord[]> => {
    let text = '';
    try {
      text = await readFile(file, 'utf8');
    } catch {
      return [];
    }
    return text
      .split('\n')
      .filter((line) => line !== '')
      .map((line) => JSON.parse(line) as NotificationRecord);
  };
  const shown = async () => (await records()).filter((r) => r.event === 'notify');
  return {
    records,
    shown,
    waitForShown: (count, timeoutMs = 30_000) =>
      poll(shown, (list) => list.length >= count, { timeoutMs, what: `${count} desktop notification(s)` }),
    async click(id) {
      await run('gdbus', [
        'call', '--session', '--dest', 'org.freedesktop.Notifications',
        '--object-path', '/org/freedesktop/Notifications',
        '--method', 'test.NotificationRecorder.Click', String(id),
      ]);
    },
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      await rm(dir, { recursive: true, force: true });
    },
  };
}
