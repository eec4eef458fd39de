import { describe, expect, test } from 'vitest';
import { referenceInline, referenceSegments, referenceTextBlock, trickyTexts } from '../test/messageReading';
import {
  parseInline,
  parseTextBlock,
  segmentContent,
  type Segment,
  type Steps,
  type TextItem,
} from './segmentMessage';

const text = (value: string): Segment => ({ kind: 'text', value });
const code = (value: string, language?: string): Segment =>
  language === undefined ? { kind: 'code', value } : { kind: 'code', value, language };
const tool = (value: string, info: string): Segment => ({ kind: 'tool', value, info });

describe('segmentContent', () => {
  test.each<[string, string, Segment[]]>([
    ['plain text stays one text segment', 'Hello\nworld', [text('Hello\nworld')]],
    ['empty content has no segments', '', []],
    [
      'a fenced block with a language, text around it',
      'Before\n```ts\nconst a = 1;\n```\nAfter',
      [text('Before\n'), code('const a = 1;', 'ts'), text('\nAfter')],
    ],
    ['no info text: no language', '```\nls -la\n```', [code('ls -la')]],
    ['the info text is trimmed', '```  python  \nx = 1\n```', [code('x = 1', 'python')]],
    [
      'trailing white space of the body is removed, leading kept',
      '```\n  indented\n\n\n```',
      [code('  indented')],
    ],
    ['an unclosed fence stays text', 'See:\n```js\nlet a = 1;', [text('See:\n```js\nlet a = 1;')]],
    [
      'after a closed block, an unclosed fence stays text',
      '```\na\n```\nthen ```b\nc',
      [code('a'), text('\nthen ```b\nc')],
    ],
    [
      'single and double backticks inside a body belong to it',
      '```md\nUse `x` and ``y`` here\n```',
      [code('Use `x` and ``y`` here', 'md')],
    ],
    [
      'the body is the shortest: the next three backticks close it',
      '```\none\n```\n```\ntwo\n```',
      [code('one'), text('\n'), code('two')],
    ],
    ['a tool block', '```tool:search\n{"args":{}}\n```', [tool('{"args":{}}', 'tool:search')]],
    [
      'a failed tool block keeps its whole info text',
      'x\n```tool:read_file:error\n{}\n```',
      [text('x\n'), tool('{}', 'tool:read_file:error')],
    ],
    ['"tool" without a colon is a language', '```tool\nabc\n```', [code('abc', 'tool')]],
    [
      'headings and maths are left to the text block',
      '## Title\n$$a$$',
      [text('## Title\n$$a$$')],
    ],
  ])('%s', (_name, input, expected) => {
    expect(segmentContent(input)).toEqual(expected);
  });

  test('a four-backtick fence closes at the first three backticks', () => {
    // Only three backticks count: the fourth is the info text, the rest follows as text.
    expect(segmentContent('````\nx\n````')).toEqual([code('x', '`'), text('`')]);
  });
});

const paragraph = (value: string): TextItem => ({ kind: 'paragraph', inline: [{ kind: 'text', value }] });
const heading = (level: 1 | 2 | 3 | 4 | 5 | 6, value: string): TextItem => ({
  kind: 'heading',
  level,
  inline: [{ kind: 'text', value }],
});
const display = (tex: string): TextItem => ({ kind: 'displayMath', tex });

