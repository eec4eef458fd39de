// The logs pages over the real database, with the host's save dialog and file writer scripted.
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { failOnce, openUserDb, type TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { AuditLogView } from './AuditLogView';
import { LogsHub } from './LogsHub';
import { RecallLogView } from './RecallLogView';
import { RequestLogView } from './RequestLogView';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

let testDb: TestDb;

beforeEach(async () => {
  testDb = await openUserDb('alice');
  host.reset();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, currency: 'usd' });
});

afterEach(() => {
  cleanup();
  testDb.close();
});

const today = () => new Date().toISOString().slice(0, 10);
const audit = () => testDb.raw().prepare("SELECT category, action, details FROM audit_log WHERE category = 'export'").all();
const call = (command: string) => host.calls.find((c) => c.command === command);

function sql(statement: string, ...values: unknown[]): void {
  testDb.raw().prepare(statement).run(...values);
}

function conversation(id: string, title: string): void {
  sql("INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES (?, ?, 'x', 'x', 'alice')", id, title);
}

function answer(fields: {
  id: string;
  ts: string;
  conv?: string;
  content?: string;
  model?: string | null;
  original?: number | null;
  compressed?: number | null;
  recall?: number | null;
  keywords?: string | null;
  charge?: number | null;
}): void {
  sql(
    `INSERT INTO messages (id, conv_id, role, content, ts, model_used, original_tokens, compressed_tokens,
       recall_count, recall_keywords, customer_charge, user_id)
     VALUES (?, ?, 'assistant', ?, ?, ?, ?, ?, ?, ?, ?, 'alice')`,
    fields.id,
    fields.conv ?? 'c1',
    fields.content ?? `answer ${fields.id}`,
    fields.ts,
    fields.model ?? null,
    fields.original ?? null,
    fields.compressed ?? null,
    fields.recall ?? null,
    fields.keywords ?? null,
    fields.charge ?? null,
  );
}

function event(id: string, category: string, action: string, details: string | null, ts: string): void {
  sql('INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES (?, ?, ?, ?, ?, ?)', id, 'alice', category, action, details, ts);
}

const bodyRows = (testId: string) => within(screen.getByTestId(testId)).getAllByRole('row').slice(1);
const cells = (row: HTMLElement) => within(row).getAllByRole('cell').map((c) => c.textContent);

function open(page: React.ReactNode) {
  render(<MemoryRouter>{page}</MemoryRouter>);
}

describe('the hub', () => {
  test('each card leads to its log', async () => {
    render(
      <MemoryRouter initialEntries={['/logs']}>
        <Routes>
          <Route path="/logs" element={<LogsHub />} />
          <Route path="/logs/requests" element={<p>requests page</p>} />
          <Route path="/logs/audit" element={<p>audit page</p>} />
          <Route path="/logs/recall" element={<p>recall page</p>} />
        </Routes>
      </MemoryRouter>,
    );
    expect(screen.getByRole('heading', { name: 'Logs' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: /^Recall details/ }));
    expect(screen.getByText('recall page')).toBeTruthy();
  });
});

