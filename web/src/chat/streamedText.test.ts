import { beforeEach, describe, expect, test } from 'vitest';
import { contentGrowth, initialChatState, stripQuarnTags, useChatStore } from '../stores/chatStore';
import { trickyTexts } from '../test/messageReading';
import { parseTextBlock, segmentContent, type Steps } from './segmentMessage';
import {
  AnswerReader,
  codeOf,
  continuesText,
  joinParagraphParts,
  PARAGRAPH_PART,
  StrippedText,
  TextItemsModel,
  type ShownSegment,
} from './streamedText';

// The text in pieces of 1 to 7 characters, as a stream delivers it.
function* pieces(text: string): Generator<string> {
  let end = 0;
  let step = 1;
  while (end < text.length) {
    const next = Math.min(text.length, end + step);
    yield text.slice(end, next);
    end = next;
    step = (step % 7) + 1;
  }
}

// Segments as one reading of the whole text gives them: text with its items read whole, code
// whole.
function comparable(segments: readonly ShownSegment[]) {
  return segments.map((segment) => {
    if (segment.kind === 'text') return { kind: 'text', items: joinParagraphParts(segment.items) };
    if (segment.kind === 'tool') return segment;
    return segment.language ? { kind: 'code', value: codeOf(segment), language: segment.language } : { kind: 'code', value: codeOf(segment) };
  });
}

function readWhole(shown: string) {
  return segmentContent(shown).map((segment) =>
    segment.kind === 'text' ? { kind: 'text', items: parseTextBlock(segment.value) } : segment,
  );
}

// A streaming answer as the send path grows it: the store's message, appended to on every tick.
const ANSWER_ID = 'answer';
function startAnswer(): void {
  useChatStore.getState().setMessages([
    { id: ANSWER_ID, convId: 'c', role: 'assistant', content: '', ts: '2026-01-01T00:00:00.000Z', tokensSaved: 0, recallCount: 0 },
  ]);
}
function grow(text: string): string {
  useChatStore.getState().updateMessageContent(ANSWER_ID, text);
  return useChatStore.getState().messages[0]?.content ?? '';
}
// What the bubble is handed with the message's content.
function growth() {
  const message = useChatStore.getState().messages[0];
  return message && contentGrowth(message);
}

beforeEach(() => {
  useChatStore.setState(initialChatState());
});

describe('reading a growing answer gives what reading it whole gives', () => {
  test('at every step, for 150 texts made of delimiters, fences and marker lines', () => {
    for (const text of trickyTexts(150, 7)) {
      startAnswer();
      const reader = new AnswerReader(true);
      reader.read('', growth());
      for (const piece of pieces(text)) {
        const content = grow(piece);
        reader.read(content, growth());
        const shown = stripQuarnTags(content);
        expect(reader.empty, JSON.stringify(content)).toBe(shown === '');
        expect(comparable(reader.segments(false)), JSON.stringify(content)).toEqual(readWhole(shown));
      }
    }
  });

  // Long runs of openers without closers are read without being read again; whatever comes after
  // them (a closer at last, a heading, blank lines, closing hashes) must read as the whole text does.
  test.each([
    ['inline openers, then their closer', `Start ${'\\( a '.repeat(300)}\\) end`],
    ['display openers, then their closer', `${'x \\['.repeat(300)} y \\] z`],
    ['openers over many lines, then a bold closer', `**${'a \\(\n'.repeat(300)}b** c`],
    ['openers, blank lines and a paragraph after them', `${'\\( '.repeat(300)}\n \n\t\nnext line\n\n`],
    ['openers, then a heading', `${'\\('.repeat(300)}\n## Title ##\nafter`],
    ['a heading of openers that ends in closing hashes', `# ${'\\( '.repeat(300)}# \n`],
    ['a heading of openers with a closer in it', `### ${'\\('.repeat(300)}x\\) tail`],
    ['openers after a line of hashes', `#\n${'\\(#'.repeat(300)}`],
    ['openers and dollars', `${'\\($'.repeat(300)}$ \\)`],
  ])('streamed in pieces: %s', (_name, text) => {
    startAnswer();
    const reader = new AnswerReader(true);
    for (const piece of pieces(text)) {
      const content = grow(piece);
      reader.read(content, growth());
      expect(comparable(reader.segments(false)), JSON.stringify(content.slice(-40))).toEqual(readWhole(stripQuarnTags(content)));
    }
  });

  test.each([
    ['the stop text', '## Long answer\nwith text', '[Stopped]'],
    ['an error text after a closed block', '```\na\n```\nmore', 'Connection lost.'],
    ['a text of the same length', 'abc', 'xyz'],
  ])('a text that replaces the answer is read afresh: %s', (_name, first, next) => {
    const reader = new AnswerReader(true);
    reader.read(first);
    reader.read(next);
    expect(comparable(reader.segments(false))).toEqual(readWhole(next));
  });

  test('the whole raw text, when that is all the caller holds', () => {
    const stripper = new StrippedText();
    expect(stripper.update('[CTX] engine\nHello\n\n\n').text).toBe('Hello');
    expect(stripper.update('[CTX] engine\nHello\n\n\n\nworld').text).toBe('Hello\n\nworld');
    expect(stripper.update('Stopped').text).toBe('Stopped');
  });
});

