// Reading an answer that grows while it streams, with work in proportion to the text added rather
// than to the whole answer. Each model keeps what it read last time; when the new text continues
// the old one it goes on from the last point whose reading no later text can change, and keeps
// the objects read before that point as they are (so the components showing them are not rendered
// again). Any other text is read afresh. Every answer equals what the one-shot readers give for the
// same text.
import {
  parseInline,
  scanSegments,
  scanTextBlock,
  type Inline,
  type Segment,
  type TextItem,
} from './segmentMessage';

// Whether `next` goes on from `previous`. Comparing a long answer whole costs milliseconds on every
// change, so the check reads its beginning, the end of the previous text and samples in between:
// a streaming answer only ever grows at its end, and a text that replaces an answer (an error
// text, the stop text) differs in one of these places.
const WINDOW = 256;
const SAMPLES = 16;
const SAMPLE = 16;

export function continuesText(next: string, previous: string): boolean {
  const length = previous.length;
  if (next.length < length) return false;
  if (length <= 4 * WINDOW) return next.startsWith(previous);
  if (!next.startsWith(previous.slice(0, WINDOW))) return false;
  if (!next.startsWith(previous.slice(length - WINDOW), length - WINDOW)) return false;
  for (let i = 1; i <= SAMPLES; ++i) {
    const at = Math.floor((i * (length - SAMPLE)) / (SAMPLES + 1));
    if (!next.startsWith(previous.slice(at, at + SAMPLE), at)) return false;
  }
  return true;
}

const MARKER_WORDS = ['[CTX]', '[FACTS]', '[ROUTE]', '[CACHE]', '[MEMORY]', '[RECALL]'];
const THREE_OR_MORE_BREAKS = /(?:\r?\n){3,}/g;

const isBlank = (code: number) => code === 0x20 || code === 0x09;
const isWhiteSpace = (char: string) => char.trim() === '';

// A line that begins, after blanks and tabs, with one of the engine's markers is removed. A line
// whose beginning is still a blank run or part of a marker may become either ('open').
function lineKind(raw: string, start: number, end: number, complete: boolean): 'marker' | 'text' | 'open' {
  let i = start;
  while (i < end && isBlank(raw.charCodeAt(i))) i += 1;
  if (i === end) return complete ? 'text' : 'open';
  if (raw.charCodeAt(i) !== 0x5b) return 'text';
  const head = raw.slice(i, Math.min(end, i + 8));
  if (MARKER_WORDS.some((word) => head.startsWith(word))) return 'marker';
  if (!complete && MARKER_WORDS.some((word) => word.startsWith(head))) return 'open';
  return 'text';
}

export interface ShownText {
  text: string;
  // The first `stable` characters of `text` stay as they are whatever raw text is appended.
  stable: number;
}

// The answer as shown: `stripQuarnTags` of the raw text (marker lines removed, runs of three or more
// line breaks made two, white space trimmed at both ends), read a line at a time as it grows.
export class StrippedText {
  private raw = '';
  // raw[0:read] has been taken in: made final in `settled`, or still in `pending` (the text without
  // marker lines after the last character that is not white space, which may yet be trimmed or
  // have its line breaks collapsed).
  private read = 0;
  // The kind of the line `read` stands inside; null at the start of a line.
  private kind: 'marker' | 'text' | null = null;
  private pending = '';
  private settled = '';

  update(raw: string): ShownText {
    if (!continuesText(raw, this.raw)) {
      this.read = 0;
      this.kind = null;
      this.pending = '';
      this.settled = '';
    }
    this.raw = raw;
    let added = '';
    while (this.read < raw.length) {
      const lineEnd = raw.indexOf('\n', this.read);
      if (this.kind === null) {
        const kind = lineKind(raw, this.read, lineEnd === -1 ? raw.length : lineEnd, lineEnd !== -1);
        if (kind === 'open') break;
        this.kind = kind;
      }
      const end = lineEnd === -1 ? raw.length : lineEnd + 1;
      if (this.kind === 'text') added += raw.slice(this.read, end);
      this.read = end;
      if (lineEnd !== -1) this.kind = null;
    }
    if (added !== '') {
      const pending = this.pending + added;
      let last = pending.length;
      while (last > 0 && isWhiteSpace(pending.charAt(last - 1))) last -= 1;
      if (last > 0) {
        const piece = pending.slice(0, last).replace(THREE_OR_MORE_BREAKS, '\n\n');
        this.settled += this.settled === '' ? piece.trimStart() : piece;
        this.pending = pending.slice(last);
      } else {
        this.pending = pending;
      }
    }
    // An open last line is not a marker (yet): as the text stands, it is shown.
    const rest = (this.pending + raw.slice(this.read)).replace(THREE_OR_MORE_BREAKS, '\n\n');
    const tail = this.settled === '' ? rest.trim() : rest.trimEnd();
    return { text: this.settled + tail, stable: this.settled.length };
  }
}

// The segments of a message text (fenced blocks and the text between them).
export class SegmentsModel {
  private content = '';
  private settled: Segment[] = [];
  private settledEnd = 0;
  private segments: Segment[] = [];
  private stable = 0;

