import { describe, expect, test } from 'vitest';
import { stripQuarnTags } from '../stores/chatStore';
import { trickyTexts } from '../test/messageReading';
import { parseTextBlock, segmentContent } from './segmentMessage';
import {
  continuesText,
  joinParagraphParts,
  PARAGRAPH_PART,
  SegmentsModel,
  StrippedText,
  TextItemsModel,
} from './streamedText';

// The text in pieces of 1 to 7 characters, as a stream delivers it.
function* growing(text: string): Generator<string> {
  let end = 0;
  let step = 1;
  while (end < text.length) {
    end = Math.min(text.length, end + step);
    step = (step % 7) + 1;
    yield text.slice(0, end);
  }
}

describe('reading a growing answer gives what reading it whole gives', () => {
  test('at every step, for 150 texts made of delimiters and marker lines', () => {
    for (const text of trickyTexts(150, 7)) {
      const stripper = new StrippedText();
      const segments = new SegmentsModel();
      const items = new TextItemsModel();
      let previous = { text: '', stable: 0 };
      for (const raw of growing(text)) {
        const shown = stripper.update(raw);
        const expected = stripQuarnTags(raw);
        expect(shown.text, JSON.stringify(raw)).toBe(expected);
        // The stable part is never taken back.
        expect(shown.text.startsWith(previous.text.slice(0, previous.stable))).toBe(true);
        expect(segments.update(shown.text, shown.stable), JSON.stringify(shown.text)).toEqual(segmentContent(shown.text));
        expect(joinParagraphParts(items.update(shown.text)), JSON.stringify(shown.text)).toEqual(parseTextBlock(shown.text));
        previous = shown;
      }
    }
  });

  test('a text that is replaced rather than continued is read afresh', () => {
    const segments = new SegmentsModel();
    segments.update('```\na\n```\nmore');
    expect(segments.update('Connection lost.')).toEqual([{ kind: 'text', value: 'Connection lost.' }]);
    const stripper = new StrippedText();
    stripper.update('## Long answer\nwith text');
    expect(stripper.update('[Stopped]').text).toBe('[Stopped]');
  });
});

describe('what is settled stays the same object', () => {
  test('a closed code block and the text before it', () => {
    const model = new SegmentsModel();
    const first = model.update('Intro\n```ts\nlet a = 1;\n```\nAnd then');
    const later = model.update('Intro\n```ts\nlet a = 1;\n```\nAnd then some more text');
    expect(later[0]).toBe(first[0]);
    expect(later[1]).toBe(first[1]);
    expect(later[2]).toEqual({ kind: 'text', value: '\nAnd then some more text' });
  });

  test('a heading, a formula and the paragraph before them', () => {
    const model = new TextItemsModel();
    const first = model.update('Intro line\n## Part\n$$x$$ after');
    const later = model.update('Intro line\n## Part\n$$x$$ after, and more');
    expect(later.slice(0, 3)).toEqual(first.slice(0, 3));
    for (let i = 0; i < 3; ++i) expect(later[i]).toBe(first[i]);
  });

  test('nothing after an unclosed opener is settled: a late closer changes what came before', () => {
    const model = new TextItemsModel();
    model.update('$$ a\n## Heading\nb');
    expect(model.update('$$ a\n## Heading\nb $$')).toEqual(parseTextBlock('$$ a\n## Heading\nb $$'));
    expect(model.update('$$ a\n## Heading\nb $$')[0]).toEqual({ kind: 'displayMath', tex: ' a\n## Heading\nb ' });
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
    let items = model.update('');
    for (let end = 1; end <= text.length; end += 37) {
      items = model.update(text.slice(0, end));
      expect(joinParagraphParts(items)).toEqual(parseTextBlock(text.slice(0, end)));
    }
    expect(items.length).toBeGreaterThanOrEqual(3);
    expect(items.slice(1).every((item) => item.kind === 'paragraph' && item.continued)).toBe(true);
  });

  test('an opener without its closer keeps everything after it unsettled', () => {
    const text = `Start \\( never closed\n${'Plain words of prose, line after line.\n'.repeat(250)}`;
    const model = new TextItemsModel();
    for (let end = 1; end <= text.length; end += 301) model.update(text.slice(0, end));
    const items = model.update(text);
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
