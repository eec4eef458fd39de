// Reading documents for the knowledge base: files the user picks in the native dialog (text files
// through the host's text reader, PDF files through its byte reader and the PDF text extraction)
// and public web pages through the host's guarded page fetch. Each read answers the text to keep
// or the dictionary key of the reason it was refused; nothing here changes the store.
import { open as openDialog } from '../../shell/dialog';
import { readFileBytes, readFileContent } from '../../shell/fileReaders';
import { fetchPublicUrl } from '../../shell/publicFetch';
import { FILE_TEXT_LIMIT, PAGE_TEXT_LIMIT, htmlToText, looksBinary } from './knowledgeText';
import { extractTextFromPdf } from './pdfExtract';

export const DOCUMENT_EXTENSIONS = ['txt', 'md', 'json', 'csv', 'log', 'pdf'];

export type FileFailure = 'knowledge.pdfNoText' | 'knowledge.fileReadError' | 'knowledge.fileTooLarge';

export type FileRead = { ok: true; name: string; text: string } | { ok: false; name: string; reason: FileFailure };

export type PageFailure =
  | 'knowledge.fetchError'
  | 'knowledge.nonTextualResponse'
  | 'knowledge.emptyResponse';

export type PageRead =
  | { ok: true; url: string; text: string; truncated: boolean }
  // `detail` is the host's rejection text, shown after the reason.
  | { ok: false; reason: PageFailure; detail?: string };

// The part after the last slash or backslash; the whole path when that part is empty.
export function fileNameOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  return name === '' ? path : name;
}

// The chosen paths in order, or null when the user chose nothing or the dialog failed (logged).
export async function chooseDocumentFiles(): Promise<string[] | null> {
  let answer: unknown;
  try {
    answer = await openDialog({
      multiple: true,
      filters: [{ name: 'Documents', extensions: DOCUMENT_EXTENSIONS }],
    });
  } catch (error) {
    console.warn('File dialog failed:', error);
    return null;
  }
  const entries = Array.isArray(answer) ? answer : [answer];
  const paths = entries.filter((entry): entry is string => typeof entry === 'string');
  return paths.length > 0 ? paths : null;
}

export async function readDocumentFile(path: string): Promise<FileRead> {
  const name = fileNameOf(path);
  const fail = (reason: FileFailure): FileRead => ({ ok: false, name, reason });
  let text: string;
  try {
    if (name.toLowerCase().endsWith('.pdf')) {
      text = await extractTextFromPdf(await readFileBytes(path));
      if (text.trim() === '') return fail('knowledge.pdfNoText');
    } else {
      text = await readFileContent(path);
      if (looksBinary(text)) {
        console.warn(`[knowledge] Binary file rejected: ${name}`);
        return fail('knowledge.fileReadError');
      }
    }
  } catch (error) {
    console.warn('Failed to read file:', path, error);
    return fail('knowledge.fileReadError');
  }
  if (text.length > FILE_TEXT_LIMIT) {
    console.warn(`[knowledge] File too large: ${name} (${text.length} chars)`);
    return fail('knowledge.fileTooLarge');
  }
  return { ok: true, name, text };
}

// Missing, text of any kind, or one of the structured text types.
export function isTextualContentType(contentType: string | undefined): boolean {
  if (contentType === undefined) return true;
  const type = contentType.toLowerCase();
  return (
    type.startsWith('text/') ||
    ['application/xhtml', 'application/json', 'application/xml'].some((t) => type.includes(t))
  );
}

// Only http and https addresses are fetched (the host itself admits public https only).
function isWebAddress(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

// `url` is the trimmed field; the text kept is at most PAGE_TEXT_LIMIT characters.
export async function readWebPage(url: string): Promise<PageRead> {
  if (!isWebAddress(url)) return { ok: false, reason: 'knowledge.fetchError' };
  try {
    const answer = await fetchPublicUrl(url);
    if (answer.status >= 400) return { ok: false, reason: 'knowledge.fetchError' };
    const contentType = answer.headers['content-type'] ?? answer.headers['Content-Type'];
    if (!isTextualContentType(contentType)) return { ok: false, reason: 'knowledge.nonTextualResponse' };
    const text = htmlToText(answer.body);
    if (text === '') return { ok: false, reason: 'knowledge.emptyResponse' };
    return {
      ok: true,
      url,
      text: text.slice(0, PAGE_TEXT_LIMIT),
      truncated: text.length > PAGE_TEXT_LIMIT,
    };
  } catch (error) {
    return { ok: false, reason: 'knowledge.fetchError', detail: error instanceof Error ? error.message : String(error) };
  }
}
