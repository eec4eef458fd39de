// The knowledge page over the real database and store, with the host's commands scripted.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { DbHandle } from '../lib/persistence/db';
import { consoleLines, silenceConsole } from '../test/console';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { initialKnowledgeState, useKnowledgeStore } from '../stores/knowledgeStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { BOOKMARK_ROW_HEIGHT } from './BookmarksPicker';
import { KnowledgeView } from './KnowledgeView';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

let testDb: TestDb;

interface SeedRow {
  id: string;
  filename: string;
  content: string;
  pinned?: boolean;
  created: string;
}

function seed(rows: SeedRow[]): void {
  const insert = testDb
    .raw()
    .prepare("INSERT INTO knowledge_docs (id, filename, content, pinned, created_at, user_id) VALUES (?, ?, ?, ?, ?, 'alice')");
  for (const r of rows) insert.run(r.id, r.filename, r.content, r.pinned ? 1 : 0, r.created);
}

const storedIds = () =>
  (testDb.raw().prepare('SELECT id, pinned FROM knowledge_docs ORDER BY id').all() as { id: string; pinned: number }[]).map(
    (r) => `${r.id}:${r.pinned}`,
  );

// A deferred answer for a scripted command.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function renderPage() {
  const view = render(<KnowledgeView />);
  await waitFor(() => expect(useKnowledgeStore.getState().isLoading).toBe(false));
  return view;
}

const urlField = () => screen.getByRole('textbox', { name: 'Fetch content from a URL to store as reference' });
const addUrl = () => screen.getByRole('button', { name: /Add URL|Fetching/ });
const bookmarksButton = () => screen.getByRole('button', { name: 'Bookmarks' });
const rows = () => within(screen.getByRole('list', { name: 'Knowledge Base' })).getAllByRole('listitem');

beforeEach(async () => {
  const { warn } = silenceConsole('warn');
  testDb = await openUserDb('alice');
  warn.mockClear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true });
  useKnowledgeStore.setState(initialKnowledgeState());
  host.reset();
});

afterEach(() => {
  cleanup();
  testDb.close();
  vi.restoreAllMocks();
});

