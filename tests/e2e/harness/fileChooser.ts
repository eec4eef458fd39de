// The native file chooser as a user drives it with the keyboard: waits for the dialog window to
// appear on the display, then names or picks the file and confirms. Uses xdotool on the session's
// display.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { poll } from './webdriver';

const run = promisify(execFile);

async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run('xdotool', args, { env: process.env });
  return stdout.trim();
}

// The visible windows of the program's process.
async function windowsOf(pid: number): Promise<string[]> {
  try {
    return (await xdotool('search', '--onlyvisible', '--pid', String(pid))).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when no window matches
  }
}

export interface FileChooserWatch {
  // A save dialog: waits for it, enters `path` in its name field (which has the focus and takes a
  // whole path) and confirms.
  save(path: string): Promise<void>;
  // An open dialog: waits for it and opens the one file of the profile's open-dialog folder, where
  // the dialog starts (see `Profile.openDialogDir`). Only the file list's arrow and Return keys
  // are pressed, so a key the dialog was not ready for is simply pressed again.
  openTheOnlyFile(): Promise<void>;
}

// Call before the click that opens the dialog: the dialog is the window of `pid` that was not
// there before.
export async function watchForFileChooser(pid: number): Promise<FileChooserWatch> {
  const before = new Set(await windowsOf(pid));
  const chooserWindow = async () => (await windowsOf(pid)).find((id) => !before.has(id)) ?? null;
  const focus = async (id: string) => {
    await xdotool('windowactivate', '--sync', id);
    await xdotool('windowfocus', '--sync', id);
  };
  const focusedChooser = async () => {
    const id = await poll(chooserWindow, (found) => found !== null, {
      timeoutMs: 15_000,
      what: 'the file chooser window',
    });
    await focus(id!);
    return id!;
  };
  // Presses `keys` until the dialog has closed: a key the dialog was not ready for (a busy
  // machine draws it late) is simply pressed again after a while, with the dialog focused again.
  const pressUntilClosed = async (keys: () => Promise<void>) => {
    for (let attempt = 1; ; ++attempt) {
      if (attempt > 1) {
        const id = await chooserWindow();
        if (id === null) return;
        await focus(id);
      }
      await keys();
      try {
        await poll(chooserWindow, (found) => found === null, {
          timeoutMs: 10_000,
          retryAfter: true,
          what: 'the file chooser to close',
        });
        return;
      } catch (error) {
        if (attempt === 5) {
          // Which window had the keys, for whoever reads the failure.
          const active = await xdotool('getactivewindow', 'getwindowname').catch(() => 'none');
          throw new Error(`${(error as Error).message}; the focused window: ${active}`);
        }
      }
    }
  };
  return {
    async save(path) {
      await focusedChooser();
      await pressUntilClosed(async () => {
        // The whole field replaced by the path; the field settles (it completes names as they
        // are typed) before the path is confirmed.
        await xdotool('key', 'ctrl+a');
        await xdotool('type', '--delay', '15', path);
        await new Promise((resolve) => setTimeout(resolve, 500));
        await xdotool('key', 'Return');
      });
    },
    async openTheOnlyFile() {
      await focusedChooser();
      // Down puts the cursor on the first row (the only one) and keeps it there; Return opens it.
      await pressUntilClosed(() => xdotool('key', '--delay', '200', 'Home', 'Down', 'Return').then(() => {}));
    },
  };
}
