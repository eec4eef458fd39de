import { describe, expect, test } from 'vitest';
import { buildPinnedContent, estimateTokens, htmlToText, isWebDocument, looksBinary } from './knowledgeText';
import type { KnowledgeDoc } from '../persistence/knowledgeDocs';

describe('htmlToText', () => {
  test.each([
    { name: 'tags become blanks, runs of white space one blank', html: '<p>Hello<br>world</p>\n\n<p> again </p>', text: 'Hello world again' },
    {
      name: 'scripts and styles go with their content, in any case and across lines',
      html: 'a<SCRIPT type="x">\nalert("<b>hi</b>")\n</Script>b<style>\np { color: red }\n</STYLE>c',
      text: 'abc',
    },
    { name: 'shortest match: text between two scripts stays', html: '<script>1</script>keep<script>2</script>', text: 'keep' },
    { name: 'a script that never closes stays (its tags still go)', html: 'x <script>var a = 1;', text: 'x var a = 1;' },
    { name: 'a tag name that only starts with script is a plain tag', html: '<scripts>kept</scripts>', text: 'kept' },
    { name: 'the four entities, &amp; before &lt; and &gt;', html: 'a&nbsp;b &amp; c &lt;d&gt; &amp;lt;', text: 'a b & c <d> <' },
    { name: 'other entities stay as written', html: '&quot;x&quot; &#39;', text: '&quot;x&quot; &#39;' },
    { name: 'a "<" without a ">" after it is text', html: 'if a < b then', text: 'if a < b then' },
    { name: 'JSON goes through like HTML', html: '{"title": "A <b>bold</b> claim"}', text: '{"title": "A bold claim"}' },
    { name: 'only markup gives empty text', html: '<html><head><title></title></head><body>\n</body></html>', text: '' },
  ])('$name', ({ html, text }) => {
    expect(htmlToText(html)).toBe(text);
  });

  test('a page of unclosed openings is worked through in linear time', () => {
    // A regular expression with a lazy body would rescan to the end from every opening.
    const hostile = '<script'.repeat(200_000) + '<'.repeat(200_000);
    expect(htmlToText(hostile)).toBe(hostile);
  });
});

describe('looksBinary', () => {
  const text = (length: number, odd: string, count: number) => odd.repeat(count) + 'a'.repeat(length - count);
  test.each([
    { name: 'empty text', input: '', binary: false },
    { name: 'tabs, line breaks, vertical tab, form feed and carriage return are text', input: text(100, '\t\n\u000b\f\r', 20), binary: false },
    { name: 'exactly 1 % control characters', input: text(1000, '\u0001', 10), binary: false },
    { name: 'more than 1 % control characters', input: text(1000, '\u0001', 11), binary: true },
    { name: 'U+000E to U+001F count as control characters', input: text(1000, '\u001f', 11), binary: true },
    { name: 'exactly 0.5 % replacement characters', input: text(1000, '\ufffd', 5), binary: false },
    { name: 'more than 0.5 % replacement characters', input: text(1000, '\ufffd', 6), binary: true },
  ])('$name', ({ input, binary }) => {
    expect(looksBinary(input)).toBe(binary);
  });
});

test.each([
  ['', 1],
  ['abc', 1],
  ['abcd', 1],
  ['abcde', 2],
])('the token estimate of %j is %i', (content, tokens) => {
  expect(estimateTokens(content)).toBe(tokens);
});

test.each([
  ['https://example.com/a', true],
  ['HTTP://example.com', true],
  ['notes.md', false],
  ['ftp://example.com', false],
  ['https:/example.com', false],
])('%s is a web document: %s', (filename, web) => {
  expect(isWebDocument({ filename })).toBe(web);
});

describe('buildPinnedContent', () => {
  const SEP = '\n\n---\n\n';
  const doc = (filename: string, content: string, pinned = true): KnowledgeDoc => ({
    id: filename.slice(0, 8),
    filename,
    content,
    pinned,
    createdAt: '2025-01-01T00:00:00.000Z',
  });

  test('nothing pinned gives empty text', () => {
    expect(buildPinnedContent([doc('a', 'x', false)])).toBe('');
  });

  test('pinned documents in list order under their names, unpinned ones left out', () => {
    expect(buildPinnedContent([doc('one.md', 'first'), doc('skip', 'no', false), doc('two.md', 'second')])).toBe(
      `[one.md]\nfirst${SEP}[two.md]\nsecond`,
    );
  });

  test('150,000 and 80,000 characters: the second keeps 49,945 with its note, 0 omitted', () => {
    const first = 'x'.repeat(150_000);
    const second = 'y'.repeat(80_000);
    expect(buildPinnedContent([doc('a', first), doc('b', second)])).toBe(
      `[a]\n${first}${SEP}[b]\n${'y'.repeat(49_945)}\n[…truncated at 49,945 characters]${SEP}` +
        '[Pinned knowledge truncated — remaining 0 document(s) omitted entirely.]',
    );
  });

  test('the room after the second document is too small for the third header: 3 more did not fit', () => {
    const docs = [doc('a', 'x'.repeat(150_000)), doc('b', 'y'.repeat(49_960)), doc('c', 'z'), doc('d', 'z'), doc('e', 'z')];
    const parts = buildPinnedContent(docs).split(SEP);
    expect(parts).toHaveLength(3);
    expect(parts[2]).toBe(
      '[Pinned knowledge truncated — 3 more document(s) did not fit within the 200,000-character pinned-context limit.]',
    );
  });

  test('a room 30 characters above the header keeps none of the text, only header and note', () => {
    // After the first document 49,989 characters of room are left; the header takes 49,959.
    const name = 'n'.repeat(49_956);
    const parts = buildPinnedContent([doc('a', 'x'.repeat(150_000)), doc(name, 'y'.repeat(100)), doc('c', 'z')]).split(SEP);
    expect(parts.slice(1)).toEqual([
      `[${name}]\n\n[…truncated at 0 characters]`,
      '[Pinned knowledge truncated — remaining 1 document(s) omitted entirely.]',
    ]);
  });

  test('a single document larger than the limit is cut, the rest omitted', () => {
    const parts = buildPinnedContent([doc('a', 'x'.repeat(300_000)), doc('b', 'y')]).split(SEP);
    expect(parts[0]).toBe(`[a]\n${'x'.repeat(199_956)}\n[…truncated at 199,956 characters]`);
    expect(parts[1]).toBe('[Pinned knowledge truncated — remaining 1 document(s) omitted entirely.]');
  });
});
