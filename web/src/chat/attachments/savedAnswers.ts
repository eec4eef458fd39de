// Saving an answer to the file its prompt names ("save this to ~/notes/"). The send notes the
// prompt's save intent when it starts and hands the finished answer, as received, to
// `saveAnswerToPath`; a send that ends without an answer drops the intent. A folder gets the
// answer under a dated name. An existing file is replaced only after the user said yes in a native
// dialog that names the file; the host's writer creates missing folders and refuses the system's
// own. The outcome shows in a status box above the input.
import { translate } from '../../i18n/dictionary';
import { confirm } from '../../shell/dialog';
import { fileInfo, writeTextFileWithDirs } from '../../shell/fileSystem';
import { homeDir } from '../../shell/path';
import { useSettingsStore } from '../../stores/settingsStore';
import {
  defaultAnswerFileName,
  detectSaveIntent,
  isFolderPath,
  joinPath,
  resolvePath,
  type SaveIntent,
} from './promptPaths';
import { ERR_STATUS_MS, OK_STATUS_MS, useSaveStatus } from './saveStatus';

let remembered: SaveIntent | null = null;

const text = (key: string) => translate(useSettingsStore.getState().language, key);
const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Remembers the prompt's save intent, replacing an older one; a prompt without one changes nothing.
export function noteSaveIntent(prompt: string): void {
  const intent = detectSaveIntent(prompt);
  if (intent) remembered = intent;
}

// The send ended without an answer: nothing is saved for it later.
export function dropSaveIntent(): void {
  remembered = null;
}

export function pendingSaveIntent(): SaveIntent | null {
  return remembered;
}

async function targetOf(intent: SaveIntent): Promise<string> {
  const named = isFolderPath(intent.path)
    ? joinPath(intent.path, defaultAnswerFileName('md'))
    : intent.path;
  const home = named.startsWith('~') ? await homeDir() : '';
  return resolvePath(named, home);
}

// True when nothing is in the way, or the user agreed to replace what is.
async function mayWrite(path: string): Promise<boolean> {
  const info = await fileInfo(path);
  if (!info.exists || info.isDir) return true;
  return confirm(text('chat.saveResponseReplaceBody').replace('${path}', path), {
    title: text('chat.saveResponseReplaceTitle'),
    kind: 'warning',
    okLabel: text('chat.saveResponseReplace'),
    cancelLabel: text('common.cancel'),
  });
}

// Writes the answer where the remembered intent says, and forgets the intent. Never rejects.
export async function saveAnswerToPath(answer: string): Promise<void> {
  const intent = remembered;
  remembered = null;
  if (intent === null || answer.trim() === '') return;
  const status = useSaveStatus.getState();
  let target = intent.path;
  try {
    target = await targetOf(intent);
    status.show({ state: 'pending', text: text('chat.saveResponseSaving').replace('${path}', target) });
    if (!(await mayWrite(target))) {
      status.show(
        { state: 'err', text: text('chat.saveResponseKept').replace('${path}', target) },
        ERR_STATUS_MS,
      );
      return;
    }
    await writeTextFileWithDirs(target, answer);
    status.show({ state: 'ok', text: text('chat.saveResponseOk').replace('${path}', target) }, OK_STATUS_MS);
  } catch (error) {
    console.warn('[InputBar] saving the answer failed:', target, failureText(error));
    status.show(
      { state: 'err', text: text('chat.saveResponseErr').replace('${error}', failureText(error)) },
      ERR_STATUS_MS,
    );
  }
}
