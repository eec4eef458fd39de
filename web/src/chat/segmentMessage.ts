// The chat's own reading of answer text. It knows six constructs and nothing more: fenced code
// blocks, tool cards (fenced blocks whose info text begins with "tool:"), display mathematics,
// inline mathematics, headings and bold text. Everything else stays plain text with its line
// breaks: no lists, links, italics, tables or quotes, and a single "$" means nothing (prices such as
// "$5 and $10" must stay prose).
//
// Answers are outside input and may be huge or hostile (thousands of unclosed openers), so every
// reading here is one pass from left to right: each search for a delimiter goes on from where the
// previous search for the same delimiter stopped, and a delimiter that has no closer left is not
// looked for again. No character is looked at more than a few times, whatever the text.
//
// Pure functions, so the rules can be checked case by case without rendering.

export type Segment =
  | { kind: 'text'; value: string }
  | { kind: 'code'; value: string; language?: string }
  | { kind: 'tool'; value: string; info: string };

export type Inline =
  | { kind: 'text'; value: string }
  | { kind: 'bold'; value: string }
  | { kind: 'math'; tex: string };

export type TextItem =
  | { kind: 'displayMath'; tex: string }
  | { kind: 'heading'; level: 1 | 2 | 3 | 4 | 5 | 6; inline: Inline[] }
  // `continued`: the rest of the paragraph before it, read separately while an answer streams
  // (shown in the same paragraph, from a new line).
  | { kind: 'paragraph'; inline: Inline[]; continued?: true };

// Counts the characters the readers look at; the tests use it to see that the work grows with
// the length of the text and not faster.
export interface Steps {
  count: number;
}

// Forward search for one delimiter, remembering its last answer: asked again from a position up to
// that answer, it answers the same without looking again.
class Finder {
  private from = -1;
  private at = -1;

  constructor(
    private readonly text: string,
    private readonly needle: string,
    private readonly steps: Steps | undefined,
  ) {}

  // The first occurrence at or after `from`, or -1.
  next(from: number): number {
    if (this.from !== -1 && from >= this.from && (this.at === -1 || from <= this.at)) return this.at;
    const at = this.text.indexOf(this.needle, from);
    if (this.steps) this.steps.count += Math.max(0, (at === -1 ? this.text.length : at + this.needle.length) - from);
    this.from = from;
    this.at = at;
    return at;
  }
}

// --- fenced blocks --------------------------------------------------------------------------

// Where a fenced block lies: three backticks at `start`, the info text up to `infoEnd`, the body
// from `bodyStart` to `close`, where the closing three backticks begin.
interface Fence {
  start: number;
  infoEnd: number;
  bodyStart: number;
  close: number;
  // A closer after the info line: the block stays what it is whatever text follows. A block
  // closed inside its own info line can still change when more text arrives.
  settled: boolean;
}

// Three backticks, an info text up to the end of that line, an optional line break, then the
// shortest body up to the next three backticks. When no three backticks follow the info line, the
// info text ends at the last three backticks inside that line and the body is empty. No closer at
// all: no block, and none further on either (any later opener has even less text after it).
function findFences(content: string, from: number, steps: Steps | undefined): Fence[] {
  const fences: Fence[] = [];
  const ticks = new Finder(content, '```', steps);
  const breaks = new Finder(content, '\n', steps);
  let last = from;
  for (;;) {
    const start = ticks.next(last);
    if (start === -1) break;
    const lineEnd = breaks.next(start + 3);
    const afterLine = lineEnd === -1 ? -1 : ticks.next(lineEnd + 1);
    if (afterLine !== -1) {
      fences.push({ start, infoEnd: lineEnd, bodyStart: lineEnd + 1, close: afterLine, settled: true });
      last = afterLine + 3;
      continue;
    }
    const end = lineEnd === -1 ? content.length : lineEnd;
    const inLine = content.lastIndexOf('```', end - 3);
    if (steps) steps.count += end - Math.max(inLine, start);
    if (inLine < start + 3) break;
    fences.push({ start, infoEnd: inLine, bodyStart: inLine, close: inLine, settled: false });
    last = inLine + 3;
  }
  return fences;
}