  // `stable`: the caller's promise that later texts begin with content[0:stable], even when they
  // do not continue all of it.
  update(content: string, stable = 0): Segment[] {
    if (content === this.content && this.segments.length > 0) return this.segments;
    // What was promised stable covers what is settled: no need to look.
    const kept = this.stable;
    this.stable = stable;
    if (this.settledEnd > kept && !continuesText(content, this.content)) {
      this.settled = [];
      this.settledEnd = 0;
    }
    const scan = scanSegments(content, this.settledEnd);
    if (scan.settledCount > 0) this.settled = this.settled.concat(scan.segments.slice(0, scan.settledCount));
    this.settledEnd = scan.settledEnd;
    this.segments = this.settled.concat(scan.segments.slice(scan.settledCount));
    this.content = content;
    return this.segments;
  }
}

// A long paragraph at the end of a growing text is settled in parts of at least this many
// characters, cut at line breaks, so that a long answer of prose alone is not read (and laid out)
// again as a whole on every change.
export const PARAGRAPH_PART = 2048;

// Where the paragraph that makes up the whole of `tail` can be cut so that no later text changes
// what comes before the cut: a line break outside bold text and formulas, before any opener still
// waiting for its closer and before `limit`, after a line that is not blank (blank lines at the
// end of a paragraph are dropped, inside it they are kept). -1 when there is none.
function paragraphCut(tail: string, limit: number, continued: boolean): number {
  let start = 0;
  while (!continued) {
    const lineEnd = tail.indexOf('\n', start);
    if (lineEnd === -1 || tail.slice(start, lineEnd).trim() !== '') break;
    start = lineEnd + 1;
  }
  const open = { at: Infinity };
  const parts = parseInline(tail.slice(start), undefined, open);
  const before = Math.min(limit, start + open.at, tail.length);
  const plain: [number, number][] = [];
  let position = start;
  for (const part of parts) {
    const length = part.kind === 'text' ? part.value.length : (part.kind === 'bold' ? part.value.length : part.tex.length) + 4;
    if (part.kind === 'text') plain.push([position, position + length]);
    position += length;
  }
  const inPlainText = (at: number) => {
    for (let i = plain.length - 1; i >= 0; --i) {
      const [from, to] = plain[i] ?? [0, 0];
      if (at >= from && at < to) return true;
      if (to <= at) return false;
    }
    return false;
  };
  let cut = tail.lastIndexOf('\n', before - 1);
  for (let tries = 0; cut > start + PARAGRAPH_PART && tries < 64; ++tries) {
    const lineStart = Math.max(start, tail.lastIndexOf('\n', cut - 1) + 1);
    if (inPlainText(cut) && tail.slice(lineStart, cut).trim() !== '') return cut;
    cut = tail.lastIndexOf('\n', cut - 1);
  }
  return -1;
}

// The items of a text block (display formulas, headings, runs of lines).
export class TextItemsModel {
  private text = '';
  private settled: TextItem[] = [];
  private settledEnd = 0;
  // The last settled item is part of a paragraph that goes on.
  private continued = false;
  // The length of the unsettled text when a paragraph could last not be cut.
  private uncut = 0;
  private items: TextItem[] = [];

  update(text: string): TextItem[] {
    if (text === this.text && this.items.length > 0) return this.items;
    if (!continuesText(text, this.text)) {
      this.settled = [];
      this.settledEnd = 0;
      this.continued = false;
      this.uncut = 0;
    }
    const tail = this.settledEnd === 0 ? text : text.slice(this.settledEnd);
    const scan = scanTextBlock(tail, undefined, this.continued);
    let rest = scan.items.slice(scan.settledCount);
    if (scan.settledCount > 0) {
      this.settled = this.settled.concat(scan.items.slice(0, scan.settledCount));
      this.settledEnd += scan.settledEnd;
      this.continued = false;
      this.uncut = 0;
    } else if (rest.length === 1 && rest[0]?.kind === 'paragraph' && tail.length >= this.uncut + 2 * PARAGRAPH_PART) {
      const cut = paragraphCut(tail, scan.limit, this.continued);
      const part = cut === -1 ? [] : scanTextBlock(tail.slice(0, cut), undefined, this.continued).items;
      if (part.length === 1) {
        this.settled = this.settled.concat(part);
        this.settledEnd += cut + 1;
        this.continued = true;
        this.uncut = 0;
        rest = scanTextBlock(tail.slice(cut + 1), undefined, true).items;
      } else {
        this.uncut = tail.length;
      }
    }
    this.items = this.settled.concat(rest);
    this.text = text;
    return this.items;
  }
}

// The items as one reading of the whole text gives them: each paragraph with its continued parts
// made one again (the parts are joined by the line break they were cut at).
export function joinParagraphParts(items: readonly TextItem[]): TextItem[] {
  const joined: TextItem[] = [];
  for (const item of items) {
    const previous = joined.at(-1);
    if (item.kind === 'paragraph' && item.continued && previous?.kind === 'paragraph') {
      const inline: Inline[] = [...previous.inline];
      for (const part of [{ kind: 'text', value: '\n' } as Inline, ...item.inline]) {
        const last = inline.at(-1);
        if (part.kind === 'text' && last?.kind === 'text') inline[inline.length - 1] = { kind: 'text', value: last.value + part.value };
        else inline.push(part);
      }
      joined[joined.length - 1] = { kind: 'paragraph', inline };
    } else {
      joined.push(item);
    }
  }
  return joined;
}