describe('main states', () => {
  test('loading, then the empty state without totals', async () => {
    const gate = deferred<void>();
    testDb.start({}, (db): DbHandle => ({
      execute: (q, v) => db.execute(q, v),
      select: async <T,>(q: string, v?: Parameters<DbHandle['select']>[1]) => {
        if (q.includes('FROM knowledge_docs')) await gate.promise;
        return db.select<T>(q, v);
      },
    }));
    render(<KnowledgeView />);
    expect(screen.getByRole('heading', { name: 'Knowledge Base' })).toBeTruthy();
    expect(screen.getByText('Supported: .md, .txt, .json, .csv, .log, .pdf')).toBeTruthy();
    expect(screen.getByText('Loading...')).toBeTruthy();
    await act(async () => gate.resolve());
    expect(await screen.findByText('No documents yet')).toBeTruthy();
    expect(screen.getByText('Upload documents to pin them as shared context in all conversations.')).toBeTruthy();
    expect(screen.queryByText(/tokens total/)).toBeNull();
    expect(screen.queryByText('Loading...')).toBeNull();
  });

  test('the list: totals, one row per document, pinned rows marked; pin and delete reach the database', async () => {
    seed([
      { id: 'a', filename: 'notes.md', content: 'x'.repeat(4001), created: '2025-01-02T10:00:00.000Z' },
      { id: 'b', filename: 'https://example.com/page', content: 'y'.repeat(20), pinned: true, created: '2025-03-04T10:00:00.000Z' },
    ]);
    await renderPage();
    expect(screen.getByText('~5 tokens pinned (1)')).toBeTruthy();
    expect(screen.getByText('~1,006 tokens total (2)')).toBeTruthy();
    const [web, file] = rows();
    expect(web?.dataset.pinned).toBe('true');
    expect(web?.textContent).toContain(`~5 tokens · 20 chars · ${new Date('2025-03-04T10:00:00.000Z').toLocaleDateString()}`);
    expect(file?.textContent).toContain('~1001 tokens · 4001 chars');
    // Only the web document offers the browser; its name says where it leads.
    expect(within(web!).getByRole('button', { name: 'Open in browser' })).toBeTruthy();
    expect(within(web!).getByRole('button', { name: 'https://example.com/page' }).title).toBe('Open in browser');
    expect(within(file!).queryByRole('button', { name: 'Open in browser' })).toBeNull();
    expect(within(file!).getByRole('button', { name: 'notes.md' }).title).toBe('Preview saved content');

    await userEvent.click(within(file!).getByRole('button', { name: 'Pin = active context' }));
    expect(within(rows()[1]!).getByRole('button', { name: 'Unpin — remove from active context' }).getAttribute('aria-pressed')).toBe('true');
    await waitFor(() => expect(storedIds()).toEqual(['a:1', 'b:1']));
    expect(screen.getByText('~1,006 tokens pinned (2)')).toBeTruthy();

    await userEvent.click(within(rows()[0]!).getByRole('button', { name: 'Delete' }));
    expect(rows()).toHaveLength(1);
    await waitFor(() => expect(storedIds()).toEqual(['a:1']));
  });

  test('the preview shows name and content as text only and closes on the darkened area', async () => {
    const hostile = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>';
    seed([{ id: 'a', filename: '<b>report</b>.md', content: hostile, created: '2025-01-02T10:00:00.000Z' }]);
    const { container } = await renderPage();
    await userEvent.click(screen.getByRole('button', { name: 'Preview saved content' }));
    const dialog = screen.getByRole('dialog', { name: '<b>report</b>.md' });
    expect(dialog.querySelector('pre')?.textContent).toBe(hostile);
    expect(within(dialog).getByText(`~${Math.ceil(hostile.length / 4)} tokens · ${hostile.length} chars · saved text the AI sees`)).toBeTruthy();
    expect(container.ownerDocument.querySelector('img, script, b')).toBeNull();
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
    await userEvent.click(screen.getByTestId('knowledge-preview-backdrop'));
    expect(screen.queryByRole('dialog')).toBeNull();
    // The name of a file document opens the preview too.
    await userEvent.click(screen.getByRole('button', { name: '<b>report</b>.md' }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    await userEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('a web document’s name opens it in the browser; a refusal is only logged', async () => {
    seed([{ id: 'b', filename: 'https://example.com/page', content: 'text', created: '2025-03-04T10:00:00.000Z' }]);
    host.answers.set('open_external_url', () => {
      throw 'Failed to open browser: No such file or directory';
    });
    await renderPage();
    await userEvent.click(screen.getByRole('button', { name: 'https://example.com/page' }));
    expect(host.calls).toEqual([{ command: 'open_external_url', args: { url: 'https://example.com/page' } }]);
    await waitFor(() =>
      expect(consoleLines('warn')).toEqual(['Failed to open URL in browser: Failed to open browser: No such file or directory']),
    );
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('importing', () => {
  test('a URL: busy while fetching, then listed, the field cleared and the truncation shown', async () => {
    const answer = deferred<unknown>();
    host.answers.set('fetch_public_url', () => answer.promise);
    await renderPage();
    expect(addUrl().hasAttribute('disabled')).toBe(true);
    await userEvent.type(urlField(), ' https://example.com/long ');
    expect(addUrl().hasAttribute('disabled')).toBe(false);
    await userEvent.click(addUrl());
    expect(addUrl().textContent).toBe('Fetching...');
    for (const control of [urlField(), addUrl(), bookmarksButton()]) expect(control.hasAttribute('disabled')).toBe(true);
    await act(async () =>
      answer.resolve({ status: 200, body: `<p>${'w'.repeat(60_000)}</p>`, headers: { 'content-type': 'text/html' } }),
    );
    expect(await screen.findByRole('button', { name: 'https://example.com/long' })).toBeTruthy();
    expect((urlField() as HTMLInputElement).value).toBe('');
    expect(screen.getByRole('alert').textContent).toBe('Content was truncated to 50,000 characters');
    expect(addUrl().textContent).toBe('Add URL');
  });

  test.each([
    {
      name: 'a host without the command',
      answer: () => {
        throw 'fetch_public_url is not available in this build yet';
      },
      error: 'Failed to fetch URL: fetch_public_url is not available in this build yet',
    },
    {
      name: 'an image',
      answer: () => ({ status: 200, body: 'PNG', headers: { 'content-type': 'image/png' } }),
      error:
        'The URL returned non-text content (image, video, binary). Only HTML or text pages can be used as knowledge.',
    },
  ])('Enter in the field imports; $name shows its error and keeps the field', async ({ answer, error }) => {
    host.answers.set('fetch_public_url', answer);
    await renderPage();
    await userEvent.type(urlField(), 'https://example.com/x{Enter}');
    expect((await screen.findByRole('alert')).textContent).toBe(error);
    expect((urlField() as HTMLInputElement).value).toBe('https://example.com/x');
    expect(screen.getByText('No documents yet')).toBeTruthy();
  });

  test('files: the error area lists the partial success, then one line per failed file', async () => {
    host.answers.set('plugin:dialog|open', () => ['/d/ok.md', '/d/big.txt', '/d/gone.csv']);
    host.answers.set('read_file_content', ({ path }) => {
      if (path === '/d/ok.md') return 'fine';
      if (path === '/d/big.txt') return 'x'.repeat(5_242_881);
      throw 'read_file_content is not available in this build yet';
    });
    await renderPage();
    await userEvent.click(screen.getByRole('button', { name: 'Upload Document' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(
      // Each file name is held between isolates, so a name cannot reorder the reason after it.
      '1 uploaded, 2 failed:\n\u2068big.txt\u2069: File is too large (max 5 MB)\n\u2068gone.csv\u2069: Could not read file',
    );
    expect(screen.getByRole('button', { name: 'ok.md' })).toBeTruthy();

    // A later import without failures clears the area; choosing nothing leaves it as it is.
    host.answers.set('plugin:dialog|open', () => null);
    await userEvent.click(screen.getByRole('button', { name: 'Upload Document' }));
    expect(screen.getByRole('alert')).toBeTruthy();
    host.answers.set('plugin:dialog|open', () => ['/d/ok.md']);
    await userEvent.click(screen.getByRole('button', { name: 'Upload Document' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(screen.getAllByRole('button', { name: 'ok.md' })).toHaveLength(2);
  });
});

describe('bookmarks picker', () => {
  const entries = [
    { title: 'Rust Book', url: 'https://doc.rust-lang.org/book/', folder: 'Bookmarks bar / Bookmarks bar / Dev', browser: 'Chrome' },
    { title: 'News', url: 'https://news.example.com/', folder: 'Other bookmarks / Other', browser: 'Edge' },
  ];

  test('search, pick and close; the list is read once per visit', async () => {
    host.answers.set('read_browser_bookmarks', () => entries);
    await renderPage();
    await userEvent.click(bookmarksButton());
    const search = await screen.findByRole('searchbox', { name: 'Search bookmarks…' });
    expect(document.activeElement).toBe(search);
    const picker = screen.getByRole('region', { name: 'Bookmarks' });
    expect(
      within(picker).getByText((_, element) => element?.textContent === 'Chrome · Bookmarks bar / Bookmarks bar / Dev'),
    ).toBeTruthy();

    for (const [text, shown] of [
      ['RUST', ['Rust Book']],
      ['news.example', ['News']],
      ['other', ['News']],
      ['   ', ['Rust Book', 'News']],
    ] as const) {
      await userEvent.clear(search);
      if (text.trim() !== '') await userEvent.type(search, text);
      else fireEvent.change(search, { target: { value: text } });
      expect(within(picker).queryAllByRole('button', { name: /Rust Book|News/ }).map((b) => b.textContent?.split('https')[0])).toEqual(shown);
    }
    await userEvent.type(search, 'nothing like it');
    expect(within(picker).getByText('No bookmarks match your search.')).toBeTruthy();
    await userEvent.clear(search);

    await userEvent.click(within(picker).getByRole('button', { name: /News/ }));
    expect(screen.queryByRole('region', { name: 'Bookmarks' })).toBeNull();
    expect((urlField() as HTMLInputElement).value).toBe('https://news.example.com/');
    expect(host.calls.map((c) => c.command)).toEqual(['read_browser_bookmarks']);

    // Reopened: the search is empty again and the list is not read again; a press outside closes.
    await userEvent.click(bookmarksButton());
    expect((screen.getByRole('searchbox') as HTMLInputElement).value).toBe('');
    fireEvent.mouseDown(screen.getByRole('heading', { name: 'Knowledge Base' }));
    expect(screen.queryByRole('region', { name: 'Bookmarks' })).toBeNull();
    expect(host.calls.map((c) => c.command)).toEqual(['read_browser_bookmarks']);
  });

  test('20,000 bookmarks: only the rows near the view are on the page, and the search finds any of them', async () => {
    const many = Array.from({ length: 20_000 }, (_, i) => ({
      title: `Note ${i}`,
      url: `https://site${i}.example/`,
      folder: `Trip ${Math.floor(i / 100)}`,
      browser: 'Chrome',
    }));
    host.answers.set('read_browser_bookmarks', () => many);
    await renderPage();
    await userEvent.click(bookmarksButton());
    const search = await screen.findByRole('searchbox', { name: 'Search bookmarks…' });
    const picker = screen.getByRole('region', { name: 'Bookmarks' });
    const list = picker.querySelector('ul')!;
    const titles = () => within(list).queryAllByRole('button').map((b) => b.querySelector('span')?.textContent);
    // What is not rendered keeps its place: the list is as tall as all its rows.
    const listHeight = () =>
      parseFloat(list.style.paddingTop) + parseFloat(list.style.paddingBottom) + titles().length * BOOKMARK_ROW_HEIGHT;
    expect(titles().length).toBeLessThanOrEqual(20);
    expect(titles()[0]).toBe('Note 0');
    expect(listHeight()).toBe(20_000 * BOOKMARK_ROW_HEIGHT);

    const scroller = list.parentElement!;
    scroller.scrollTop = 12_345 * BOOKMARK_ROW_HEIGHT;
    fireEvent.scroll(scroller);
    expect(titles()).toContain('Note 12345');
    expect(titles().length).toBeLessThanOrEqual(20);
    expect(listHeight()).toBe(20_000 * BOOKMARK_ROW_HEIGHT);

    fireEvent.change(search, { target: { value: 'NOTE 1999' } });
    expect(listHeight()).toBe(11 * BOOKMARK_ROW_HEIGHT);
    scroller.scrollTop = 4 * BOOKMARK_ROW_HEIGHT;
    fireEvent.scroll(scroller);
    expect(titles()).toEqual(['Note 1999', ...Array.from({ length: 10 }, (_, i) => `Note 1999${i}`)]);
    // A new search starts at the top of its matches.
    fireEvent.change(search, { target: { value: 'trip 42' } });
    expect(titles()[0]).toBe('Note 4200');
    expect(listHeight()).toBe(100 * BOOKMARK_ROW_HEIGHT);
    await userEvent.click(within(list).getByRole('button', { name: /Note 4203/ }));
    expect((urlField() as HTMLInputElement).value).toBe('https://site4203.example/');
  });

  test('an empty answer says so; a rejection shows its text and the next opening tries again', async () => {
    const answers: (() => unknown)[] = [
      () => {
        throw 'LOCALAPPDATA env var not set';
      },
      () => [],
    ];
    host.answers.set('read_browser_bookmarks', () => answers.shift()?.());
    await renderPage();
    await userEvent.click(bookmarksButton());
    expect(await screen.findByText('LOCALAPPDATA env var not set')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    await userEvent.click(bookmarksButton());
    expect(await screen.findByText('No browser bookmarks found.')).toBeTruthy();
    expect(host.calls).toHaveLength(2);
  });
});
