import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { createTestDb, type TestDb } from '../../test/dbFixture';
import { getDb } from '../persistence/db';
import {
  getHelpArticles,
  getHelpCategories,
  getHelpFaqs,
  searchHelpArticles,
  searchHelpFaqs,
  type HelpLanguage,
} from './helpService';
import { seededArticles, seededFaqs } from './content/seedRows';

let testDb: TestDb;

beforeEach(async () => {
  testDb = createTestDb();
  await testDb.open();
});

afterEach(() => {
  testDb.close();
});

function count(table: string, lang: HelpLanguage): number {
  const row = testDb.raw().prepare(`SELECT COUNT(*) AS n FROM ${table} WHERE lang = ?`).get(lang) as { n: number };
  return row.n;
}

// A new start of the window on the same file: the schema step and the seeding run again.
async function restart(): Promise<void> {
  testDb.start();
  await getDb();
}

describe('seeding', () => {
  test('the first start fills both languages; a later start changes nothing', async () => {
    expect([count('help_articles', 'en'), count('help_articles', 'nb')]).toEqual([24, 24]);
    expect([count('help_faq', 'en'), count('help_faq', 'nb')]).toEqual([10, 10]);
    testDb.raw().prepare("UPDATE help_articles SET title = 'Edited' WHERE id = 'help-en-chat-200'").run();
    testDb.raw().prepare("DELETE FROM help_faq WHERE id = 'faq-nb-50'").run();

    await restart();
    const articles = await getHelpArticles('en');
    expect(articles.find((a) => a.id === 'help-en-chat-200')?.title).toBe('Edited');
    expect(articles).toHaveLength(24);
    // Both languages have articles, so the question table is not looked at.
    expect(count('help_faq', 'nb')).toBe(9);
  });

  test('a database with English articles only gets every Norwegian row and keeps the English ones', async () => {
    testDb.raw().prepare("DELETE FROM help_articles WHERE lang = 'nb'").run();
    testDb.raw().prepare("DELETE FROM help_faq WHERE lang = 'nb'").run();
    testDb.raw().prepare("UPDATE help_articles SET body = 'Kept as it was' WHERE id = 'help-en-lab-600'").run();

    await restart();
    expect([count('help_articles', 'nb'), count('help_faq', 'nb')]).toEqual([24, 10]);
    const lab = (await getHelpArticles('en')).find((a) => a.id === 'help-en-lab-600');
    expect(lab?.body).toBe('Kept as it was');
    expect(count('help_articles', 'en')).toBe(24);
  });

  test('articles in both languages but no questions: no questions are added', async () => {
    testDb.raw().prepare('DELETE FROM help_faq').run();
    await restart();
    expect(await getHelpFaqs('en')).toEqual([]);
  });

  test('rows are ordered by sort order and carry the identity of their slot', async () => {
    const articles = await getHelpArticles('nb');
    expect(articles[0]).toMatchObject({ id: 'help-nb-getting-started-100', category: 'getting-started', icon: 'info' });
    expect(articles.map((a) => a.sort_order)).toEqual([...articles.map((a) => a.sort_order)].sort((a, b) => a - b));
    expect((await getHelpFaqs('en')).map((f) => f.id)).toEqual(
      [10, 20, 30, 40, 50, 60, 70, 80, 90, 100].map((n) => `faq-en-${n}`),
    );
    expect(await getHelpCategories('en')).toEqual([
      'getting-started', 'chat', 'models', 'savings', 'knowledge-base', 'lab', 'analytics', 'settings',
      'profile', 'quickchat', 'troubleshooting',
    ]);
  });
});

// What a substring match that ignores the case of ASCII letters only finds among the seeded rows.
const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
function expectedIds(language: HelpLanguage, query: string): { articles: string[]; faqs: string[] } {
  const has = (...texts: string[]) => texts.some((t) => asciiLower(t).includes(asciiLower(query)));
  return {
    articles: seededArticles(language).filter((a) => has(a.title, a.body)).map((a) => a.id),
    faqs: seededFaqs(language).filter((f) => has(f.question, f.answer)).map((f) => f.id),
  };
}

async function foundIds(language: HelpLanguage, query: string) {
  return {
    articles: (await searchHelpArticles(language, query)).map((a) => a.id),
    faqs: (await searchHelpFaqs(language, query)).map((f) => f.id),
  };
}

describe('search', () => {
  test.each([
    { query: '%', language: 'en' },
    { query: '_', language: 'nb' },
    { query: '%%_', language: 'en' },
  ] as const)('$query is a wildcard: every row of $language matches', async ({ query, language }) => {
    const found = await foundIds(language, query);
    expect(found.articles).toHaveLength(24);
    expect(found.faqs).toHaveLength(10);
  });

  test.each([
    { query: "'", language: 'en' },
    { query: '"', language: 'nb' },
    { query: "app's", language: 'en' },
    { query: "x' OR '1'='1", language: 'en' },
    { query: "'); DROP TABLE help_articles; --", language: 'en' },
    { query: 'QuickChat', language: 'en' },
    { query: 'QUICKCHAT', language: 'en' },
    { query: 'nøkkelring', language: 'nb' },
    // Only ASCII letters are matched in either case.
    { query: 'NØKKELRING', language: 'nb' },
    { query: '  ', language: 'en' },
  ] as const)('$query in $language finds exactly the rows that contain it', async ({ query, language }) => {
    expect(await foundIds(language, query)).toEqual(expectedIds(language, query));
    expect(count('help_articles', 'en')).toBe(24);
  });

  test('a search finds an article in each language', async () => {
    expect((await foundIds('en', 'keyring')).articles).toContain('help-en-settings-800');
    expect((await foundIds('nb', 'nøkkelring')).articles).toContain('help-nb-settings-800');
    expect((await foundIds('nb', 'NØKKELRING')).articles).toEqual([]);
  });

  test('results keep the sort order and stay in their language', async () => {
    const found = await searchHelpArticles('nb', 'QUARN');
    expect(found.length).toBeGreaterThan(1);
    expect(found.every((a) => a.lang === 'nb')).toBe(true);
    expect(found.map((a) => a.sort_order)).toEqual([...found.map((a) => a.sort_order)].sort((a, b) => a - b));
  });
});
