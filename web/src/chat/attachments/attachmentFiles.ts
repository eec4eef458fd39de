// Files dropped on the chat page or chosen with the attach button become attachments: text that
// goes in front of the next message. Text files are read here; other documents go to the portal,
// which answers their text. A file that cannot be read or converted is still attached, as a note
// naming it, so the message says a file was meant to be there.
import { translate } from '../../i18n/dictionary';
import { getAccessToken } from '../../lib/auth/auth';
import { getPortalOrigin } from '../../lib/portalAddress';
import type { Attachment } from '../../lib/chatTypes';
import { hostUploadAttachment } from '../../shell/http';
import { useSettingsStore } from '../../stores/settingsStore';

export type { Attachment };

// A file above this size is skipped.
export const ATTACHMENT_MAX_BYTES = 10485760;

export const ATTACHMENTS_PATH = '/api/ai/attachments';

// Read as text in the page itself, compared in lower case.
export const TEXT_EXTENSIONS: ReadonlySet<string> = new Set([
  'txt', 'md', 'json', 'csv', 'js', 'ts', 'tsx', 'jsx', 'py', 'rs', 'toml', 'yaml', 'yml', 'xml',
  'html', 'css', 'scss', 'less', 'sql', 'sh', 'bash', 'zsh', 'bat', 'ps1', 'env', 'ini', 'cfg',
  'conf', 'log', 'diff', 'patch', 'c', 'cpp', 'h', 'hpp', 'java', 'kt', 'swift', 'go', 'rb', 'php',
  'lua', 'r', 'jl', 'zig', 'asm', 'makefile',
]);

// The text after the last "."; a name without "." is its own extension (a Makefile is text).
export function isTextFileName(name: string): boolean {
  return TEXT_EXTENSIONS.has(name.slice(name.lastIndexOf('.') + 1).toLowerCase());
}

// What stands in for a file's text when it could not be had.
export function placeholderContent(name: string): string {
  const language = useSettingsStore.getState().language;
  return `[${translate(language, 'chat.fileAttached')}: ${name}]`;
}

// The file's bytes, through a reader (which every web view has).
function fileBytes(file: File): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error(`cannot read ${file.name}`));
    reader.readAsArrayBuffer(file);
  });
}

// The portal's text of a document, or null (signed out, refused, an image, an error, no text).
export async function extractAttachmentText(file: File): Promise<string | null> {
  try {
    if (!useSettingsStore.getState().isConnectedToOmbrix) return null;
    const token = await getAccessToken();
    if (token === null) return null;
    const result = await hostUploadAttachment({
      url: `${getPortalOrigin()}${ATTACHMENTS_PATH}`,
      token,
      filename: file.name,
      data: await fileBytes(file),
    });
    if (result.status < 200 || result.status > 299) {
      console.warn(`[attachments] ${file.name} → HTTP ${result.status}`);
      return null;
    }
    const body = JSON.parse(result.body) as unknown;
    if (typeof body !== 'object' || body === null) return null;
    const { kind, text } = body as { kind?: unknown; text?: unknown };
    if (kind === 'error' || kind === 'image') return null;
    return typeof text === 'string' && text !== '' ? text : null;
  } catch (error) {
    console.warn('[attachments] extract failed:', error);
    return null;
  }
}

async function readOne(file: File): Promise<Attachment> {
  if (file.type.startsWith('text/') || isTextFileName(file.name)) {
    try {
      return { name: file.name, content: new TextDecoder().decode(await fileBytes(file)) };
    } catch {
      return { name: file.name, content: placeholderContent(file.name) };
    }
  }
  const text = await extractAttachmentText(file);
  return { name: file.name, content: text ?? placeholderContent(file.name) };
}

// The attachments of the files in their order; a file above the size limit is skipped with a
// warning. Never rejects.
export async function readAttachments(files: readonly File[]): Promise<Attachment[]> {
  const read: Attachment[] = [];
  for (const file of files) {
    if (file.size > ATTACHMENT_MAX_BYTES) {
      console.warn(`[ChatView] Skipping ${file.name}: ${file.size} bytes exceeds 10 MB limit`);
      continue;
    }
    read.push(await readOne(file));
  }
  return read;
}