describe('what is settled stays the same object', () => {
  test('a closed code block and the text before it', () => {
    const reader = new AnswerReader(true);
    reader.read('Intro\n```ts\nlet a = 1;\n```\nAnd then');
    const first = reader.segments(true);
    reader.read('Intro\n```ts\nlet a = 1;\n```\nAnd then some more text');
    const later = reader.segments(true);
    expect(later[0]).toBe(first[0]);
    expect(later[1]).toBe(first[1]);
    expect(comparable(later.slice(2))).toEqual([{ kind: 'text', items: parseTextBlock('\nAnd then some more text') }]);
  });

  test('a heading, a formula and the paragraph before them', () => {
    const model = new TextItemsModel();
    const first = model.append('Intro line\n## Part\n$$x$$ after');
    const later = model.append(', and more');
    expect(later.slice(0, 3)).toEqual(first.slice(0, 3));
    for (let i = 0; i < 3; ++i) expect(later[i]).toBe(first[i]);
  });

  test('nothing after an unclosed opener is settled: a late closer changes what came before', () => {
    const model = new TextItemsModel();
    model.append('$$ a\n## Heading\nb');
    const items = model.append(' $$');
    expect(items).toEqual(parseTextBlock('$$ a\n## Heading\nb $$'));
    expect(items[0]).toEqual({ kind: 'displayMath', tex: ' a\n## Heading\nb ' });
  });
});

describe('a long paragraph streamed', () => {
  // Prose with bold words and formulas, blank lines, and now and then an opener that closes much
  // later: every step must read as the whole does, and most of the paragraph must be settled.
  function prose(length: number): string {
    const lines = [
      'Plain words in a line of prose that goes on for a while, with **bold words** in it.',
      '',
      'A formula \\(x^2\\) inline, then more words after it.',
      'An opener \\( that closes',
      'two lines later \\) and text.',
      '   ',
      '**Bold across',
      'a line break** and so on.',
    ];
    let text = '';
    for (let i = 0; text.length < length; ++i) text += `${lines[i % lines.length]}\n`;
    return text;
  }

  test('reads as the whole does at every step, and is settled in parts', () => {
    const text = prose(6 * PARAGRAPH_PART);
    const model = new TextItemsModel();
    let items = model.append('');
    for (let end = 0; end < text.length; end += 37) {
      items = model.append(text.slice(end, end + 37));
      expect(joinParagraphParts(items)).toEqual(parseTextBlock(text.slice(0, end + 37)));
    }
    expect(items.length).toBeGreaterThanOrEqual(3);
    expect(items.slice(1).every((item) => item.kind === 'paragraph' && item.continued)).toBe(true);
  });

  test('an opener without its closer keeps everything after it unsettled', () => {
    const text = `Start \\( never closed\n${'Plain words of prose, line after line.\n'.repeat(250)}`;
    const model = new TextItemsModel();
    let items = model.append('');
    for (let end = 0; end < text.length; end += 301) items = model.append(text.slice(end, end + 301));
    expect(items).toHaveLength(1);
    expect(items).toEqual(parseTextBlock(text));
  });
});

describe('continuesText', () => {
  const long = Array.from({ length: 400 }, (_, i) => `Line ${i} of a long answer.`).join('\n');
  test.each([
    ['the same text with more after it', long + ' more', true],
    ['the same text', long, true],
    ['a short text replacing it', 'Stopped', false],
    ['a text with another beginning', `X${long.slice(1)} more`, false],
    ['a text whose old end differs', `${long.slice(0, -3)}abc more`, false],
    ['a short text that goes on', 'abc', true],
  ])('%s: %s', (_name, next, expected) => {
    expect(continuesText(next, _name === 'a short text that goes on' ? 'ab' : long)).toBe(expected);
  });
});

