// The request log benchmark page. The database answers as the SQL plug-in would for a user with
// 50,000 messages: the newest 500 of the user's 25,000 answers (the statement's own time at that
// size is bench/database's figure). The figure is the time from the page being rendered until the
// frame that shows its 500 rows, over several opens, and until the rows are in the document (the
// script's part: the reads, React's render and commit). The figures go to window.__BENCH__.
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { loadLanguage } from '../../web/src/i18n/dictionary';
import { getDb, setDatabaseLoader, type DbHandle } from '../../web/src/lib/persistence/db';
import type { RequestLogDbRow } from '../../web/src/lib/persistence/logs';
import { RequestLogView } from '../../web/src/logs/RequestLogView';
import { useSettingsStore } from '../../web/src/stores/settingsStore';
import { painted, round, stats } from './measure';
import './styles.css';

const MESSAGES = 50_000;
const OPENS = 10;

const answers: RequestLogDbRow[] = [];
for (let i = 1; i < MESSAGES; i += 2) {
  answers.push({
    id: `m${i}`,
    ts: new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString(),
    model_used: i % 3 === 0 ? 'claude-3-5-sonnet' : 'gpt-4o-mini',
    original_tokens: 1000 + (i % 700),
    compressed_tokens: 400 + (i % 300),
    recall_count: i % 50 === 1 ? 1 + (i % 4) : 0,
    customer_charge: (i % 13) / 1000,
  });
}

const handle: DbHandle = {
  async execute() {
    return { rowsAffected: 0, lastInsertId: 0 };
  },
  async select<T>(query: string, values: unknown[] = []): Promise<T> {
    if (query.includes("key = 'USER_ID'")) return [{ value: 'alice' }] as T;
    if (query.includes('FROM messages') && query.includes('LIMIT')) {
      // As the index answers it: newest first, cut at the limit; a copy, as the channel hands over.
      const limit = Number(values[1]);
      return JSON.parse(JSON.stringify(answers.slice(-limit).reverse())) as T;
    }
    return [] as T;
  },
};

async function run() {
  const theme = new URLSearchParams(location.search).get('theme') ?? 'dark';
  if (theme === 'dark') document.documentElement.classList.add('dark');
  useSettingsStore.setState({ currency: 'usd', language: 'en' });
  await loadLanguage('en');
  setDatabaseLoader(async () => handle);
  await getDb();
  const host = document.getElementById('root')!;
  const opens: number[] = [];
  const commits: number[] = [];
  let rows = 0;
  for (let i = 0; i < OPENS; ++i) {
    const root = createRoot(host);
    await painted();
    let committed = 0;
    const watch = new MutationObserver(() => {
      if (committed === 0 && host.querySelectorAll('tbody tr').length === 500) committed = performance.now();
    });
    watch.observe(host, { childList: true, subtree: true });
    const start = performance.now();
    root.render(
      <MemoryRouter>
        <div className="h-screen bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
          <RequestLogView />
        </div>
      </MemoryRouter>,
    );
    let shown = start;
    for (let f = 0; f < 600; ++f) {
      shown = await painted();
      rows = host.querySelectorAll('tbody tr').length;
      if (rows === 500) break;
    }
    watch.disconnect();
    opens.push(round(shown - start));
    commits.push(round(committed - start));
    if (i < OPENS - 1) root.unmount();
  }
  (window as unknown as { __BENCH__: unknown }).__BENCH__ = { rows, opens, open: stats(opens), commits, commit: stats(commits) };
}

run().catch((error: unknown) => {
  (window as unknown as { __BENCH__: unknown }).__BENCH__ = { error: String(error) };
});
