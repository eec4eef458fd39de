// A paste that names files ("/home/me/notes.md", "~/todo.txt"): each file the host will read for
// the chat becomes an attachment and its path leaves the pasted text; a file the host refuses
// stays in the text as a path.
import type { Attachment } from '../../lib/chatTypes';
import { readTextFileForChat } from '../../shell/fileReaders';
import { homeDir } from '../../shell/path';
import { allWindowsPaths, resolvePath } from './promptPaths';

export interface PastedFiles {
  attachments: Attachment[];
  // The rest of the pasted text, white space made single blanks and trimmed.
  rest: string;
}

// The paths a pasted text names; none means the paste goes on as usual.
export function pastedPaths(text: string): string[] {
  return text === '' ? [] : allWindowsPaths(text);
}

export async function readPastedFiles(text: string, paths: readonly string[]): Promise<PastedFiles> {
  const attachments: Attachment[] = [];
  let rest = text;
  let home: string | null = null;
  for (const path of paths) {
    try {
      if (path.startsWith('~') && home === null) home = await homeDir();
      const content = await readTextFileForChat(resolvePath(path, home ?? ''));
      attachments.push({ name: path.slice(path.lastIndexOf('/') + 1), content });
      rest = rest.replace(`"${path}"`, '').replace(path, '');
    } catch (error) {
      console.warn('[InputBar] paste-path read failed:', path, error);
    }
  }
  return { attachments, rest: rest.replace(/\s+/g, ' ').trim() };
}