describe('the request log', () => {
  test('lists the answers newest first with their figures, and exports them', async () => {
    conversation('c1', 'One');
    answer({ id: 'old', ts: '2025-03-01T10:00:00.000Z', model: 'gpt-4o-mini', original: 1000, compressed: 1200, recall: 0, charge: 0.0012 });
    answer({ id: 'new', ts: '2025-03-02T11:30:00.000Z', model: 'claude "fast"', original: 25_000, compressed: 4000, recall: 3, charge: 1.5 });
    answer({ id: 'bare', ts: '2025-02-01T08:00:00.000Z' });
    host.answers.set('plugin:dialog|save', () => '/home/kari/requests.csv');
    host.answers.set('write_text_file', () => null);
    open(<RequestLogView />);

    await screen.findByRole('table');
    const rows = bodyRows('request-log');
    expect(rows.map(cells)).toEqual([
      [expect.stringMatching(/^03\/02\/2025, \d\d:\d\d/), 'claude "fast"', '4,000 / 21,000', '3', '1.5000 USD'],
      [expect.stringMatching(/^03\/01\/2025/), 'gpt-4o-mini', '1,200 / 0', '—', '0.001200 USD'],
      [expect.stringMatching(/^02\/01\/2025/), '—', '0 / 0', '—', '0.000000 USD'],
    ]);

    await userEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await vi.waitFor(() => expect(audit()).toEqual([{ category: 'export', action: 'export.csv.requests', details: 'rows=3' }]));
    expect(call('plugin:dialog|save')?.args).toEqual({
      options: { defaultPath: `forespørsels-logg-${today()}.csv`, filters: [{ name: 'CSV', extensions: ['csv'] }] },
    });
    expect(call('write_text_file')?.args).toEqual({
      path: '/home/kari/requests.csv',
      contents: [
        'timestamp,model,tokens_in,tokens_out,recall,cost_usd',
        '"2025-03-02T11:30:00.000Z","claude ""fast""",4000,21000,3,1.500000',
        '"2025-03-01T10:00:00.000Z","gpt-4o-mini",1200,0,0,0.001200',
        '"2025-02-01T08:00:00.000Z","—",0,0,0,0.000000',
      ].join('\n'),
    });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  test('in Norwegian the times and counts follow the language', async () => {
    useSettingsStore.setState({ language: 'nb', currency: 'usd' });
    conversation('c1', 'One');
    answer({ id: 'a', ts: '2025-03-02T11:30:00.000Z', model: 'm', original: 25_000, compressed: 4000 });
    open(<RequestLogView />);
    await screen.findByRole('table');
    const [when, , tokens] = cells(bodyRows('request-log')[0]!);
    expect(when).toMatch(/^02\.03\.2025,? \d\d[:.]\d\d$/);
    expect(tokens).toBe('4\u00a0000 / 21\u00a0000');
  });

  test.each([
    { name: 'a cancelled dialog ends quietly', path: null, write: () => null, shown: null },
    {
      name: 'a refused write shows the host’s text and records nothing',
      path: '/etc/requests.csv',
      write: () => {
        throw 'Refusing to write protected location: /etc/requests.csv';
      },
      shown: 'Refusing to write protected location: /etc/requests.csv',
    },
  ])('$name', async ({ path, write, shown }) => {
    conversation('c1', 'One');
    answer({ id: 'a', ts: '2025-03-02T11:30:00.000Z' });
    host.answers.set('plugin:dialog|save', () => path);
    host.answers.set('write_text_file', write);
    open(<RequestLogView />);
    await screen.findByRole('table');
    await userEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Export CSV' })).toHaveProperty('disabled', false));
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(shown);
    expect(host.calls.filter((c) => c.command === 'write_text_file')).toHaveLength(path === null ? 0 : 1);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(audit()).toEqual([]);
  });

  test('a failed read shows its text and the empty list, with nothing to export', async () => {
    testDb.start({}, (db) => failOnce(db, 'FROM messages', 'error returned from database: (code: 5) database is locked'));
    open(<RequestLogView />);
    expect((await screen.findByRole('alert')).textContent).toBe('error returned from database: (code: 5) database is locked');
    expect(screen.getByText('No requests yet')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Export CSV' })).toHaveProperty('disabled', true);
  });
});

describe('the audit log', () => {
  test('shows each category’s label and colour, an unknown one as stored, and exports the events', async () => {
    event('e1', 'auth', 'auth.login.success', null, '2025-03-01T10:00:05.000Z');
    event('e2', 'export', 'export.pdf.klima', 'period=month', '2025-03-01T10:00:04.000Z');
    event('e3', 'settings', 'settings.changed', 'theme', '2025-03-01T10:00:03.000Z');
    event('e4', 'data', 'data.wipe', null, '2025-03-01T10:00:02.000Z');
    event('e5', 'security', 'security.alert', '=HYPERLINK("https://evil.example")', '2025-03-01T10:00:01.000Z');
    event('e6', 'plugin', 'plugin.loaded', 'https://example.com/x', '2025-03-01T10:00:00.000Z');
    host.answers.set('plugin:dialog|save', () => '/home/kari/audit.csv');
    host.answers.set('write_text_file', () => null);
    open(<AuditLogView />);

    await screen.findByRole('table');
    const rows = bodyRows('audit-log');
    expect(rows.map((row) => cells(row).slice(1))).toEqual([
      ['Authentication', 'auth.login.success', '—'],
      ['Export', 'export.pdf.klima', 'period=month'],
      ['Settings', 'settings.changed', 'theme'],
      ['Data', 'data.wipe', '—'],
      ['Security', 'security.alert', '=HYPERLINK("https://evil.example")'],
      ['plugin', 'plugin.loaded', 'https://example.com/x'],
    ]);
    expect(cells(rows[0]!)[0]).toMatch(/^03\/01\/2025, \d\d:\d\d:05/);
    const colour = (row: HTMLElement) => within(row).getAllByRole('cell')[1]!.className.match(/text-tarvo-[a-z-]+/g) ?? [];
    expect(rows.map(colour)).toEqual([
      ['text-tarvo-accent'],
      ['text-tarvo-success'],
      ['text-tarvo-warning'],
      ['text-tarvo-light-text', 'text-tarvo-dark-text'],
      ['text-tarvo-danger'],
      [],
    ]);
    // Stored texts are text: an address in them is no link.
    expect(screen.queryAllByRole('link')).toEqual([]);

    await userEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await vi.waitFor(() => expect(audit()).toContainEqual({ category: 'export', action: 'export.csv.audit', details: 'rows=6' }));
    expect(call('plugin:dialog|save')?.args).toMatchObject({ options: { defaultPath: `audit-log-${today()}.csv` } });
    const written = (call('write_text_file')?.args.contents as string).split('\n');
    expect(written[0]).toBe('timestamp,category,action,details');
    expect(written[1]).toBe('"2025-03-01T10:00:05.000Z","auth","auth.login.success",""');
    expect(written[5]).toBe('"2025-03-01T10:00:01.000Z","security","security.alert","\'=HYPERLINK(""https://evil.example"")"');
    // The export's own event shows on the next visit, not on the page that is open.
    expect(bodyRows('audit-log')).toHaveLength(6);
  });

  test('lists at most 2000 events, the newest first', async () => {
    const insert = testDb.raw().prepare("INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES (?, 'alice', 'auth', 'auth.logout', NULL, ?)");
    testDb.raw().transaction(() => {
      for (let i = 0; i < 2001; ++i) insert.run(`e${i}`, new Date(Date.UTC(2025, 0, 1, 0, 0, i)).toISOString());
    })();
    open(<AuditLogView />);
    await screen.findByRole('table');
    const rows = bodyRows('audit-log');
    expect(rows).toHaveLength(2000);
    expect(cells(rows[0]!)[0]).toMatch(/:20( [AP]M)?$/); // 2000 s after midnight: 00:33:20 UTC
  });
});

describe('the recall log', () => {
  test('shows the conversation, the start of the answer, the count and one tag per keyword, and exports them', async () => {
    conversation('c1', 'Fjords \u202eevil');
    answer({ id: 'r1', ts: '2025-03-02T10:00:00.000Z', content: '## Fjords\n\nThe **Geirangerfjord** is deep', recall: 2, keywords: '["fjord","Geiranger"]' });
    answer({ id: 'r2', ts: '2025-03-01T10:00:00.000Z', content: '***', recall: 1, keywords: null });
    answer({ id: 'none', ts: '2025-03-03T10:00:00.000Z', recall: 0 });
    testDb.raw().pragma('foreign_keys = OFF');
    answer({ id: 'orphan', conv: 'gone', ts: '2025-02-01T10:00:00.000Z', content: 'Seen at https://example.com', recall: 4, keywords: 'a, b' });
    host.answers.set('plugin:dialog|save', () => '/home/kari/recall.csv');
    host.answers.set('write_text_file', () => null);
    open(<RecallLogView />);

    await screen.findByRole('table');
    const rows = bodyRows('recall-log');
    expect(rows.map((row) => cells(row).slice(1))).toEqual([
      ['Fjords \u202eevilFjords The Geirangerfjord is deep', '2', 'fjordGeiranger'],
      ['Fjords \u202eevil—', '1', '—'],
      ['—Seen at https://example.com', '4', 'ab'],
    ]);
    // The title is isolated, so its override cannot reorder what follows it.
    expect(within(rows[0]!).getByText('Fjords \u202eevil').tagName).toBe('BDI');
    expect(within(rows[0]!).getAllByText(/^(fjord|Geiranger)$/)).toHaveLength(2);
    expect(screen.queryAllByRole('link')).toEqual([]);

    await userEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await vi.waitFor(() => expect(audit()).toEqual([{ category: 'export', action: 'export.csv.recall', details: 'rows=3' }]));
    expect(call('plugin:dialog|save')?.args).toMatchObject({ options: { defaultPath: `recall-detaljer-${today()}.csv` } });
    expect(call('write_text_file')?.args.contents).toBe(
      [
        'timestamp,conversation,recall_count,keywords',
        '"2025-03-02T10:00:00.000Z","Fjords \u202eevil",2,"fjord; Geiranger"',
        '"2025-03-01T10:00:00.000Z","Fjords \u202eevil",1,""',
        '"2025-02-01T10:00:00.000Z","—",4,"a; b"',
      ].join('\n'),
    );
  });

  test('without answers that recalled anything: the empty text and no export', async () => {
    conversation('c1', 'One');
    answer({ id: 'a', ts: '2025-03-02T10:00:00.000Z', recall: 0 });
    open(<RecallLogView />);
    expect(await screen.findByText('No recalled memories yet')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Export CSV' })).toHaveProperty('disabled', true);
  });
});
