// The knowledge store over the real database, with the host's commands scripted.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { DbHandle } from '../lib/persistence/db';
import type { KnowledgeDoc } from '../lib/persistence/knowledgeDocs';
import type { PdfLibrary } from '../lib/knowledge/pdfLibrary';
import { consoleLines, silenceConsole } from '../test/console';
import { failOnce, openUserDb, type TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { initialKnowledgeState, useKnowledgeStore } from './knowledgeStore';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

// The PDF library needs a web view (its worker, the canvas types): here its loader answers the
// scripted library below, or fails as a build without it would. The real library reads a real
// file in the end-to-end suite.
const pdfLoader = vi.hoisted(() => ({ library: null as unknown }));
vi.mock('../lib/knowledge/pdfLibrary', () => ({
  loadPdfLibrary: async () => {
    if (pdfLoader.library === null) throw new Error('the PDF library could not be loaded');
    return pdfLoader.library;
  },
}));
const setPdfLibraryLoader = (load: (() => Promise<PdfLibrary>) | null) => {
  pdfLoader.library = load === null ? null : scriptedPdfLibrary;
};

let testDb: TestDb;
const store = () => useKnowledgeStore.getState();

function doc(id: string, fields: Partial<KnowledgeDoc> = {}): KnowledgeDoc {
  return { id, filename: `${id}.md`, content: `text ${id}`, pinned: false, createdAt: `2025-01-0${id.slice(-1)}T00:00:00.000Z`, ...fields };
}

function storedRows(): Record<string, unknown>[] {
  return testDb.raw().prepare('SELECT id, filename, content, pinned, user_id FROM knowledge_docs ORDER BY created_at').all() as Record<string, unknown>[];
}

function seed(rows: { id: string; pinned: number | null; created: string; user?: string }[]): void {
  const insert = testDb
    .raw()
    .prepare('INSERT INTO knowledge_docs (id, filename, content, pinned, created_at, user_id) VALUES (?, ?, ?, ?, ?, ?)');
  for (const row of rows) insert.run(row.id, `${row.id}.txt`, `body ${row.id}`, row.pinned, row.created, row.user ?? 'alice');
}

// A PDF library whose documents have one page per entry of the file's `pages` (read from the
// bytes as JSON): enough to drive the import without the real library.
const scriptedPdfLibrary: PdfLibrary = {
  getDocument: ({ data }) => {
    const pages = JSON.parse(new TextDecoder().decode(data)) as string[];
    return {
      promise: Promise.resolve({
        numPages: pages.length,
        getPage: async (n: number) => ({
          getTextContent: async () => ({ items: [{ str: pages[n - 1] }] }),
          cleanup: () => true,
        }),
        destroy: async () => {},
      }),
      destroy: async () => {},
    };
  },
};

const bytesOf = (text: string) => [...new TextEncoder().encode(text)];

beforeEach(async () => {
  // Opening an older schema warns before its migration runs; only the store's warnings count.
  const { warn } = silenceConsole('warn');
  testDb = await openUserDb('alice');
  warn.mockClear();
  useKnowledgeStore.setState(initialKnowledgeState());
  host.reset();
});

afterEach(() => {
  testDb.close();
  setPdfLibraryLoader(null);
  vi.restoreAllMocks();
});

describe('documents in memory and in the database', () => {
  test('load: the user’s rows newest first, pinned only where the column is 1', async () => {
    seed([
      { id: 'old', pinned: 1, created: '2025-01-01T00:00:00.000Z' },
      { id: 'new', pinned: 0, created: '2025-03-01T00:00:00.000Z' },
      { id: 'mid', pinned: null, created: '2025-02-01T00:00:00.000Z' },
      { id: 'bob', pinned: 1, created: '2025-04-01T00:00:00.000Z', user: 'bob' },
    ]);
    await store().loadDocuments();
    expect(store().documents.map((d) => [d.id, d.pinned])).toEqual([
      ['new', false],
      ['mid', false],
      ['old', true],
    ]);
    expect(store().documents[2]).toEqual({
      id: 'old',
      filename: 'old.txt',
      content: 'body old',
      pinned: true,
      createdAt: '2025-01-01T00:00:00.000Z',
    });
    expect(store().isLoading).toBe(false);
  });

  test('a failed load keeps the previous list and warns', async () => {
    useKnowledgeStore.setState({ documents: [doc('d1')] });
    testDb.start({}, (db) => failOnce(db, 'FROM knowledge_docs', 'database is locked'));
    await store().loadDocuments();
    expect(store().documents.map((d) => d.id)).toEqual(['d1']);
    expect(store().isLoading).toBe(false);
    expect(consoleLines('warn')).toEqual(['Failed to load knowledge docs: database is locked']);
  });

  test('a load answered after sign-out does not refill the store', async () => {
    seed([{ id: 'late', pinned: 0, created: '2025-01-01T00:00:00.000Z' }]);
    let release = () => {};
    const gate = new Promise<void>((resolve) => (release = resolve));
    testDb.start({}, (db): DbHandle => ({
      execute: (q, v) => db.execute(q, v),
      select: async <T,>(q: string, v?: Parameters<DbHandle['select']>[1]) => {
        if (q.includes('FROM knowledge_docs')) await gate;
        return db.select<T>(q, v);
      },
    }));
    const load = store().loadDocuments();
    expect(store().isLoading).toBe(true);
    store().resetForLogout();
    release();
    await load;
    expect(store()).toMatchObject({ documents: [], isLoading: false });
  });

  test('add puts in front and inserts; pin flips both; remove drops both', async () => {
    await store().addDocument(doc('d1'));
    await store().addDocument(doc('d2'));
    expect(store().documents.map((d) => d.id)).toEqual(['d2', 'd1']);
    await store().togglePinned('d1');
    expect(store().documents.find((d) => d.id === 'd1')?.pinned).toBe(true);
    expect(storedRows().map((r) => [r.id, r.pinned, r.user_id])).toEqual([
      ['d1', 1, 'alice'],
      ['d2', 0, 'alice'],
    ]);
    await store().togglePinned('d1');
    await store().removeDocument('d2');
    expect(store().documents.map((d) => [d.id, d.pinned])).toEqual([['d1', false]]);
    expect(storedRows().map((r) => [r.id, r.pinned])).toEqual([['d1', 0]]);
  });

  test('a failed insert rejects and the document stays in memory', async () => {
    await store().addDocument(doc('d1'));
    await expect(store().addDocument(doc('d1', { filename: 'again' }))).rejects.toMatch(/UNIQUE/);
    expect(store().documents.map((d) => d.filename)).toEqual(['again', 'd1.md']);
  });

  test('getPinnedContent reads the pinned documents in list order; reset empties', () => {
    useKnowledgeStore.setState({
      documents: [doc('d3', { pinned: true, content: 'three' }), doc('d2'), doc('d1', { pinned: true, content: 'one' })],
    });
    expect(store().getPinnedContent()).toBe('[d3.md]\nthree\n\n---\n\n[d1.md]\none');
    store().resetForLogout();
    expect(store().getPinnedContent()).toBe('');
  });
});

describe('importFiles', () => {
  const files: Record<string, string> = {
    '/home/ada/notes.md': '# Notes\nfirst',
    'C:\\Users\\ada\\data.JSON': '{"a": 1}',
    '/home/ada/blob.log': `${'\u0000'.repeat(20)}${'a'.repeat(80)}`,
    '/home/ada/limit.txt': 'x'.repeat(5_242_880),
    '/home/ada/big.txt': 'x'.repeat(5_242_881),
    '/home/ada/trailing/': 'slash',
  };
  const pdfs: Record<string, string[]> = {
    '/home/ada/paper.PDF': ['Page one', 'Page two'],
    '/home/ada/scan.pdf': ['  ', ''],
  };

  function scriptHost(chosen: unknown) {
    host.answers.set('plugin:dialog|open', () => chosen);
    host.answers.set('read_file_content', ({ path }) => {
      const text = files[path as string];
      if (text === undefined) throw `Cannot resolve path ${String(path)}: No such file or directory (os error 2)`;
      return text;
    });
    host.answers.set('read_file_bytes', ({ path }) => bytesOf(JSON.stringify(pdfs[path as string])));
    setPdfLibraryLoader(async () => scriptedPdfLibrary);
  }

  test.each([
    {
      name: 'text files and a PDF are added in order, named after the last separator',
      chosen: ['/home/ada/notes.md', 'C:\\Users\\ada\\data.JSON', '/home/ada/paper.PDF', '/home/ada/trailing/'],
      added: [
        ['notes.md', '# Notes\nfirst'],
        ['data.JSON', '{"a": 1}'],
        ['paper.PDF', 'Page one\n\nPage two'],
        ['/home/ada/trailing/', 'slash'],
      ],
      failures: [],
      warnings: [],
    },
    {
      name: 'a single chosen path, not in a list',
      chosen: '/home/ada/notes.md',
      added: [['notes.md', '# Notes\nfirst']],
      failures: [],
      warnings: [],
    },
    {
      name: 'exactly 5,242,880 characters pass; one more is too large',
      chosen: ['/home/ada/limit.txt', '/home/ada/big.txt'],
      added: [['limit.txt', 'x'.repeat(5_242_880)]],
      failures: [{ name: 'big.txt', reason: 'knowledge.fileTooLarge' }],
      warnings: ['[knowledge] File too large: big.txt (5242881 chars)'],
    },
    {
      name: 'binary text, a scanned PDF and a missing file fail; the others are still added',
      chosen: ['/home/ada/blob.log', '/home/ada/scan.pdf', '/home/ada/gone.txt', '/home/ada/notes.md', 42],
      added: [['notes.md', '# Notes\nfirst']],
      failures: [
        { name: 'blob.log', reason: 'knowledge.fileReadError' },
        { name: 'scan.pdf', reason: 'knowledge.pdfNoText' },
        { name: 'gone.txt', reason: 'knowledge.fileReadError' },
      ],
      warnings: [
        '[knowledge] Binary file rejected: blob.log',
        'Failed to read file: /home/ada/gone.txt Cannot resolve path /home/ada/gone.txt: No such file or directory (os error 2)',
      ],
    },
  ])('$name', async ({ chosen, added, failures, warnings }) => {
    scriptHost(chosen);
    const report = await store().importFiles();
    expect(report).toEqual({ added: added.length, failures });
    // Newest in front: the last added file comes first.
    const expected = [...added].reverse();
    expect(store().documents.map((d) => [d.filename, d.content])).toEqual(expected);
    expect(store().documents.every((d) => !d.pinned && /^\d{4}-\d\d-\d\dT.*Z$/.test(d.createdAt))).toBe(true);
    expect(storedRows().map((r) => r.filename).sort()).toEqual(added.map(([name]) => name).sort());
    expect(consoleLines('warn')).toEqual(warnings);
  });

  test('the dialog asks for several files of the six document types', async () => {
    scriptHost(null);
    expect(await store().importFiles()).toBeNull();
    expect(host.calls).toEqual([
      {
        command: 'plugin:dialog|open',
        args: {
          options: { multiple: true, filters: [{ name: 'Documents', extensions: ['txt', 'md', 'json', 'csv', 'log', 'pdf'] }] },
        },
      },
    ]);
  });

  test.each([
    {
      name: 'readers missing from the host build',
      answer: (command: string) => () => {
        throw `${command} is not available in this build yet`;
      },
      failed: ['notes.md', 'paper.pdf'],
      warning: 'Failed to read file: /home/ada/notes.md read_file_content is not available in this build yet',
    },
    {
      name: 'a malformed answer of the byte reader',
      answer: (command: string) => () => (command === 'read_file_bytes' ? [256] : 'text'),
      failed: ['paper.pdf'],
      warning: 'Failed to read file: /home/ada/paper.pdf read_file_bytes: malformed answer',
    },
  ])('$name: the file fails with the read error and the reason is logged', async ({ answer, failed, warning }) => {
    host.answers.set('plugin:dialog|open', () => ['/home/ada/notes.md', '/home/ada/paper.pdf']);
    host.answers.set('read_file_content', answer('read_file_content'));
    host.answers.set('read_file_bytes', answer('read_file_bytes'));
    setPdfLibraryLoader(async () => scriptedPdfLibrary);
    const report = await store().importFiles();
    expect(report?.failures).toEqual(failed.map((name) => ({ name, reason: 'knowledge.fileReadError' })));
    expect(consoleLines('warn')[0]).toBe(warning);
  });

  test('a PDF whose library cannot be loaded fails with the read error', async () => {
    scriptHost(['/home/ada/paper.PDF']);
    setPdfLibraryLoader(null);
    expect(await store().importFiles()).toEqual({
      added: 0,
      failures: [{ name: 'paper.PDF', reason: 'knowledge.fileReadError' }],
    });
    expect(consoleLines('warn')[0]).toMatch(/^Failed to read file: \/home\/ada\/paper\.PDF .*could not be loaded/);
  });

  test('a failed dialog is logged and imports nothing', async () => {
    host.answers.set('plugin:dialog|open', () => {
      throw 'Command plugin:dialog|open not allowed by ACL';
    });
    expect(await store().importFiles()).toBeNull();
    expect(consoleLines('warn')).toEqual(['File dialog failed: Command plugin:dialog|open not allowed by ACL']);
  });

  test('a file whose insert fails is reported as failed, with the database reason', async () => {
    scriptHost(['/home/ada/notes.md']);
    testDb.start({}, (db) => failOnce(db, 'INSERT INTO knowledge_docs', 'database or disk is full'));
    expect(await store().importFiles()).toEqual({
      added: 0,
      failures: [{ name: 'notes.md', saveError: 'database or disk is full' }],
    });
  });
});

describe('importUrl', () => {
  const page = (body: string, headers: Record<string, string> = { 'content-type': 'text/html; charset=utf-8' }, status = 200) =>
    () => ({ status, body, headers });

  test.each([
    {
      name: 'an HTML page is stored as its text under the trimmed address',
      field: '  https://example.com/article  ',
      answer: page('<html><head><style>b{}</style><script>alert(1)</script></head><body><h1>Title</h1><p>Body &amp; more</p></body></html>'),
      report: { status: 'added', truncated: false },
      stored: ['https://example.com/article', 'Title Body & more'],
    },
    {
      name: 'a JSON answer goes through the same text extraction',
      field: 'https://api.example.com/x.json',
      answer: page('{"a": "<i>b</i>"}', { 'content-type': 'application/json' }),
      report: { status: 'added', truncated: false },
      stored: ['https://api.example.com/x.json', '{"a": " b "}'],
    },
    {
      name: 'an answer without a content type counts as text',
      field: 'https://example.com/plain',
      answer: page('plain words', {}),
      report: { status: 'added', truncated: false },
      stored: ['https://example.com/plain', 'plain words'],
    },
    {
      name: 'a page of 60,000 characters keeps 50,000',
      field: 'https://example.com/long',
      answer: page(`<p>${'w'.repeat(60_000)}</p>`, { 'Content-Type': 'TEXT/HTML' }),
      report: { status: 'added', truncated: true },
      stored: ['https://example.com/long', 'w'.repeat(50_000)],
    },
    {
      name: 'an image is not textual',
      field: 'https://example.com/cat.png',
      answer: page('\u0089PNG', { 'content-type': 'image/png' }),
      report: { status: 'failed', reason: 'knowledge.nonTextualResponse' },
      stored: null,
    },
    {
      name: 'a page of markup only has no readable text',
      field: 'https://example.com/empty',
      answer: page('<div> <script>x()</script> &nbsp; </div>'),
      report: { status: 'failed', reason: 'knowledge.emptyResponse' },
      stored: null,
    },
    {
      name: 'an error status fails the fetch without a reason',
      field: 'https://example.com/missing',
      answer: page('<h1>Not found</h1>', { 'content-type': 'text/html' }, 404),
      report: { status: 'failed', reason: 'knowledge.fetchError' },
      stored: null,
    },
    {
      name: 'the host refusing the address gives its text',
      field: 'https://127.0.0.1/admin',
      answer: () => {
        throw 'URL must be a public https address (no localhost, no private IPs)';
      },
      report: {
        status: 'failed',
        reason: 'knowledge.fetchError',
        detail: 'URL must be a public https address (no localhost, no private IPs)',
      },
      stored: null,
    },
    {
      name: 'a host without the command says so',
      field: 'https://example.com/',
      answer: () => {
        throw 'fetch_public_url is not available in this build yet';
      },
      report: { status: 'failed', reason: 'knowledge.fetchError', detail: 'fetch_public_url is not available in this build yet' },
      stored: null,
    },
  ])('$name', async ({ field, answer, report, stored }) => {
    host.answers.set('fetch_public_url', answer);
    expect(await store().importUrl(field)).toEqual(report);
    expect(host.calls).toEqual([{ command: 'fetch_public_url', args: { url: field.trim() } }]);
    const rows = storedRows().map((r) => [r.filename, r.content]);
    expect(rows).toEqual(stored ? [stored] : []);
    expect(store().documents.map((d) => [d.filename, d.content])).toEqual(rows);
  });

  test.each(['   ', 'javascript:alert(1)', 'file:///etc/passwd', 'ftp://example.com/a.txt', 'example.com/page'])(
    '%j is never handed to the host',
    async (field) => {
      host.answers.set('fetch_public_url', page('should not be fetched'));
      const report = await store().importUrl(field);
      expect(report).toEqual(field.trim() === '' ? { status: 'empty' } : { status: 'failed', reason: 'knowledge.fetchError' });
      expect(host.calls).toEqual([]);
      expect(store().documents).toEqual([]);
    },
  );
});