describe('parseTextBlock', () => {
  test.each<[string, string, TextItem[]]>([
    ['prices with single dollar signs stay prose', 'It costs $5 and $10.', [paragraph('It costs $5 and $10.')]],
    [
      'a formula between single dollar signs stays text',
      'Let $x^2$ be given',
      [paragraph('Let $x^2$ be given')],
    ],
    ['$$ … $$ is display maths', 'Sum:\n$$\\sum_i i$$\ndone', [paragraph('Sum:'), display('\\sum_i i'), paragraph('done')]],
    ['\\[ … \\] is display maths', 'A \\[ x = 1 \\] B', [paragraph('A '), display(' x = 1 '), paragraph(' B')]],
    ['display maths spans lines', '$$\na\n+b\n$$', [display('\na\n+b\n')]],
    ['the shortest display span wins', '$$a$$ and $$b$$', [display('a'), paragraph(' and '), display('b')]],
    ['an unclosed $$ stays text', 'cost $$ 5', [paragraph('cost $$ 5')]],
    ['one to six # make headings of that level', '# One\n###### Six', [heading(1, 'One'), heading(6, 'Six')]],
    ['seven # stay text', '####### Seven', [paragraph('####### Seven')]],
    ['no blank after the # stays text', '#hashtag', [paragraph('#hashtag')]],
    ['a closing run of # and trailing blanks are dropped', '### word ###  ', [heading(3, 'word')]],
    ['a # at the end of a word stays', '## C#', [heading(2, 'C#')]],
    ['a heading without text stays text', '##   ', [paragraph('##   ')]],
    [
      'consecutive other lines form one block, keeping breaks and spaces',
      'a  b\n  c\n\nd',
      [paragraph('a  b\n  c\n\nd')],
    ],
    [
      'a heading splits the lines around it; blank edge lines go',
      '\nintro\n## Part\n\nbody\n',
      [paragraph('intro'), heading(2, 'Part'), paragraph('body')],
    ],
    ['lists and quotes are plain text', '- one\n> two\n1. three', [paragraph('- one\n> two\n1. three')]],
    ['only blank lines: nothing', '\n  \n', []],
  ])('%s', (_name, input, expected) => {
    expect(parseTextBlock(input)).toEqual(expected);
  });

  test('headings read the inline rules', () => {
    expect(parseTextBlock('## The **key** \\(k\\)')).toEqual([
      {
        kind: 'heading',
        level: 2,
        inline: [
          { kind: 'text', value: 'The ' },
          { kind: 'bold', value: 'key' },
          { kind: 'text', value: ' ' },
          { kind: 'math', tex: 'k' },
        ],
      },
    ]);
  });
});

describe('parseInline', () => {
  test.each([
    ['bold', 'a **b** c', [{ kind: 'text', value: 'a ' }, { kind: 'bold', value: 'b' }, { kind: 'text', value: ' c' }]],
    ['bold and inline maths', '**x** is \\(x^2\\)', [{ kind: 'bold', value: 'x' }, { kind: 'text', value: ' is ' }, { kind: 'math', tex: 'x^2' }]],
    ['bold with an asterisk inside is not bold', '**a*b**', [{ kind: 'text', value: '**a*b**' }]],
    ['four asterisks are not empty bold', 'x **** y', [{ kind: 'text', value: 'x **** y' }]],
    ['an unclosed ** stays text', 'a **b', [{ kind: 'text', value: 'a **b' }]],
    ['single asterisks (italics) are plain', '*a* _b_', [{ kind: 'text', value: '*a* _b_' }]],
    ['bold across a line break', '**a\nb**', [{ kind: 'bold', value: 'a\nb' }]],
    ['the shortest inline maths', '\\(a\\) \\(b\\)', [{ kind: 'math', tex: 'a' }, { kind: 'text', value: ' ' }, { kind: 'math', tex: 'b' }]],
    ['an unclosed \\( stays text', 'f\\(x', [{ kind: 'text', value: 'f\\(x' }]],
    ['maths inside bold is not typeset', '**\\(a\\)**', [{ kind: 'bold', value: '\\(a\\)' }]],
    ['asterisks inside maths stay in the formula', '\\(a**b**\\)', [{ kind: 'math', tex: 'a**b**' }]],
    ['a lone dollar sign means nothing', 'US$ 5', [{ kind: 'text', value: 'US$ 5' }]],
  ])('%s', (_name, input, expected) => {
    expect(parseInline(input)).toEqual(expected);
  });
});

