// The chat's own reading of answer text. It knows six constructs and nothing more: fenced code
// blocks, tool cards (fenced blocks whose info text begins with "tool:"), display mathematics,
// inline mathematics, headings and bold text. Everything else stays plain text with its line
// breaks: no lists, links, italics, tables or quotes, and a single "$" means nothing (prices such as
// "$5 and $10" must stay prose).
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
  | { kind: 'paragraph'; inline: Inline[] };

// Three backticks, an info text up to the end of that line, an optional line break, then the
// shortest body up to the next three backticks. No closing fence: no match, the rest stays text.
const FENCE = /```([^\n]*)\n?([\s\S]*?)```/g;

export function segmentContent(content: string): Segment[] {
  const segments: Segment[] = [];
  let last = 0;
  for (const match of content.matchAll(FENCE)) {
    const start = match.index;
    if (start > last) segments.push({ kind: 'text', value: content.slice(last, start) });
    const info = (match[1] ?? '').trim();
    const body = (match[2] ?? '').trimEnd();
    if (info.startsWith('tool:')) segments.push({ kind: 'tool', value: body, info });
    else segments.push(info ? { kind: 'code', value: body, language: info } : { kind: 'code', value: body });
    last = start + match[0].length;
  }
  if (last < content.length) segments.push({ kind: 'text', value: content.slice(last) });
  return segments;
}

// "$$ … $$" or "\[ … \]": the shortest span, across lines.
const DISPLAY_MATH = /\$\$([\s\S]*?)\$\$|\\\[([\s\S]*?)\\\]/g;

// One to six "#", white space, then the text. A closing run of "#" is dropped only when blanks
// stand before it (or it is all there is), so "## C#" keeps its sharp.
const HEADING = /^(#{1,6})[ \t]+(.*)$/;
const CLOSING_HASHES = /(?:^|[ \t]+)#+[ \t]*$/;

export function parseTextBlock(text: string): TextItem[] {
  const items: TextItem[] = [];
  let last = 0;
  for (const match of text.matchAll(DISPLAY_MATH)) {
    if (match.index > last) items.push(...parseLines(text.slice(last, match.index)));
    items.push({ kind: 'displayMath', tex: match[1] ?? match[2] ?? '' });
    last = match.index + match[0].length;
  }
  if (last < text.length) items.push(...parseLines(text.slice(last)));
  return items;
}

function headingOf(line: string): TextItem | null {
  const match = HEADING.exec(line);
  if (!match) return null;
  const title = (match[2] ?? '').replace(CLOSING_HASHES, '').trim();
  if (title === '') return null;
  const level = (match[1] ?? '').length as 1 | 2 | 3 | 4 | 5 | 6;
  return { kind: 'heading', level, inline: parseInline(title) };
}

function parseLines(text: string): TextItem[] {
  const items: TextItem[] = [];
  let gathered: string[] = [];
  const flush = () => {
    // Blank lines at the edges of a run only repeat the spacing between blocks.
    while (gathered.length > 0 && (gathered[0] ?? '').trim() === '') gathered.shift();
    while (gathered.length > 0 && (gathered[gathered.length - 1] ?? '').trim() === '') gathered.pop();
    if (gathered.length > 0) items.push({ kind: 'paragraph', inline: parseInline(gathered.join('\n')) });
    gathered = [];
  };
  for (const line of text.split('\n')) {
    const heading = headingOf(line);
    if (heading) {
      flush();
      items.push(heading);
    } else {
      gathered.push(line);
    }
  }
  flush();
  return items;
}

// "**" … "**" without an asterisk inside, and "\(" … "\)" (the shortest), from left to right.
const INLINE = /\*\*([^*]+)\*\*|\\\(([\s\S]*?)\\\)/g;

export function parseInline(text: string): Inline[] {
  const parts: Inline[] = [];
  let last = 0;
  for (const match of text.matchAll(INLINE)) {
    if (match.index > last) parts.push({ kind: 'text', value: text.slice(last, match.index) });
    if (match[1] !== undefined) parts.push({ kind: 'bold', value: match[1] });
    else parts.push({ kind: 'math', tex: match[2] ?? '' });
    last = match.index + match[0].length;
  }
  if (last < text.length) parts.push({ kind: 'text', value: text.slice(last) });
  return parts;
}
