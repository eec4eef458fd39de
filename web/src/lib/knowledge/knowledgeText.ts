// The text rules of the knowledge base: the plain text of a web page, the binary test of a file's
// text, the token estimate and the pinned context sent with every chat request. Lengths are
// counted in UTF-16 code units, as JavaScript strings count them.
import type { KnowledgeDoc } from '../persistence/knowledgeDocs';

export const PINNED_CONTEXT_MAX_CHARS = 200_000;
export const FILE_TEXT_LIMIT = 5_242_880;
export const PAGE_TEXT_LIMIT = 50_000;

const SEPARATOR = '\n\n---\n\n';

// max(1, ceil(characters / 4)).
export function estimateTokens(text: string): number {
  return Math.max(1, Math.ceil(text.length / 4));
}

// A document imported from a web page: its name is the page's address.
export function isWebDocument(doc: Pick<KnowledgeDoc, 'filename'>): boolean {
  return /^https?:\/\//i.test(doc.filename);
}

// Removes every element `tag` with its content: from "<tag" (any case) to the first "</tag"
// after it and that tag's ">". Each search starts where the last ended and gives up for good once
// an opening or closing tag cannot be completed, so the work stays linear in the text's length.
function removeElements(html: string, tag: string): string {
  const opening = new RegExp(`<${tag}\\b`, 'gi');
  const closing = new RegExp(`</${tag}\\b`, 'gi');
  let kept = '';
  let from = 0;
  for (;;) {
    opening.lastIndex = from;
    const open = opening.exec(html);
    if (!open) break;
    const openEnd = html.indexOf('>', open.index);
    if (openEnd < 0) break;
    closing.lastIndex = openEnd + 1;
    const close = closing.exec(html);
    if (!close) break;
    const closeEnd = html.indexOf('>', close.index);
    if (closeEnd < 0) break;
    kept += html.slice(from, open.index);
    from = closeEnd + 1;
  }
  return kept + html.slice(from);
}

// Replaces each tag, from "<" to the next ">", with a blank. A "<" without a ">" after it is text.
function blankTags(html: string): string {
  let out = '';
  let from = 0;
  for (;;) {
    const open = html.indexOf('<', from);
    if (open < 0) break;
    const close = html.indexOf('>', open + 1);
    if (close < 0) break;
    out += `${html.slice(from, open)} `;
    from = close + 1;
  }
  return out + html.slice(from);
}

// The readable text of a page (HTML, or any other textual answer), worked on as a string: nothing
// of it is parsed into a document, so no script or resource of the page is ever run or loaded.
export function htmlToText(html: string): string {
  const withoutCode = removeElements(removeElements(html, 'script'), 'style');
  return blankTags(withoutCode)
    .replaceAll('&nbsp;', ' ')
    .replaceAll('&amp;', '&')
    .replaceAll('&lt;', '<')
    .replaceAll('&gt;', '>')
    .replace(/\s+/g, ' ')
    .trim();
}

// Text that holds more than 1 % control characters (other than tab, line breaks, vertical tab,
// form feed and carriage return) or more than 0.5 % replacement characters came from a binary file.
export function looksBinary(text: string): boolean {
  if (text.length === 0) return false;
  let control = 0;
  let replacement = 0;
  for (let i = 0; i < text.length; ++i) {
    const code = text.charCodeAt(i);
    if (code <= 0x08 || (code >= 0x0e && code <= 0x1f)) ++control;
    else if (code === 0xfffd) ++replacement;
  }
  return control / text.length > 0.01 || replacement / text.length > 0.005;
}

// The pinned documents' text in list order, each under its name in brackets, joined by a rule and
// held to PINNED_CONTEXT_MAX_CHARS: the document that does not fit is cut with a note, and a last
// notice says how many documents were left out. Empty when nothing is pinned.
export function buildPinnedContent(documents: readonly KnowledgeDoc[]): string {
  const pinned = documents.filter((doc) => doc.pinned);
  const limit = PINNED_CONTEXT_MAX_CHARS.toLocaleString();
  const parts: string[] = [];
  let used = 0;
  for (const [index, doc] of pinned.entries()) {
    const header = `[${doc.filename}]\n`;
    const room = PINNED_CONTEXT_MAX_CHARS - used - (parts.length > 0 ? SEPARATOR.length : 0);
    if (room <= header.length + 20) {
      parts.push(
        `[Pinned knowledge truncated — ${pinned.length - index} more document(s) did not fit within the ${limit}-character pinned-context limit.]`,
      );
      break;
    }
    if (header.length + doc.content.length <= room) {
      used += header.length + doc.content.length + (parts.length > 0 ? SEPARATOR.length : 0);
      parts.push(header + doc.content);
      continue;
    }
    const kept = Math.max(0, room - header.length - 40);
    parts.push(`${header}${doc.content.slice(0, kept)}\n[…truncated at ${kept.toLocaleString()} characters]`);
    parts.push(
      `[Pinned knowledge truncated — remaining ${pinned.length - index - 1} document(s) omitted entirely.]`,
    );
    break;
  }
  return parts.join(SEPARATOR);
}