function blockSegment(content: string, fence: Fence): Segment {
  const info = content.slice(fence.start + 3, fence.infoEnd).trim();
  const body = content.slice(fence.bodyStart, fence.close).trimEnd();
  if (info.startsWith('tool:')) return { kind: 'tool', value: body, info };
  return info ? { kind: 'code', value: body, language: info } : { kind: 'code', value: body };
}

export interface SegmentScan {
  segments: Segment[];
  // How many of the segments, and up to which position of the text, stay as they are whatever
  // text is appended.
  settledCount: number;
  settledEnd: number;
}

// The segments of content[from:], read as if that were the whole text.
export function scanSegments(content: string, from = 0, steps?: Steps): SegmentScan {
  const segments: Segment[] = [];
  let last = from;
  let settledCount = 0;
  let settledEnd = from;
  for (const fence of findFences(content, from, steps)) {
    if (fence.start > last) segments.push({ kind: 'text', value: content.slice(last, fence.start) });
    segments.push(blockSegment(content, fence));
    last = fence.close + 3;
    if (fence.settled) {
      settledCount = segments.length;
      settledEnd = last;
    }
  }
  if (last < content.length) segments.push({ kind: 'text', value: content.slice(last) });
  return { segments, settledCount, settledEnd };
}

export function segmentContent(content: string, steps?: Steps): Segment[] {
  return scanSegments(content, 0, steps).segments;
}

// --- display mathematics --------------------------------------------------------------------

interface DisplaySpan {
  start: number;
  texStart: number;
  texEnd: number;
  end: number;
}

export interface DisplayScan {
  spans: DisplaySpan[];
  // The first opener without a closer (-1: none). Text appended later may close it, and that
  // would change everything from there on.
  firstUnclosed: number;
}

// "$$ … $$" or "\[ … \]": the leftmost opener that has a closer, with the nearest closer.
function findDisplayMath(text: string, steps: Steps | undefined): DisplayScan {
  const spans: DisplaySpan[] = [];
  const dollars = new Finder(text, '$$', steps);
  const opens = new Finder(text, '\\[', steps);
  const closes = new Finder(text, '\\]', steps);
  let dollarsLeft = true;
  let bracketsLeft = true;
  let firstUnclosed = -1;
  const unclosed = (at: number) => {
    if (firstUnclosed === -1 || at < firstUnclosed) firstUnclosed = at;
  };
  let last = 0;
  for (;;) {
    const dollar = dollarsLeft ? dollars.next(last) : -1;
    const bracket = bracketsLeft ? opens.next(last) : -1;
    if (dollar === -1 && bracket === -1) break;
    const useDollar = dollar !== -1 && (bracket === -1 || dollar < bracket);
    const start = useDollar ? dollar : bracket;
    const close = useDollar ? dollars.next(start + 2) : closes.next(start + 2);
    if (close === -1) {
      // Neither this opener nor any later one of its kind has a closer.
      unclosed(start);
      if (useDollar) dollarsLeft = false;
      else bracketsLeft = false;
      continue;
    }
    spans.push({ start, texStart: start + 2, texEnd: close, end: close + 2 });
    last = close + 2;
  }
  return { spans, firstUnclosed };
}

// --- headings and lines ---------------------------------------------------------------------

const isBlank = (code: number) => code === 0x20 || code === 0x09;
// What "." of a regular expression does not match besides the line feed.
const isLineTerminator = (code: number) => code === 0x0d || code === 0x2028 || code === 0x2029;

