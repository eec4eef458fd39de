// File paths named in a prompt, and the file an answer is saved to when the prompt asks for it
// ("save this to ~/notes/"). A path here is a POSIX one: "/" or "~/" at the start of the text or
// after white space, an opening quote or an opening bracket, followed by a run of characters other
// than white space, quotes, "<", ">", "|", "*" and "?". A drive letter is not a path on this system,
// and "and/or" or the slashes of an address are not either. "~" stands for the home folder.

// Verbs (English and Norwegian) that ask for an answer to be written somewhere; whole words only.
export const SAVE_VERBS = [
  'lagre',
  'lag',
  'skriv',
  'save',
  'write',
  'put',
  'legg',
  'eksporter',
  'export',
  'opprett',
  'create',
] as const;

export interface SaveIntent {
  // As written in the prompt, cleaned; "~" not yet resolved.
  path: string;
  // The save verb found, in lower case.
  verb: string;
}

const QUOTES = `"'\u201c\u201d\u2018\u2019\u00ab\u00bb`;
const OPENERS = `${QUOTES}([{`;
const PATH_IN_TEXT = new RegExp(`(?:^|(?<=[\\s${OPENERS}]))(~?/[^\\s${QUOTES}<>|*?]*)`, 'gu');
const OPENER_OF: Readonly<Record<string, string>> = { ')': '(', ']': '[', '}': '{' };
const VERB = new RegExp(`(?<![\\p{L}\\p{N}_])(?:${SAVE_VERBS.join('|')})(?![\\p{L}\\p{N}_])`, 'iu');
const MIN_PATH_CHARS = 3;

// Trimmed; one quote taken off each end; trailing ".", ",", ";", ":", "!" and "?" removed; and,
// when still longer than 3 characters, one trailing "/".
export function cleanPath(path: string): string {
  let cleaned = path.trim();
  if (cleaned.startsWith('"') || cleaned.startsWith("'")) cleaned = cleaned.slice(1);
  if (cleaned.endsWith('"') || cleaned.endsWith("'")) cleaned = cleaned.slice(0, -1);
  cleaned = cleaned.replace(/[.,;:!?]+$/, '');
  if (cleaned.length > MIN_PATH_CHARS && cleaned.endsWith('/')) cleaned = cleaned.slice(0, -1);
  return cleaned;
}

// Every path of the text, cleaned, in order of appearance (repeats included). A closing bracket at
// the end belongs to the sentence unless the path opened it: "(see ~/notes/)" names ~/notes, while
// /tmp/copy(1) keeps its bracket.
function pathsIn(text: string): string[] {
  const found: string[] = [];
  for (const match of text.matchAll(PATH_IN_TEXT)) {
    let raw = (match[1] ?? '').replace(/[.,;:!?]+$/, '');
    const opener = OPENER_OF[raw.at(-1) ?? ''];
    if (opener !== undefined && !raw.includes(opener)) raw = raw.slice(0, -1);
    const cleaned = cleanPath(raw);
    if (cleaned.length >= MIN_PATH_CHARS) found.push(cleaned);
  }
  return found;
}

// The first path of the text, or null.
export function firstWindowsPath(text: string): string | null {
  return pathsIn(text)[0] ?? null;
}

// Every path of the text without repeats, in order of first appearance.
export function allWindowsPaths(text: string): string[] {
  return [...new Set(pathsIn(text))];
}

// A save verb and a path in the same prompt; null otherwise, and for a text under 6 characters.
export function detectSaveIntent(text: string): SaveIntent | null {
  if (text.length < 6) return null;
  const verb = VERB.exec(text);
  if (!verb) return null;
  const path = firstWindowsPath(text);
  return path === null ? null : { path, verb: verb[0].toLowerCase() };
}

// A folder: it ends with "/", or its last part has no ".".
export function isFolderPath(path: string): boolean {
  if (path.endsWith('/')) return true;
  const last = path.slice(path.lastIndexOf('/') + 1);
  return !last.includes('.');
}

const two = (n: number) => String(n).padStart(2, '0');

// "tarvo-svar-" with the local date and time (YYYYMMDD-HHMMSS) and the extension.
export function defaultAnswerFileName(extension = 'md', now: Date = new Date()): string {
  const date = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `tarvo-svar-${date}-${time}.${extension.replace(/^\./, '')}`;
}

// The folder without its trailing "/" characters, "/" and the name.
export function joinPath(folder: string, name: string): string {
  return `${folder.replace(/\/+$/, '')}/${name}`;
}

// The path with a leading "~" made the home folder, and "." and ".." parts resolved, so that what
// the user is shown (and asked about) is the file that is written.
export function resolvePath(path: string, home: string): string {
  const absolute = path === '~' || path.startsWith('~/') ? `${home}${path.slice(1)}` : path;
  const parts: string[] = [];
  for (const part of absolute.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') parts.pop();
    else parts.push(part);
  }
  return `/${parts.join('/')}`;
}