describe('the readers agree with the rules stated as regular expressions', () => {
  test('on 2,000 texts made of delimiters, blanks and line breaks', () => {
    for (const text of trickyTexts(2000)) {
      expect(segmentContent(text), JSON.stringify(text)).toEqual(referenceSegments(text));
      expect(parseTextBlock(text), JSON.stringify(text)).toEqual(referenceTextBlock(text));
      expect(parseInline(text), JSON.stringify(text)).toEqual(referenceInline(text));
    }
  });

  test.each([
    ['a closer inside the info line when none follows it', '```a```b'],
    ['the info line runs on past a closer when one follows the line', '```a```b\nc```'],
    ['the last closer inside the info line', '```x```y```z'],
    ['a fence opened inside an unclosed one', 'x ```a\n``` ```'],
    ['a carriage return keeps a line from being a heading', '## a\r\nb'],
    ['a line separator keeps a line from being a heading', '# a\u2028b'],
    ['nested braces in a formula', String.raw`\( \frac{a}{\{b\}} \) and \[ {{{x}}} \]`],
    ['a display opener of one kind inside the other', String.raw`\[ $$ \] $$`],
    ['bold whose closer is cut by a single asterisk', '**a*b** **c**'],
  ])('%s', (_name, text) => {
    expect(segmentContent(text)).toEqual(referenceSegments(text));
    expect(parseTextBlock(text)).toEqual(referenceTextBlock(text));
  });
});

// Every reader over one message, counting the characters looked at.
function stepsToRead(content: string): number {
  const steps: Steps = { count: 0 };
  for (const segment of segmentContent(content, steps)) {
    if (segment.kind === 'text') parseTextBlock(segment.value, steps);
  }
  return steps.count;
}

describe('hostile answers are read in linear time', () => {
  // Each builds a text of about n characters.
  test.each<[string, (n: number) => string]>([
    ['unclosed inline formula openers', (n) => '\\('.repeat(n / 2)],
    ['unclosed display openers of both kinds', (n) => '$$ \\[ '.repeat(n / 6)],
    ['unclosed openers with a closer far behind each', (n) => `${'\\( **a '.repeat(n / 8)}\\)`],
    ['bold openers whose closers never come', (n) => '**a '.repeat(n / 4)],
    ['bold openers each cut by one asterisk', (n) => '**ab*c'.repeat(n / 6)],
    ['unclosed fences on one long line', (n) => '```a'.repeat(n / 4)],
    ['fences closed inside their info lines', (n) => '```a```b\n'.repeat(n / 9)],
    ['mixed fences and maths without closers', (n) => '```x\n$$ \\( # h\n'.repeat(n / 16)],
    ['nested braces without end', (n) => '\\(\\frac{'.repeat(n / 8)],
    ['a heading line of blanks ending in a carriage return', (n) => `# ${' '.repeat(n)}\r`],
    ['a heading title of blanks before a hash', (n) => `# a${' \t'.repeat(n / 2)}x#`],
    ['blank lines around a paragraph', (n) => `${'\n'.repeat(n / 2)}x${'\n '.repeat(n / 4)}`],
  ])('%s', (_name, build) => {
    const small = build(16_000);
    const large = build(128_000);
    const smallSteps = stepsToRead(small);
    const largeSteps = stepsToRead(large);
    expect(smallSteps).toBeLessThanOrEqual(12 * small.length);
    expect(largeSteps).toBeLessThanOrEqual(12 * large.length);
    // Eight times the text, about eight times the work (a square would be 64 times).
    expect(largeSteps).toBeLessThanOrEqual(10 * smallSteps);
  });

  test('a small hostile text reads as the rules say', () => {
    const text = `${'\\('.repeat(50)} **b** ${'$$ '.repeat(20)}`;
    expect(parseTextBlock(text)).toEqual(referenceTextBlock(text));
  });
});