// Drops a closing run of "#" when blanks stand before it (or it is all there is), with the blanks
// around it, so "## C#" keeps its sharp.
function withoutClosingHashes(title: string): string {
  let end = title.length;
  while (end > 0 && isBlank(title.charCodeAt(end - 1))) end -= 1;
  let hashes = end;
  while (hashes > 0 && title.charCodeAt(hashes - 1) === 0x23) hashes -= 1;
  if (hashes === end) return title;
  if (hashes === 0) return '';
  if (!isBlank(title.charCodeAt(hashes - 1))) return title;
  let blanks = hashes;
  while (blanks > 0 && isBlank(title.charCodeAt(blanks - 1))) blanks -= 1;
  return title.slice(0, blanks);
}

// One to six "#", white space, then the text (which must not hold a carriage return or another
// line terminator). A heading that is empty once its closing run is dropped stays text.
function headingOf(line: string, steps: Steps | undefined): TextItem | null {
  if (line.charCodeAt(0) !== 0x23) return null;
  let level = 0;
  while (level < 7 && line.charCodeAt(level) === 0x23) level += 1;
  if (level > 6) return null;
  let textStart = level;
  while (textStart < line.length && isBlank(line.charCodeAt(textStart))) textStart += 1;
  if (textStart === level) return null;
  for (let i = textStart; i < line.length; ++i) {
    if (isLineTerminator(line.charCodeAt(i))) return null;
  }
  if (steps) steps.count += line.length;
  const title = withoutClosingHashes(line.slice(textStart)).trim();
  if (title === '') return null;
  return { kind: 'heading', level: level as 1 | 2 | 3 | 4 | 5 | 6, inline: parseInline(title, steps) };
}

// Blank lines at the edges of a run only repeat the spacing between blocks. A run that continues
// a paragraph read before keeps its leading blank lines: they are inside that paragraph.
function paragraphOf(
  lines: readonly string[],
  from: number,
  to: number,
  steps: Steps | undefined,
  continued = false,
): TextItem | null {
  while (!continued && from < to && (lines[from] ?? '').trim() === '') from += 1;
  while (to > from && (lines[to - 1] ?? '').trim() === '') to -= 1;
  if (from === to) return null;
  const inline = parseInline(lines.slice(from, to).join('\n'), steps);
  return continued ? { kind: 'paragraph', inline, continued: true } : { kind: 'paragraph', inline };
}

// The items of `text`, appended to `items`. Answers where the last complete heading line ends
// (just after its line break, as a position of `text`) and how many items there are up to it;
// end -1 when there is none. `continued`: the text goes on with a paragraph read before.
function parseLines(
  text: string,
  items: TextItem[],
  steps: Steps | undefined,
  continued = false,
): { end: number; count: number } {
  const lines = text.split('\n');
  if (steps) steps.count += text.length;
  let runStart = 0;
  let position = 0;
  let lastHeading = { end: -1, count: 0 };
  for (let i = 0; i < lines.length; ++i) {
    const line = lines[i] ?? '';
    const heading = headingOf(line, steps);
    position += line.length + 1;
    if (!heading) continue;
    const before = paragraphOf(lines, runStart, i, steps, continued && runStart === 0);
    if (before) items.push(before);
    items.push(heading);
    runStart = i + 1;
    if (i < lines.length - 1) lastHeading = { end: position, count: items.length };
  }
  const rest = paragraphOf(lines, runStart, lines.length, steps, continued && runStart === 0);
  if (rest) items.push(rest);
  return lastHeading;
}

export interface TextBlockScan {
  items: TextItem[];
  // How many items, and up to which position of the text, stay as they are whatever text is
  // appended: those up to the last display formula or complete heading line that no unclosed
  // opener precedes.
  settledCount: number;
  settledEnd: number;
  // Where the first display opener without a closer stands (the length of the text when none).
  limit: number;
}