describe('a fence while the answer streams', () => {
  const text = (value: string) => ({ kind: 'text', items: parseTextBlock(value) });
  const shownWhileStreaming = (content: string) => {
    const reader = new AnswerReader(true);
    reader.read(content);
    return comparable(reader.segments(true));
  };

  test.each([
    ['one backtick at the end waits', 'Intro\n`', [text('Intro\n')]],
    ['two backticks at the end wait', 'Intro\n``', [text('Intro\n')]],
    ['nothing but backticks shows nothing', '``', []],
    ['an opener whose info line is still arriving shows nothing yet', 'Intro\n```t', [text('Intro\n')]],
    [
      'an open fence shows as its code block',
      'Intro\n```ts\nconst a = 1;\nlet b',
      [text('Intro\n'), { kind: 'code', value: 'const a = 1;\nlet b', language: 'ts' }],
    ],
    ['an open fence without info', '```\nx = 1', [{ kind: 'code', value: 'x = 1' }]],
    [
      'a closer on its way is not shown in the code',
      'Intro\n```ts\nconst a = 1;\n``',
      [text('Intro\n'), { kind: 'code', value: 'const a = 1;', language: 'ts' }],
    ],
    ['an open tool call shows once it is complete', 'Let me look.\n```tool:search\n{"args":', [text('Let me look.\n')]],
    [
      'a closed block followed by a new opener',
      '```\na\n```\nthen\n```py\nprint(',
      [{ kind: 'code', value: 'a' }, text('\nthen\n'), { kind: 'code', value: 'print(', language: 'py' }],
    ],
    ['text with inline backticks in it is left alone', 'use `npm ci` first', [text('use `npm ci` first')]],
  ])('%s', (_name, content, expected) => {
    expect(shownWhileStreaming(content)).toEqual(expected);
  });

  test('no backtick of a fence is ever shown as text while a code block streams in', () => {
    const answer = 'Here is the code:\n```ts\nconst total = items.length;\n```\nAnd that is all.';
    const reader = new AnswerReader(true);
    let content = '';
    for (const piece of pieces(answer)) {
      content += piece;
      reader.read(content);
      const shown = JSON.stringify(reader.segments(true));
      expect(shown, JSON.stringify(content)).not.toContain('`');
    }
  });

  test('a long code block streams in parts cut at line breaks, and is whole once closed', () => {
    const code = Array.from({ length: 800 }, (_, i) => `const value${i} = compute(${i});`).join('\n');
    startAnswer();
    const reader = new AnswerReader(true);
    grow('Intro\n```ts\n');
    for (let at = 0; at < code.length; at += 400) reader.read(grow(code.slice(at, at + 400)), growth());
    const open = reader.segments(true).at(-1);
    expect(open?.kind === 'code' && open.parts !== undefined && open.parts.length > 4).toBe(true);
    for (const part of open?.kind === 'code' ? (open.parts ?? []) : []) expect(part.length).toBeLessThan(3 * PARAGRAPH_PART);
    expect(open?.kind === 'code' && codeOf(open)).toBe(code);
    reader.read(grow('\n```\nDone.'), growth());
    expect(comparable(reader.segments(false))).toEqual(readWhole(`Intro\n\`\`\`ts\n${code}\n\`\`\`\nDone.`));
  });

  test('a fence that never closed reads as text once the answer has ended', () => {
    const reader = new AnswerReader(true);
    reader.read('Start\n```js\nconst a = 1;\n**not bold?**');
    expect(comparable(reader.segments(false))).toEqual(readWhole('Start\n```js\nconst a = 1;\n**not bold?**'));
  });
});

describe('the work of reading a streamed answer follows the text added', () => {
  // A megabyte's worth of ticks is too slow for a unit test; a fifth of it, in ticks of 400
  // characters, shows whether the work grows with the square of the length.
  const block = [
    '## Section heading',
    'A paragraph of plain prose with **bold words** and an inline formula \\(a^2 + b^2 = c^2\\), then more text.',
    'Another line of the same paragraph, long enough to wrap inside the bubble.',
    '```ts',
    'const total = items.reduce((sum, item) => sum + item.price, 0);',
    '```',
    '$$\\int_0^1 x^2 \\, dx = \\frac{1}{3}$$',
    '',
  ].join('\n');
  const codeLine = 'for (let i = 0; i < items.length; ++i) total += items[i].price * rate;\n';
  const proseLine = 'Plain words in a line of prose with a formula \\(x_i\\) and **bold** words.\n';

  function stepsToStream(text: string): number {
    const steps: Steps = { count: 0 };
    startAnswer();
    const reader = new AnswerReader(true, steps);
    for (let at = 0; at < text.length; at += 400) {
      reader.read(grow(text.slice(at, at + 400)), growth());
      reader.segments(true);
    }
    return steps.count;
  }

  test.each([
    ['every construct, repeated', (n: number) => block.repeat(Math.ceil(n / block.length))],
    ['one code block that never ends', (n: number) => `\`\`\`ts\n${codeLine.repeat(Math.ceil(n / codeLine.length))}`],
    ['one paragraph of prose', (n: number) => proseLine.repeat(Math.ceil(n / proseLine.length))],
    // Hostile answers: openers that never close, on one line that never ends.
    ['unclosed inline openers', (n: number) => '\\('.repeat(n / 2)],
    ['unclosed display openers', (n: number) => '\\['.repeat(n / 2)],
    ['unclosed openers between words', (n: number) => 'a \\( b '.repeat(n / 8)],
    ['unclosed openers after an open bold', (n: number) => `**${'\\( \\[ '.repeat(n / 6)}`],
    ['unclosed openers after a closed formula', (n: number) => `\\(x\\) $$y$$ ${'\\($ '.repeat(n / 4)}`],
    ['a heading of unclosed openers', (n: number) => `# ${'\\('.repeat(n / 2)}`],
    ['lines that each open a formula', (n: number) => 'x \\(a\n'.repeat(n / 6)],
  ])('%s', (_name, make) => {
    const small = make(50_000);
    const large = make(200_000);
    const smallSteps = stepsToStream(small);
    const largeSteps = stepsToStream(large);
    // Each character is looked at a bounded number of times, whatever the length.
    expect(largeSteps).toBeLessThanOrEqual(40 * large.length);
    expect(largeSteps).toBeLessThanOrEqual(6 * smallSteps);
  });
});
