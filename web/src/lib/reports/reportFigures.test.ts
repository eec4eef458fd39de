// The local report figures over the real SQLite database.
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { openUserDb, type TestDb } from '../../test/dbFixture';
import { loadModelUsage, loadQuarnSavings, providerOf } from './reportFigures';

let testDb: TestDb;

beforeEach(async () => {
  testDb = await openUserDb('alice');
  testDb
    .raw()
    .prepare("INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c1', 't', 'a', 'a', 'alice')")
    .run();
});

afterEach(() => testDb.close());

interface Row {
  role?: string;
  user?: string;
  model?: string | null;
  compressed?: number;
  charge?: number;
  savings?: number;
  ratio?: number;
  saved?: number;
  savedCustomer?: number;
  savedOmbrix?: number;
  recall?: number;
  listprice?: number | null;
  without?: number;
  keywords?: string | null;
}

let seq = 0;
function message(row: Row): void {
  seq += 1;
  testDb
    .raw()
    .prepare(
      `INSERT INTO messages (id, conv_id, role, content, ts, user_id, model_used, compressed_tokens,
         customer_charge, customer_savings, compression_ratio, tokens_saved, tokens_saved_customer,
         tokens_saved_ombrix, recall_count, listprice_usd, cost_without_tarvo, recall_keywords)
       VALUES (?, 'c1', ?, 'x', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    )
    .run(
      `m${seq}`,
      row.role ?? 'assistant',
      `2025-03-01T10:00:${String(seq % 60).padStart(2, '0')}.000Z`,
      row.user ?? 'alice',
      row.model ?? null,
      row.compressed ?? 0,
      row.charge ?? 0,
      row.savings ?? 0,
      row.ratio ?? 0,
      row.saved ?? 0,
      row.savedCustomer ?? 0,
      row.savedOmbrix ?? 0,
      row.recall ?? 0,
      row.listprice === undefined ? 0 : row.listprice,
      row.without ?? 0,
      row.keywords ?? null,
    );
}

function model(id: string, provider: string): void {
  testDb
    .raw()
    .prepare(
      `INSERT INTO models (id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, updated_at)
       VALUES (?, ?, ?, ?, 0, 0, '2025-01-01')`,
    )
    .run(id, id, provider, provider);
}

describe('the provider of a model', () => {
  const rows = [
    { id: 'gpt-4o', provider: 'openai' },
    { id: 'gpt-4o-mini', provider: 'openai-mini' },
    { id: 'claude', provider: 'anthropic' },
  ];
  test.each([
    ['gpt-4o', 'openai'],
    ['gpt-4o-mini-2025', 'openai-mini'],
    ['gpt-4o-2024', 'openai'],
    ['claude-3-haiku', 'anthropic'],
    ['mistral-small', '—'],
  ])('%s → %s', (id, provider) => {
    expect(providerOf(id, rows)).toBe(provider);
  });
});

test('the model rows: the user’s answers per model, by count, with sums and shares', async () => {
  model('gpt-4o', 'openai');
  model('gpt-4o-mini', 'openai-mini');
  for (let i = 0; i < 3; i += 1) message({ model: 'gpt-4o-mini-2025', compressed: 100, charge: 0.25, savings: 0.125 });
  message({ model: 'mistral-small', compressed: 7 });
  message({ model: '' });
  message({ model: null });
  message({ role: 'user', model: 'gpt-4o-mini-2025' });
  message({ user: 'bob', model: 'gpt-4o-mini-2025' });
  expect(await loadModelUsage()).toEqual([
    { model: 'gpt-4o-mini-2025', provider: 'openai-mini', requestCount: 3, tokensUsed: 300, spentUsd: 0.75, savingsUsd: 0.375, sharePct: 75 },
    { model: 'mistral-small', provider: '—', requestCount: 1, tokensUsed: 7, spentUsd: 0, savingsUsd: 0, sharePct: 25 },
  ]);
});

test('the engine savings: ratios normalised, sums, recall turns, the baseline and the keywords', async () => {
  message({ ratio: 85, saved: 100, savedCustomer: 60, savedOmbrix: 40, recall: 3, listprice: 0.5, charge: 0.25, keywords: '["fjord","glacier"]' });
  message({ ratio: 0.996, saved: 50, recall: 0, listprice: null, without: 0.75, keywords: 'fjord, bergen' });
  message({ ratio: 0, saved: 10, recall: 1, keywords: '["fjord"]' });
  message({ role: 'user', keywords: '[" glacier "]' });
  message({ user: 'bob', ratio: 0.1, saved: 999, keywords: '["elsewhere"]' });
  const data = await loadQuarnSavings();
  expect(data).toMatchObject({
    compressionBest: 0.996,
    tokensSavedTotal: 160,
    tokensSavedYou: 60,
    tokensSavedOmbrix: 40,
    recallTotal: 4,
    recallTurns: 2,
    roiBaselineUsd: 1.25,
    roiWithTarvoUsd: 0.25,
  });
  expect(data.compressionAvg).toBeCloseTo((0.85 + 0.996) / 2, 12);
  expect(data.topKeywords).toEqual([
    { keyword: 'fjord', count: 3 },
    { keyword: 'glacier', count: 2 },
    { keyword: 'bergen', count: 1 },
  ]);
});

test('without a signed-in user: no rows and zero figures', async () => {
  message({ model: 'gpt-4o', saved: 5 });
  testDb.raw().prepare("DELETE FROM settings WHERE key = 'USER_ID'").run();
  expect(await loadModelUsage()).toEqual([]);
  expect(await loadQuarnSavings()).toMatchObject({ tokensSavedTotal: 0, topKeywords: [] });
});