// `continued`: the text goes on with a paragraph read before (see TextItem).
export function scanTextBlock(text: string, steps?: Steps, continued = false): TextBlockScan {
  const items: TextItem[] = [];
  const { spans, firstUnclosed } = findDisplayMath(text, steps);
  const limit = firstUnclosed === -1 ? text.length : firstUnclosed;
  let settledCount = 0;
  let settledEnd = 0;
  const settle = (end: number) => {
    if (end > limit) return;
    settledCount = items.length;
    settledEnd = end;
  };
  let last = 0;
  for (const span of spans) {
    if (span.start > last) {
      const heading = parseLines(text.slice(last, span.start), items, steps, continued && last === 0);
      if (heading.end !== -1 && last + heading.end <= limit) {
        settledCount = heading.count;
        settledEnd = last + heading.end;
      }
    }
    items.push({ kind: 'displayMath', tex: text.slice(span.texStart, span.texEnd) });
    last = span.end;
    settle(last);
  }
  if (last < text.length) {
    const heading = parseLines(text.slice(last), items, steps, continued && last === 0);
    if (heading.end !== -1 && last + heading.end <= limit) {
      settledCount = heading.count;
      settledEnd = last + heading.end;
    }
  }
  return { items, settledCount, settledEnd, limit };
}

export function parseTextBlock(text: string, steps?: Steps): TextItem[] {
  return scanTextBlock(text, steps).items;
}

// --- inline rules ---------------------------------------------------------------------------

// "**" … "**" without an asterisk inside, and "\(" … "\)" (the shortest), from left to right.
// `open`, when given, is set to the first position from which text appended later could change
// the reading: an opener whose closer has not come (yet), or an asterisk at the very end.
export function parseInline(text: string, steps?: Steps, open?: { at: number }): Inline[] {
  const parts: Inline[] = [];
  const mayChangeFrom = (at: number) => {
    if (open && at < open.at) open.at = at;
  };
  const pairs = new Finder(text, '**', steps);
  const stars = new Finder(text, '*', steps);
  const opens = new Finder(text, '\\(', steps);
  const closes = new Finder(text, '\\)', steps);
  // The next bold span and the next formula at or after `last`: start and end, or start -1.
  let bold = { start: -2, end: 0 };
  let math = { start: -2, end: 0 };

  const nextBold = (from: number) => {
    for (;;) {
      const start = pairs.next(from);
      if (start === -1) return { start: -1, end: 0 };
      const star = stars.next(start + 2);
      // No asterisk left after the opener: no bold span anywhere further on.
      if (star === -1) {
        mayChangeFrom(start);
        return { start: -1, end: 0 };
      }
      if (star === text.length - 1) mayChangeFrom(start);
      if (star > start + 2 && text.charCodeAt(star + 1) === 0x2a) return { start, end: star + 2 };
      from = start + 1;
    }
  };
  const nextMath = (from: number) => {
    const start = opens.next(from);
    if (start === -1) return { start: -1, end: 0 };
    const close = closes.next(start + 2);
    // No closer: neither this opener nor any later one has one.
    if (close === -1) {
      mayChangeFrom(start);
      return { start: -1, end: 0 };
    }
    return { start, end: close + 2 };
  };

  let last = 0;
  for (;;) {
    if (bold.start !== -1 && bold.start < last) bold = nextBold(last);
    if (math.start !== -1 && math.start < last) math = nextMath(last);
    const useBold = bold.start !== -1 && (math.start === -1 || bold.start < math.start);
    const span = useBold ? bold : math;
    if (span.start === -1) break;
    if (span.start > last) parts.push({ kind: 'text', value: text.slice(last, span.start) });
    if (useBold) parts.push({ kind: 'bold', value: text.slice(span.start + 2, span.end - 2) });
    else parts.push({ kind: 'math', tex: text.slice(span.start + 2, span.end - 2) });
    last = span.end;
  }
  if (last < text.length) parts.push({ kind: 'text', value: text.slice(last) });
  return parts;
}
