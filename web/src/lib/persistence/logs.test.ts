import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { openUserDb, type TestDb } from '../../test/dbFixture';
import {
  loadRecallLog,
  loadRequestLog,
  recallLogRow,
  recallSnippet,
  requestLogRow,
  type RecallLogDbRow,
  type RequestLogDbRow,
} from './logs';

describe('the start of an answer', () => {
  const long = 'a'.repeat(79);
  test.each([
    ['plain text', 'plain text'],
    ['## Heading\n\n**bold** and `code`', 'Heading bold and code'],
    ['> quoted\n- item one\n- item two', 'quoted item one item two'],
    ['snake_case_name', 'snake case name'],
    ['a -- b --- c', 'a b c'],
    ['**__--##``>>', ''],
    ['  \n\t  ', ''],
    ['tabs\tand\r\nbreaks', 'tabs and breaks'],
    // 80 characters stay whole; the 81st cuts.
    [`${long}b`, `${long}b`],
    [`${long}bc`, `${long}b…`],
    // Runs collapse before the length is counted.
    [`${'x '.repeat(30)}${'-'.repeat(50)}${'y'.repeat(30)}`, `${'x '.repeat(30)}${'y'.repeat(20)}…`],
    // A character outside the basic plane is never cut in half.
    [`${'e'.repeat(79)}😀😀`, `${'e'.repeat(79)}😀…`],
    ['Ærlig talt — «sitat»', 'Ærlig talt — «sitat»'],
  ])('%j → %j', (content, snippet) => {
    expect(recallSnippet(content)).toBe(snippet);
  });
});

describe('a request row', () => {
  const base: RequestLogDbRow = {
    id: 'm1',
    ts: '2025-03-01T10:00:01.000Z',
    model_used: 'gpt-4o-mini',
    original_tokens: 1000,
    compressed_tokens: 400,
    recall_count: 2,
    customer_charge: 0.0012,
  };
  test.each<[string, Partial<RequestLogDbRow>, Partial<ReturnType<typeof requestLogRow>>]>([
    ['figures as stored', {}, { model: 'gpt-4o-mini', tokensIn: 400, tokensOut: 600, recall: 2, cost: 0.0012 }],
    ['more compressed than original: nothing kept out', { original_tokens: 1000, compressed_tokens: 1200 }, { tokensIn: 1200, tokensOut: 0 }],
    ['nulls count as 0', { original_tokens: null, compressed_tokens: null, recall_count: null, customer_charge: null }, { tokensIn: 0, tokensOut: 0, recall: 0, cost: 0 }],
    ['original without compressed', { original_tokens: 700, compressed_tokens: null }, { tokensIn: 0, tokensOut: 700 }],
    ['no model', { model_used: null }, { model: '—' }],
    ['an empty model', { model_used: '' }, { model: '—' }],
    ['a negative charge stays as stored', { customer_charge: -0.5 }, { cost: -0.5 }],
  ])('%s', (_, stored, shown) => {
    expect(requestLogRow({ ...base, ...stored })).toMatchObject({ id: 'm1', ts: base.ts, ...shown });
  });
});

describe('a recall row', () => {
  const base: RecallLogDbRow = {
    id: 'm1',
    ts: '2025-03-01T10:00:01.000Z',
    content: '**Paris** is the capital',
    recall_count: 3,
    recall_keywords: '["capital","France"]',
    title: 'Geography',
  };
  test.each<[string, Partial<RecallLogDbRow>, Partial<ReturnType<typeof recallLogRow>>]>([
    ['as stored', {}, { conversationTitle: 'Geography', snippet: 'Paris is the capital', recallCount: 3, keywords: ['capital', 'France'] }],
    ['a JSON array is read as its entries, never as fragments of its text', { recall_keywords: '["a, b", "c"]' }, { keywords: ['a, b', 'c'] }],
    ['entries are trimmed and empty ones dropped', { recall_keywords: '[" fjord ", "", "  "]' }, { keywords: ['fjord'] }],
    ['older rows: comma-separated', { recall_keywords: 'alpha, beta,, gamma' }, { keywords: ['alpha', 'beta', 'gamma'] }],
    ['not valid JSON: one keyword', { recall_keywords: '[broken' }, { keywords: ['[broken'] }],
    ['an empty JSON array', { recall_keywords: '[]' }, { keywords: [] }],
    ['nothing stored', { recall_keywords: null }, { keywords: [] }],
    ['the conversation is gone', { title: null }, { conversationTitle: '—' }],
    ['an untitled conversation', { title: '  ' }, { conversationTitle: '—' }],
    ['an answer of markdown marks only', { content: '***\n---\n>' }, { snippet: '' }],
    ['no count', { recall_count: null }, { recallCount: 0 }],
  ])('%s', (_, stored, shown) => {
    expect(recallLogRow({ ...base, ...stored })).toMatchObject(shown);
  });
});

