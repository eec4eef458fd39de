// The message readers as regular expressions: the plain statement of the rules, kept as the
// reference the linear readers are checked against. Used by tests only: on hostile text (thousands
// of unclosed openers) these take time that grows with the square of the length.
import type { Inline, Segment, TextItem } from '../chat/segmentMessage';

const FENCE = /```([^\n]*)\n?([\s\S]*?)```/g;

export function referenceSegments(content: string): Segment[] {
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

const DISPLAY_MATH = /\$\$([\s\S]*?)\$\$|\\\[([\s\S]*?)\\\]/g;
const HEADING = /^(#{1,6})[ \t]+(.*)$/;
const CLOSING_HASHES = /(?:^|[ \t]+)#+[ \t]*$/;

export function referenceTextBlock(text: string): TextItem[] {
  const items: TextItem[] = [];
  let last = 0;
  for (const match of text.matchAll(DISPLAY_MATH)) {
    if (match.index > last) items.push(...referenceLines(text.slice(last, match.index)));
    items.push({ kind: 'displayMath', tex: match[1] ?? match[2] ?? '' });
    last = match.index + match[0].length;
  }
  if (last < text.length) items.push(...referenceLines(text.slice(last)));
  return items;
}

function referenceLines(text: string): TextItem[] {
  const items: TextItem[] = [];
  let gathered: string[] = [];
  const flush = () => {
    while (gathered.length > 0 && (gathered[0] ?? '').trim() === '') gathered.shift();
    while (gathered.length > 0 && (gathered[gathered.length - 1] ?? '').trim() === '') gathered.pop();
    if (gathered.length > 0) items.push({ kind: 'paragraph', inline: referenceInline(gathered.join('\n')) });
    gathered = [];
  };
  for (const line of text.split('\n')) {
    const match = HEADING.exec(line);
    const title = match ? (match[2] ?? '').replace(CLOSING_HASHES, '').trim() : '';
    if (match && title !== '') {
      flush();
      const level = (match[1] ?? '').length as 1 | 2 | 3 | 4 | 5 | 6;
      items.push({ kind: 'heading', level, inline: referenceInline(title) });
    } else {
      gathered.push(line);
    }
  }
  flush();
  return items;
}

const INLINE = /\*\*([^*]+)\*\*|\\\(([\s\S]*?)\\\)/g;

export function referenceInline(text: string): Inline[] {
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

// Deterministic texts made of the pieces the readers react to, so that comparisons reach the odd
// corners (fences inside info lines, carriage returns in headings, openers without closers).
const PIECES = [
  '```', '`', '\n', '\n', '\n\n', '\r', '$$', '$', '\\[', '\\]', '\\(', '\\)', '\\', '**', '*', '#', '## ',
  '###### ', '####### ', ' ', '\t', 'a', 'word ', 'tool:x', 'ts', '[CTX] m', '[RECALL]', '  [MEMORY]', '[CT',
  '\u2028', 'é', '😀',
];

export function* trickyTexts(count: number, seed = 1): Generator<string> {
  let state = seed >>> 0;
  const random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  for (let i = 0; i < count; ++i) {
    const length = Math.floor(random() * 40);
    let text = '';
    for (let j = 0; j < length; ++j) text += PIECES[Math.floor(random() * PIECES.length)];
    yield text;
  }
}
