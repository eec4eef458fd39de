// Reading an answer that grows while it streams, with work in proportion to the text added rather
// than to the whole answer. The readers are fed the text added since they last read, and keep
// only what later text can still change: the current line, the white space at the end, the text
// since the last point whose reading no later text can change. What was read before that point is
// kept as the objects it gave (so the components showing them are not rendered again). A string
// built by appending is only copied when it is read whole, so nothing here reads the whole answer
// while it grows. Every answer equals what the one-shot readers give for the same text.
import {
  parseInline,
  scanSegments,
  scanTextBlock,
  type Inline,
  type Segment,
  type Steps,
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
const MARKER_HEAD = 8;
const THREE_OR_MORE_BREAKS = /(?:\r?\n){3,}/g;

const isBlank = (code: number) => code === 0x20 || code === 0x09;
const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isWhiteSpace = (char: string) => char.trim() === '';

// What an append did to the answer as shown: `added` is appended for good; `tail` is what shows
// after all of it for now (white space and a line that may yet turn out to be a marker line are
// held back until later text tells).
export interface ShownGrowth {
  added: string;
  tail: string;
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
  // The kind of the line the text read so far ends in; null at the start of a line and while its
  // beginning is still a blank run or part of a marker (`lead`, `head`).
  private kind: 'marker' | 'text' | null = null;
  private lead = '';
  private head = '';
  // The text without marker lines after the last character that is not white space, which may
  // yet be trimmed or have its line breaks collapsed.
  private pending = '';
  private settled = '';

  // The whole raw text, when the caller holds only that; read afresh unless it goes on from the
  // text read before.
  update(raw: string): ShownText {
    if (continuesText(raw, this.raw)) {
      this.append(raw.slice(this.raw.length));
    } else {
      this.reset();
      this.append(raw);
    }
    this.raw = raw;
    return { text: this.settled + this.tail(), stable: this.settled.length };
  }

  append(delta: string): ShownGrowth {
    this.raw += delta;
    // Text lines in a row are taken as one piece of `delta`, from `from`.
    let shown = '';
    let from = 0;
    let at = 0;
    while (at < delta.length) {
      if (this.kind === null) {
        const start = at;
        at = this.decideLine(delta, at);
        if (this.kind === null) {
          // The line is still open: what it holds so far waits in `lead` and `head`.
          shown += delta.slice(from, start);
          from = delta.length;
          break;
        }
        if (this.lead.length + this.head.length > at - start) {
          // The line began in an earlier piece: its beginning comes from there.
          shown += delta.slice(from, start);
          // (`lead` holds the blanks just read as well.)
          if (this.kind === 'text') shown += this.lead + this.head;
          from = at;
        } else if (this.kind === 'marker') {
          shown += delta.slice(from, start);
          from = start;
        }
        this.lead = '';
        this.head = '';
      }
      const lineEnd = delta.indexOf('\n', at);
      const end = lineEnd === -1 ? delta.length : lineEnd + 1;
      if (this.kind === 'marker') from = end;
      at = end;
      if (lineEnd !== -1) this.kind = null;
    }
    if (from < delta.length) shown += delta.slice(from);
    const added = this.take(shown);
    return { added, tail: this.tail() };
  }

  private reset(): void {
    this.raw = '';
    this.kind = null;
    this.lead = '';
    this.head = '';
    this.pending = '';
    this.settled = '';
  }

  // Reads the beginning of a line from delta[at:]: its blanks, then up to a marker's length. Sets
  // `kind` once the line is known, and answers where reading goes on.
  private decideLine(delta: string, at: number): number {
    if (this.head === '') {
      let i = at;
      while (i < delta.length && isBlank(delta.charCodeAt(i))) i += 1;
      this.lead += delta.slice(at, i);
      at = i;
      if (at === delta.length) return at;
    }
    const lineEnd = delta.indexOf('\n', at);
    const stop = lineEnd === -1 ? delta.length : lineEnd;
    const take = Math.min(stop, at + MARKER_HEAD - this.head.length);
    const head = this.head + delta.slice(at, take);
    const complete = take === lineEnd;
    if (head === '' || head.charCodeAt(0) !== 0x5b) {
      this.kind = 'text';
    } else if (MARKER_WORDS.some((word) => head.startsWith(word))) {
      this.kind = 'marker';
    } else if (!complete && head.length < MARKER_HEAD && MARKER_WORDS.some((word) => word.startsWith(head))) {
      this.head = head;
      return take;
    } else {
      this.kind = 'text';
    }
    // The head is read again as part of its line.
    return at;
  }

  // Text without marker lines is appended: everything up to its last character that is not white
  // space is shown for good, the white space after it waits.
  private take(shown: string): string {
    if (shown === '') return '';
    let last = shown.length;
    while (last > 0 && isWhiteSpace(shown.charAt(last - 1))) last -= 1;
    if (last === 0) {
      this.pending += shown;
      return '';
    }
    const piece = (this.pending + shown.slice(0, last)).replace(THREE_OR_MORE_BREAKS, '\n\n');
    const added = this.settled === '' ? piece.trimStart() : piece;
    this.settled += added;
    this.pending = shown.slice(last);
    return added;
  }

  // What shows after the settled text as the text stands: an open last line is not a marker (yet).
  private tail(): string {
    const open = this.lead + this.head;
    if (open.trim() === '') return '';
    const rest = (this.pending + open).replace(THREE_OR_MORE_BREAKS, '\n\n');
    return this.settled === '' ? rest.trim() : rest.trimEnd();
  }
}

// A long paragraph at the end of a growing text is settled in parts of at least this many
// characters, cut at line breaks, so that a long answer of prose alone is not read (and laid out)
// again as a whole on every change. A code block that is still streaming is shown in parts of
// this size too.
export const PARAGRAPH_PART = 2048;

// Where the paragraph that makes up the whole of `tail` can be cut so that no later text changes
// what comes before the cut: a line break outside bold text and formulas, before any opener still
// waiting for its closer and before `limit`, after a line that is not blank (blank lines at the
// end of a paragraph are dropped, inside it they are kept). -1 when there is none.
function paragraphCut(tail: string, limit: number, continued: boolean, steps: Steps | undefined): number {
  let start = 0;
  while (!continued) {
    const lineEnd = tail.indexOf('\n', start);
    if (lineEnd === -1 || tail.slice(start, lineEnd).trim() !== '') break;
    start = lineEnd + 1;
  }
  const open = { at: Infinity };
  const parts = parseInline(tail.slice(start), steps, open);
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

// Text appended to a paragraph at the end of a text block changes nothing before it unless it can
// close something: a formula (\\), \\] or $$), bold text (**), or begin a line that may be a heading.
// Openers without closers, however many, leave the reading as it is; so text free of these is added
// to the paragraph's last text without reading the block again. The same holds for a heading on the
// block's last line, for text without line breaks, "#" or white space at its end.
const CLOSES = /\\[)\]]|\$\$|\*\*/;
const FILLED = /\S/;
const NOT_IN_HEADING = /[\n\r\u2028\u2029#]/;

// Whether a line beginning with `head` (its first characters, at least 8 when it has them) is or
// may yet become a heading: one to six "#" and then white space or nothing yet.
function mayBeHeading(head: string): boolean {
  let hashes = 0;
  while (hashes < head.length && head.charCodeAt(hashes) === 0x23) hashes += 1;
  if (hashes === 0 || hashes > 6) return false;
  return hashes === head.length || isBlank(head.charCodeAt(hashes));
}

// Where the text block stands when its last item is a paragraph that text can be appended to.
interface OpenParagraph {
  // The last item is a paragraph, or a heading on the last line.
  heading: boolean;
  // The block's last character, which may pair with the first one appended.
  last: string;
  // The first characters of the block's last line, and whether that line holds anything but white
  // space (then `blanks` is empty).
  head: string;
  filled: boolean;
  // The blank lines after the paragraph, each from its line break: they show only once a line
  // that is not blank follows them.
  blanks: string;
}

const HEAD = 8;

function openParagraph(tail: string, rest: readonly TextItem[], steps: Steps | undefined): OpenParagraph | null {
  const kind = rest.at(-1)?.kind;
  if ((kind !== 'paragraph' && kind !== 'heading') || tail === '') return null;
  const lineStart = tail.lastIndexOf('\n') + 1;
  const head = tail.slice(lineStart, lineStart + HEAD);
  if (steps) steps.count += tail.length - lineStart;
  const last = tail.charAt(tail.length - 1);
  if (kind === 'heading') {
    // The heading is the last line, and nothing at its end waits to be dropped.
    if (!mayBeHeading(head) || !FILLED.test(last) || last === '#') return null;
    return { heading: true, last, head, filled: true, blanks: '' };
  }
  if (mayBeHeading(head)) return null;
  let end = tail.length;
  while (end > 0 && !FILLED.test(tail.charAt(end - 1))) end -= 1;
  if (steps) steps.count += tail.length - end;
  const lineEnd = tail.indexOf('\n', end);
  return { heading: false, last, head, filled: lineEnd === -1, blanks: lineEnd === -1 ? '' : tail.slice(lineEnd) };
}

// The paragraph `open` stands at with `added` appended: the text the paragraph grows by and where
// the block then stands, or null when `added` may change the reading of the block.
function grownParagraph(open: OpenParagraph, added: string, steps: Steps | undefined): { grows: string; open: OpenParagraph } | null {
  if (steps) steps.count += added.length + 1;
  if (CLOSES.test(open.last + added)) return null;
  if (open.heading) {
    const last = added.charAt(added.length - 1);
    if (NOT_IN_HEADING.test(added) || !FILLED.test(last)) return null;
    return { grows: added, open: { ...open, last } };
  }
  // The line the block ended in goes on; every later line begins in `added`.
  let head = open.head.length < HEAD ? (open.head + added.slice(0, HEAD)).slice(0, HEAD) : open.head;
  for (let at = added.indexOf('\n'); ; at = added.indexOf('\n', at + 1)) {
    if (mayBeHeading(head)) return null;
    if (at === -1) break;
    head = added.slice(at + 1, at + 1 + HEAD);
  }
  let filledAt = added.length;
  while (filledAt > 0 && !FILLED.test(added.charAt(filledAt - 1))) filledAt -= 1;
  let grows = '';
  let blanks = open.blanks;
  let filled = open.filled;
  const firstBreak = added.indexOf('\n');
  if (filledAt === 0) {
    // Only white space: it stays on the paragraph's own last line, or waits as blank lines.
    if (filled) {
      grows = firstBreak === -1 ? added : added.slice(0, firstBreak);
      blanks = firstBreak === -1 ? '' : added.slice(firstBreak);
      filled = firstBreak === -1;
    } else {
      blanks += added;
    }
  } else {
    const lineEnd = added.indexOf('\n', filledAt);
    const end = lineEnd === -1 ? added.length : lineEnd;
    grows = blanks + added.slice(0, end);
    blanks = added.slice(end);
    filled = lineEnd === -1;
  }
  return { grows, open: { heading: false, last: added.charAt(added.length - 1), head, filled, blanks } };
}

// The items with the text of the last one (a paragraph or a heading) grown by `grows`.
function withGrownParagraph(items: readonly TextItem[], grows: string): readonly TextItem[] {
  const last = items.at(-1);
  if (grows === '' || last === undefined || last.kind === 'displayMath') return items;
  const inline = last.inline.slice();
  const end = inline.at(-1);
  if (end?.kind === 'text') inline[inline.length - 1] = { kind: 'text', value: end.value + grows };
  else inline.push({ kind: 'text', value: grows });
  const grown: TextItem =
    last.kind === 'heading'
      ? { kind: 'heading', level: last.level, inline }
      : last.continued
        ? { kind: 'paragraph', inline, continued: true }
        : { kind: 'paragraph', inline };
  return [...items.slice(0, -1), grown];
}

// The items of a text block (display formulas, headings, runs of lines), fed a piece at a time.
export class TextItemsModel {
  // The text after the last settled item.
  private tail = '';
  private settled: TextItem[] = [];
  // The last settled item is part of a paragraph that goes on.
  private continued = false;
  // How long the unsettled text must be before a paragraph is tried to be cut again: each try that
  // finds no cut doubles the wait, so a paragraph that cannot be cut is not read again and again.
  private nextCut = 2 * PARAGRAPH_PART;
  // The items of `tail`, and where its last paragraph stands when text can be added to it.
  private rest: readonly TextItem[] = [];
  private open: OpenParagraph | null = null;
  private items: readonly TextItem[] = [];

  // `steps`, when given, counts the characters the readers look at.
  constructor(private readonly steps?: Steps) {}

  append(added: string): readonly TextItem[] {
    if (added === '') return this.items;
    const tail = this.tail + added;
    this.tail = tail;
    // A paragraph that is all there is may be cut once it is long enough: that needs a reading.
    const mayCut = this.rest.length === 1 && this.rest[0]?.kind === 'paragraph' && tail.length >= this.nextCut;
    const grown = this.open && !mayCut ? grownParagraph(this.open, added, this.steps) : null;
    if (grown) {
      this.rest = withGrownParagraph(this.rest, grown.grows);
      this.open = grown.open;
      this.items = this.settled.concat(this.rest);
      return this.items;
    }
    const scan = scanTextBlock(tail, this.steps, this.continued);
    let rest = scan.items.slice(scan.settledCount);
    if (scan.settledCount > 0) {
      this.settled = this.settled.concat(scan.items.slice(0, scan.settledCount));
      this.tail = tail.slice(scan.settledEnd);
      this.continued = false;
      this.nextCut = 2 * PARAGRAPH_PART;
    } else if (rest.length === 1 && rest[0]?.kind === 'paragraph' && tail.length >= this.nextCut) {
      const cut = paragraphCut(tail, scan.limit, this.continued, this.steps);
      const part = cut === -1 ? [] : scanTextBlock(tail.slice(0, cut), this.steps, this.continued).items;
      if (part.length === 1) {
        this.settled = this.settled.concat(part);
        this.tail = tail.slice(cut + 1);
        this.continued = true;
        this.nextCut = 2 * PARAGRAPH_PART;
        rest = scanTextBlock(this.tail, this.steps, true).items;
      } else {
        this.nextCut = Math.max(tail.length + 2 * PARAGRAPH_PART, 2 * tail.length);
      }
    }
    this.rest = rest;
    this.open = openParagraph(this.tail, rest, this.steps);
    this.items = this.settled.concat(rest);
    return this.items;
  }

  // The items as they stand with `extra` after the text appended, without keeping it.
  view(extra: string): readonly TextItem[] {
    if (extra === '') return this.items;
    const grown = this.open ? grownParagraph(this.open, extra, this.steps) : null;
    if (grown) return this.settled.concat(withGrownParagraph(this.rest, grown.grows));
    return this.settled.concat(scanTextBlock(this.tail + extra, this.steps, this.continued).items);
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

// A segment as the chat shows it: a text segment comes with its items read. A code block that is
// still streaming comes in parts cut at line breaks (`parts`, then `value` on a line of its own),
// so that only its last part changes as it grows.
export type ShownSegment =
  | { kind: 'code'; value: string; language?: string; parts?: readonly string[] }
  | { kind: 'tool'; value: string; info: string }
  | { kind: 'text'; items: readonly TextItem[] };

// The whole code of a code segment.
export function codeOf(segment: { value: string; parts?: readonly string[] }): string {
  return segment.parts && segment.parts.length > 0 ? [...segment.parts, segment.value].join('\n') : segment.value;
}

// A run of backticks at the very end of a growing text may be the start of a fence (or of the
// closer of one), so it is held back until the next characters tell.
function withoutTrailingTicks(text: string): string {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 0x60) end -= 1;
  return text.length - end < 3 ? text.slice(0, end) : text;
}

const TOOL_INFO = 'tool:';

// The body of a fenced block while its closer has not come: the parts before its last line break
// past PARAGRAPH_PART are kept, and the closer is looked for only in what was added.
class CodeBody {
  readonly parts: string[] = [];
  tail = '';

  // Appends added[from:] up to the closer. Answers where the closer begins in `added` (before
  // `from` when it begins in the body's last characters), or null when there is none.
  append(added: string, from: number): number | null {
    const edge = this.tail.slice(-2);
    // The body holds no closer, so one that begins in it begins in its last two characters.
    const joint = edge === '' ? -1 : (edge + added.slice(from, from + 2)).indexOf('```');
    if (joint !== -1 && joint < edge.length) {
      this.tail = this.tail.slice(0, this.tail.length - edge.length + joint);
      return from - (edge.length - joint);
    }
    const close = added.indexOf('```', from);
    this.tail += added.slice(from, close === -1 ? added.length : close);
    if (close !== -1) return close;
    if (this.tail.length >= 2 * PARAGRAPH_PART) {
      const cut = this.tail.lastIndexOf('\n');
      if (cut >= PARAGRAPH_PART) {
        this.parts.push(this.tail.slice(0, cut));
        this.tail = this.tail.slice(cut + 1);
      }
    }
    return null;
  }

  whole(): string {
    return this.parts.length > 0 ? `${this.parts.join('\n')}\n${this.tail}` : this.tail;
  }
}

function blockOf(info: string, body: string): ShownSegment {
  if (info.startsWith(TOOL_INFO)) return { kind: 'tool', value: body, info };
  return info ? { kind: 'code', value: body, language: info } : { kind: 'code', value: body };
}

function withItems(segment: Segment): ShownSegment {
  if (segment.kind !== 'text') return segment;
  return { kind: 'text', items: new TextItemsModel().append(segment.value) };
}

// The segments of a message (fenced blocks, tool cards, and text read into its items), for the
// text the message holds now. Fed the text added since it last read when that is known, so a
// streaming answer is read in proportion to what each tick adds.
export class AnswerReader {
  readonly strips: boolean;
  private stripper = new StrippedText();
  private raw = '';
  private source: object | null = null;
  private started = false;
  // The text shown, for good, and what shows after it for now.
  private shown = '';
  private tail = '';
  // Segments that stay as they are whatever text is appended.
  private done: ShownSegment[] = [];
  // Where the text after the last settled segment stands: plain text, the info line of a fence,
  // or the body of a fence whose closer has not come.
  private mode: 'text' | 'info' | 'body' = 'text';
  private run: TextItemsModel;
  private runHasText = false;
  // Backticks at the end of the text, fewer than three: not yet known to open a fence.
  private held = '';
  private before: ShownSegment | null = null;
  private info = '';
  private language = '';
  private body = new CodeBody();
  // Text received and not yet taken, in the pieces it came in.
  private backlog: string[] = [];
  private version = 0;
  private view: { version: number; streaming: boolean; segments: readonly ShownSegment[] } | null = null;

  // `strip`: the text is an answer, shown without the engine's marker lines. `steps`, when given,
  // counts the characters the readers look at.
  constructor(
    strip: boolean,
    private readonly steps?: Steps,
  ) {
    this.strips = strip;
    this.run = new TextItemsModel(steps);
  }

  // The message holds `content` now. `growth`, when given, tells what was appended to what:
  // `content` is `growth.content`, which goes on from `growth.base` by `growth.since(length)`. The
  // texts are then never compared: the script engine may copy a string built by appending even to
  // compare it with itself.
  //
  // `budget`, when given, is how many of the characters received are taken now: the rest waits
  // (`waiting`) for `takeWaiting`, so that a large arrival is shown a slice at a time.
  // Answers whether text arrived.
  read(content: string, growth?: TextGrowth, budget = Infinity): boolean {
    if (
      this.started &&
      ((growth !== undefined && this.source === growth && content.length === this.raw.length) || content === this.raw)
    ) {
      if (budget === Infinity) this.takeWaiting(Infinity);
      return false;
    }
    const added = this.addedText(content, growth);
    if (added === null) {
      this.reset();
      this.backlog.push(content);
    } else if (added !== '') {
      this.backlog.push(added);
    }
    this.started = true;
    this.raw = content;
    this.source = growth ?? null;
    this.takeWaiting(budget);
    this.version += 1;
    return true;
  }

  // Characters received and not yet taken.
  get waiting(): boolean {
    return this.backlog.length > 0;
  }

  // Takes up to `budget` more of the characters received (never half of a character outside the
  // basic plane).
  takeWaiting(budget: number): void {
    if (this.backlog.length === 0) return;
    let taken = '';
    while (this.backlog.length > 0 && taken.length < budget) {
      const piece = this.backlog[0] ?? '';
      const room = budget - taken.length;
      if (piece.length <= room) {
        taken += piece;
        this.backlog.shift();
        continue;
      }
      let end = room;
      if (isHighSurrogate(piece.charCodeAt(end - 1))) end += 1;
      taken += piece.slice(0, end);
      if (end < piece.length) this.backlog[0] = piece.slice(end);
      else this.backlog.shift();
    }
    this.take(taken);
    this.version += 1;
  }

  // Nothing shows (yet).
  get empty(): boolean {
    return this.shown === '' && this.tail === '';
  }

  // The segments to show; `streaming`: the answer is still arriving, so a fence whose closer has
  // not come yet shows as its block, a tool call once it is complete, and backticks at the very
  // end wait for the next characters.
  segments(streaming: boolean): readonly ShownSegment[] {
    if (this.view && this.view.version === this.version && this.view.streaming === streaming) return this.view.segments;
    const segments = streaming || this.mode === 'text' ? this.current(streaming) : this.readWhole();
    this.view = { version: this.version, streaming, segments };
    return segments;
  }

  private addedText(content: string, growth: TextGrowth | undefined): string | null {
    if (!this.started) return content;
    if (growth) {
      if (this.source === growth) return growth.since(this.raw.length);
      if (this.raw.length === growth.base.length && this.raw === growth.base) return growth.since(growth.base.length);
    }
    return continuesText(content, this.raw) ? content.slice(this.raw.length) : null;
  }

  private reset(): void {
    this.backlog = [];
    this.stripper = new StrippedText();
    this.shown = '';
    this.tail = '';
    this.done = [];
    this.mode = 'text';
    this.run = new TextItemsModel(this.steps);
    this.runHasText = false;
    this.held = '';
    this.before = null;
    this.info = '';
    this.language = '';
    this.body = new CodeBody();
  }

  private take(text: string): void {
    if (!this.strips) {
      this.commit(text);
      return;
    }
    const growth = this.stripper.append(text);
    this.commit(growth.added);
    this.tail = growth.tail;
  }

  // Reads text appended for good: the fences are found from left to right as the one-shot reader
  // finds them, each looked for only in what was added. The added text is read by position, not
  // cut into what is left after each fence (which may copy it).
  private commit(added: string): void {
    if (added === '') return;
    this.shown += added;
    const steps = this.steps;
    let at = 0;
    while (at < added.length) {
      if (this.mode === 'text') {
        const held = this.held;
        this.held = '';
        // Held backticks (all there is of them is one or two) open a fence with the next ones.
        if (held !== '' && (held + added.slice(at, at + 2)).startsWith('```')) {
          at += 3 - held.length;
          if (steps) steps.count += 3;
        } else {
          const opener = added.indexOf('```', at);
          if (steps) steps.count += (opener === -1 ? added.length : opener + 3) - at;
          if (opener === -1) {
            let end = added.length;
            while (end > at && added.charCodeAt(end - 1) === 0x60) end -= 1;
            if (end === at) {
              this.held = held + added.slice(at);
            } else {
              this.feedRun(held + added.slice(at, end));
              this.held = added.slice(end);
            }
            return;
          }
          this.feedRun(held + added.slice(at, opener));
          at = opener + 3;
        }
        this.before = this.runHasText ? { kind: 'text', items: this.run.view('') } : null;
        this.mode = 'info';
        this.info = '';
      } else if (this.mode === 'info') {
        const lineEnd = added.indexOf('\n', at);
        if (steps) steps.count += (lineEnd === -1 ? added.length : lineEnd + 1) - at;
        if (lineEnd === -1) {
          this.info += added.slice(at);
          return;
        }
        this.info += added.slice(at, lineEnd);
        this.language = this.info.trim();
        this.mode = 'body';
        this.body = new CodeBody();
        at = lineEnd + 1;
      } else {
        const close = this.body.append(added, at);
        if (steps) steps.count += 2 + (close === null ? added.length : close + 3) - at;
        if (close === null) return;
        if (this.before) this.done.push(this.before);
        this.done.push(blockOf(this.language, this.body.whole().trimEnd()));
        at = close + 3;
        this.mode = 'text';
        this.run = new TextItemsModel(this.steps);
        this.runHasText = false;
        this.before = null;
      }
    }
  }

  private feedRun(text: string): void {
    if (text === '') return;
    this.run.append(text);
    this.runHasText = true;
  }

  private current(streaming: boolean): readonly ShownSegment[] {
    const segments = this.done.slice();
    if (this.mode === 'text') {
      const extra = streaming ? withoutTrailingTicks(this.held + this.tail) : this.held + this.tail;
      if (this.runHasText || extra !== '') segments.push({ kind: 'text', items: this.run.view(extra) });
      return segments;
    }
    if (this.before) segments.push(this.before);
    // The info line is still arriving: it may yet name a tool, or hold a closer of its own.
    if (this.mode === 'info' || this.language.startsWith(TOOL_INFO)) return segments;
    const last = withoutTrailingTicks(this.body.tail + this.tail).trimEnd();
    const parts = this.body.parts;
    const code: { value: string; parts?: readonly string[] } =
      parts.length === 0 ? { value: last } : last === '' ? { value: (parts.at(-1) ?? '').trimEnd(), parts: parts.slice(0, -1) } : { value: last, parts: parts.slice() };
    if (code.parts?.length === 0) delete code.parts;
    segments.push(this.language ? { kind: 'code', ...code, language: this.language } : { kind: 'code', ...code });
    return segments;
  }

  // A fence that never closed: read whole, it is text (once, when the answer has ended).
  private readWhole(): readonly ShownSegment[] {
    return scanSegments(this.shown + this.tail).segments.map(withItems);
  }
}

// What was appended to a text, piece by piece, so that a reader of the text can take only the
// pieces added since it last read.
export interface TextGrowth {
  // The text before the first piece, and the text now.
  readonly base: string;
  readonly content: string;
  // The pieces appended after the first `length` characters; null when no piece ends there.
  since(length: number): string | null;
}