describe('reading the logs', () => {
  let testDb: TestDb;

  beforeEach(async () => {
    testDb = await openUserDb('alice');
  });

  afterEach(() => testDb.close());

  const at = (i: number) => new Date(Date.UTC(2025, 0, 1, 0, 0, i)).toISOString();

  function insertMessages(
    rows: { id: string; conv: string; role: string; ts: string; recall?: number | null; user?: string; keywords?: string | null }[],
  ): void {
    const insert = testDb
      .raw()
      .prepare(
        `INSERT INTO messages (id, conv_id, role, content, ts, recall_count, recall_keywords, model_used,
           original_tokens, compressed_tokens, customer_charge, user_id)
         VALUES (?, ?, ?, ?, ?, ?, ?, 'gpt-4o-mini', 100, 60, 0.001, ?)`,
      );
    testDb.raw().transaction(() => {
      for (const r of rows) {
        insert.run(r.id, r.conv, r.role, `answer ${r.id}`, r.ts, r.recall ?? 0, r.keywords ?? null, r.user ?? 'alice');
      }
    })();
  }

  function insertConversation(id: string, title: string, user = 'alice'): void {
    testDb
      .raw()
      .prepare("INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES (?, ?, 'x', 'x', ?)")
      .run(id, title, user);
  }

  test('the request log: the user’s answers, newest first, at most 500', async () => {
    insertConversation('c1', 'One');
    insertMessages([
      ...Array.from({ length: 501 }, (_, i) => ({ id: `a${i}`, conv: 'c1', role: 'assistant', ts: at(i) })),
      { id: 'u1', conv: 'c1', role: 'user', ts: at(900) },
      { id: 'bob', conv: 'c1', role: 'assistant', ts: at(901), user: 'bob' },
    ]);
    const rows = await loadRequestLog();
    expect(rows).toHaveLength(500);
    expect(rows[0]).toEqual({ id: 'a500', ts: at(500), model: 'gpt-4o-mini', tokensIn: 60, tokensOut: 40, recall: 0, cost: 0.001 });
    expect(rows.at(-1)?.id).toBe('a1');
  });

  test('the recall log: answers with recall, newest first, at most 1000, titled where the conversation exists', async () => {
    insertConversation('c1', 'Fjords');
    insertConversation('theirs', 'Not yours', 'bob');
    insertMessages([
      ...Array.from({ length: 1001 }, (_, i) => ({ id: `r${i}`, conv: 'c1', role: 'assistant', ts: at(i), recall: 1 })),
      { id: 'none', conv: 'c1', role: 'assistant', ts: at(2000), recall: 0 },
      { id: 'null', conv: 'c1', role: 'assistant', ts: at(2001), recall: null },
      { id: 'user', conv: 'c1', role: 'user', ts: at(2002), recall: 4 },
      { id: 'bob', conv: 'c1', role: 'assistant', ts: at(2003), recall: 4, user: 'bob' },
    ]);
    // An answer whose conversation was deleted (written while the database did not check), and
    // one whose conversation id is another user's.
    testDb.raw().pragma('foreign_keys = OFF');
    insertMessages([
      { id: 'orphan', conv: 'deleted', role: 'assistant', ts: at(3000), recall: 2, keywords: '["x","y"]' },
      { id: 'crossed', conv: 'theirs', role: 'assistant', ts: at(2999), recall: 1 },
    ]);
    const rows = await loadRecallLog();
    expect(rows).toHaveLength(1000);
    expect(rows.slice(0, 3)).toEqual([
      { id: 'orphan', ts: at(3000), conversationTitle: '—', snippet: 'answer orphan', recallCount: 2, keywords: ['x', 'y'] },
      { id: 'crossed', ts: at(2999), conversationTitle: '—', snippet: 'answer crossed', recallCount: 1, keywords: [] },
      { id: 'r1000', ts: at(1000), conversationTitle: 'Fjords', snippet: 'answer r1000', recallCount: 1, keywords: [] },
    ]);
    expect(rows.at(-1)?.id).toBe('r3');
  });

  test('without a signed-in user both logs are empty', async () => {
    insertConversation('c1', 'One');
    insertMessages([{ id: 'a', conv: 'c1', role: 'assistant', ts: at(1), recall: 3 }]);
    testDb.setUser('');
    expect(await loadRequestLog()).toEqual([]);
    expect(await loadRecallLog()).toEqual([]);
  });
});
