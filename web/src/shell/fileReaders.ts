// The host's readers of documents on the user's machine. All three admit only files whose extension is
// on the host's list; a refused or unreadable file rejects with the host's text.
import { invoke } from './core';

// The file's bytes (at most 20 MiB).
export async function readFileBytes(path: string): Promise<Uint8Array> {
  const answer = await invoke<unknown>('read_file_bytes', { path });
  if (!Array.isArray(answer)) throw 'read_file_bytes: malformed answer';
  const bytes = new Uint8Array(answer.length);
  answer.forEach((value, index) => {
    if (typeof value !== 'number' || !Number.isInteger(value) || value < 0 || value > 255) {
      throw 'read_file_bytes: malformed answer';
    }
    bytes[index] = value;
  });
  return bytes;
}

// The file's text, read as UTF-8.
export async function readFileContent(path: string): Promise<string> {
  const answer = await invoke<unknown>('read_file_content', { path });
  if (typeof answer !== 'string') throw 'read_file_content: malformed answer';
  return answer;
}

// A file's text for the chat (at most 5 MiB).
export async function readTextFileForChat(path: string): Promise<string> {
  const answer = await invoke<unknown>('read_text_file_for_chat', { path });
  if (typeof answer !== 'string') throw 'read_text_file_for_chat: malformed answer';
  return answer;
}
