// The native file chooser as a user drives it with the keyboard: waits for the dialog window to
// appear on the display, then names or picks the file and confirms. Uses xdotool (and xclip) on
// the session's display.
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

// What the focused text field holds: selected whole and copied, then read from the clipboard.
async function nameField(): Promise<string> {
  await xdotool('key', 'ctrl+a', 'ctrl+c');
  try {
    const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard'], { env: process.env, timeout: 10_000 });
    return stdout;
  } catch {
    return ''; // nothing copied yet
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
  // `keys` returns false when it saw that its keys did not land and it did not confirm.
  const pressUntilClosed = async (keys: () => Promise<boolean>) => {
    for (let attempt = 1; ; ++attempt) {
      if (attempt > 1) {
        const id = await chooserWindow();
        if (id === null) return;
        await focus(id);
      }
      const confirmed = await keys();
      try {
        if (!confirmed) throw new Error('the file chooser did not take the keys');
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
        // Alt+N puts the focus in the name field wherever it was (a dialog drawn late may have
        // given it to the file list, where Return saves under the suggested name); the whole
        // field is replaced by the path, and confirmed only once it reads back as exactly the
        // path (the field completes names as they are typed).
        await xdotool('key', 'alt+n');
        await xdotool('key', 'ctrl+a');
        await xdotool('type', '--delay', '15', path);
        const typed = await poll(nameField, (text) => text === path, {
          timeoutMs: 5_000,
          retryAfter: true,
          what: 'the typed path in the name field',
        }).catch(() => null);
        if (typed === null) return false;
        await xdotool('key', 'Return');
        return true;
      });
    },
    async openTheOnlyFile() {
      await focusedChooser();
      // Down puts the cursor on the first row (the only one) and keeps it there; Return opens it.
      await pressUntilClosed(() => xdotool('key', '--delay', '200', 'Home', 'Down', 'Return').then(() => true));
    },
  };
}
