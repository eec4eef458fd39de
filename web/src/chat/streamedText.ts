// Reading an answer that grows while it streams, with work in proportion to the text added rather
// than to the whole answer. Each model keeps what it read last time; when the new text continues
// the old one it goes on from the last point whose reading no later text can change, and keeps
// the objects read before that point as they are (so the components showing them are not rendered
// again). Any other text is read afresh. Every answer equals what the one-shot readers give for the
// same text.
import {
  scanSegments,
  scanTextBlock,
  type Segment,
  type TextItem,
} from './segmentMessage';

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
  // raw[0:read] has been taken into `kept`, the text without marker lines.
  private read = 0;
  // The kind of the line `read` stands inside; null at the start of a line.
  private kind: 'marker' | 'text' | null = null;
  private kept = '';
  // kept[0:cut] ends with a character that is not white space; `settled` is that part made final.
  private cut = 0;
  private settled = '';

  update(raw: string): ShownText {
    if (!(raw.length >= this.raw.length && raw.startsWith(this.raw))) {
      this.read = 0;
      this.kind = null;
      this.kept = '';
      this.cut = 0;
      this.settled = '';
    }
    this.raw = raw;
    while (this.read < raw.length) {
      const lineEnd = raw.indexOf('\n', this.read);
      if (this.kind === null) {
        const kind = lineKind(raw, this.read, lineEnd === -1 ? raw.length : lineEnd, lineEnd !== -1);
        if (kind === 'open') break;
        this.kind = kind;
      }
      const end = lineEnd === -1 ? raw.length : lineEnd + 1;
      if (this.kind === 'text') this.kept += raw.slice(this.read, end);
      this.read = end;
      if (lineEnd !== -1) this.kind = null;
    }

    let last = this.kept.length;
    while (last > this.cut && isWhiteSpace(this.kept.charAt(last - 1))) last -= 1;
    if (last > this.cut) {
      const piece = this.kept.slice(this.cut, last).replace(THREE_OR_MORE_BREAKS, '\n\n');
      this.settled += this.settled === '' ? piece.trimStart() : piece;
      this.cut = last;
    }
    // An open last line is not a marker (yet): as the text stands, it is shown.
    const rest = (this.kept.slice(this.cut) + raw.slice(this.read)).replace(THREE_OR_MORE_BREAKS, '\n\n');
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
    const continues = content.length >= this.content.length && content.startsWith(this.content);
    const kept = this.stable;
    this.stable = stable;
    if (!continues && this.settledEnd > kept) {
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

// The items of a text block (display formulas, headings, runs of lines).
export class TextItemsModel {
  private text = '';
  private settled: TextItem[] = [];
  private settledEnd = 0;
  private items: TextItem[] = [];

  update(text: string): TextItem[] {
    if (text === this.text && this.items.length > 0) return this.items;
    const continues = text.length >= this.text.length && text.startsWith(this.text);
    if (!continues) {
      this.settled = [];
      this.settledEnd = 0;
    }
    const scan = scanTextBlock(this.settledEnd === 0 ? text : text.slice(this.settledEnd));
    if (scan.settledCount > 0) this.settled = this.settled.concat(scan.items.slice(0, scan.settledCount));
    this.settledEnd += scan.settledEnd;
    this.items = this.settled.concat(scan.items.slice(scan.settledCount));
    this.text = text;
    return this.items;
  }
}
