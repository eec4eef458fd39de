// The PDF text extraction over a scripted stand-in for the PDF library (the library runs in its
// worker in the web view only).
import { afterEach, describe, expect, test, vi } from 'vitest';
import { extractTextFromPdf, PDF_TIMEOUT_MESSAGE } from './pdfExtract';
import type { PdfLibrary, PdfTextItem } from './pdfLibrary';

interface FakePdf {
  library: PdfLibrary;
  pagesRead: number[];
  pagesCleaned: number[];
  destroyed: { doc: number; task: number };
}

// `pages` gives each page's text items; a page given as an Error fails its text read.
function fakePdf(pages: (PdfTextItem[] | Error)[], open: Promise<void> = Promise.resolve()): FakePdf {
  const fake: FakePdf = { library: null as unknown as PdfLibrary, pagesRead: [], pagesCleaned: [], destroyed: { doc: 0, task: 0 } };
  const doc = {
    numPages: pages.length,
    getPage: async (n: number) => {
      fake.pagesRead.push(n);
      const page = pages[n - 1];
      return {
        getTextContent: async () => {
          if (page instanceof Error) throw page;
          return { items: page ?? [] };
        },
        cleanup: () => void fake.pagesCleaned.push(n),
      };
    },
    destroy: async () => void ++fake.destroyed.doc,
  };
  fake.library = {
    getDocument: () => ({
      promise: open.then(() => doc),
      destroy: async () => void ++fake.destroyed.task,
    }),
  };
  return fake;
}

const items = (...texts: string[]): PdfTextItem[] => texts.map((str) => ({ str }));
const bytes = new Uint8Array([0x25, 0x50, 0x44, 0x46]);
const PAGE_NOTE = '\n\n[Extraction truncated at 300 pages; source PDF has more.]';
const CHAR_NOTE = '\n\n[Extraction truncated at 4,500,000 characters.]';

afterEach(() => vi.useRealTimers());

describe('extractTextFromPdf', () => {
  test.each([
    {
      name: 'items joined by blanks, white space collapsed, an item without text counts as empty',
      pages: [[{ str: ' Hello' }, {}, { str: 'world \n' }], items('Page', 'two')],
      text: 'Hello world\n\nPage two',
    },
    { name: 'pages without text are left out', pages: [items(' '), items('only'), []], text: 'only' },
    {
      name: 'the character limit cuts the page that does not fit and stops',
      pages: [items('a'.repeat(2_000_000)), items('b'.repeat(2_000_000)), items('c'.repeat(2_000_000)), items('d')],
      text: `${'a'.repeat(2_000_000)}\n\n${'b'.repeat(2_000_000)}\n\n${'c'.repeat(499_996)}${CHAR_NOTE}`,
    },
    {
      // The separator counted after an exactly fitting page leaves no room, not a negative one.
      name: 'a first page of exactly the limit: the next page adds nothing',
      pages: [items('a'.repeat(4_500_000)), items('abcdef')],
      text: `${'a'.repeat(4_500_000)}${CHAR_NOTE}`,
    },
  ])('$name', async ({ pages, text }) => {
    const fake = fakePdf(pages);
    expect(await extractTextFromPdf(bytes, fake.library)).toBe(text);
    expect(fake.pagesCleaned).toEqual(fake.pagesRead);
    expect(fake.destroyed.doc).toBe(1);
  });

  test('301 pages: the first 300 are read and the page note follows', async () => {
    const pages = Array.from({ length: 301 }, (_, i) => items(`p${i + 1}`));
    const fake = fakePdf(pages);
    const text = await extractTextFromPdf(bytes, fake.library);
    expect(fake.pagesRead).toHaveLength(300);
    expect(text.endsWith(`p300${PAGE_NOTE}`)).toBe(true);
  });

  test('301 pages that also reach the character limit carry only the page note', async () => {
    const pages = Array.from({ length: 301 }, () => items('x'.repeat(20_000)));
    const text = await extractTextFromPdf(bytes, fakePdf(pages).library);
    expect(text.endsWith(`x${PAGE_NOTE}`)).toBe(true);
    expect(text).not.toContain('characters.]');
    expect(text.length).toBe(4_500_000 + PAGE_NOTE.length);
  });

  test('a page that fails rejects, and that page and the document are still released', async () => {
    const fake = fakePdf([items('one'), new Error('bad page')]);
    await expect(extractTextFromPdf(bytes, fake.library)).rejects.toThrow('bad page');
    expect(fake.pagesCleaned).toEqual([1, 2]);
    expect(fake.destroyed.doc).toBe(1);
  });

  test('a document that cannot be opened rejects with the library reason', async () => {
    const fake = fakePdf([], Promise.reject(new Error('Invalid PDF structure.')));
    await expect(extractTextFromPdf(bytes, fake.library)).rejects.toThrow('Invalid PDF structure.');
    expect(fake.destroyed.task).toBe(1);
  });

  test('opening that takes 30 s rejects with the time-out text', async () => {
    vi.useFakeTimers();
    const fake = fakePdf([items('late')], new Promise<void>(() => {}));
    const result = extractTextFromPdf(bytes, fake.library);
    const outcome = result.then(
      () => 'resolved',
      (error: Error) => error.message,
    );
    await vi.advanceTimersByTimeAsync(29_999);
    expect(fake.destroyed.task).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe(PDF_TIMEOUT_MESSAGE);
    expect(fake.destroyed.task).toBe(1);
  });

  // The library needs a web view; loading it here fails as a broken build would. A failed load
  // rejects the read and is tried again by the next one.
  test('a PDF library that cannot be loaded rejects every read, each trying again', async () => {
    await expect(extractTextFromPdf(bytes)).rejects.toThrow();
    await expect(extractTextFromPdf(bytes)).rejects.toThrow();
  });
});
