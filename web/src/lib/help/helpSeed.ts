// Seeds the help centre's articles and questions once per installation, in both languages, as the
// last steps of opening the database (which hands in the handle it is opening). The seeded texts
// are a module of their own, loaded only when a language still has no articles, so they never
// weigh on a normal start.
import type { DbHandle } from '../persistence/db';
import type { HelpLanguage } from './helpService';

// One multi-row insert that keeps every row whose id is already there.
async function insertMissing(
  db: DbHandle,
  table: string,
  columns: readonly string[],
  rows: readonly (readonly (string | number)[])[],
): Promise<void> {
  if (rows.length === 0) return;
  let n = 0;
  const tuples = rows.map((row) => `(${row.map(() => `$${++n}`).join(', ')})`);
  await db.execute(
    `INSERT OR IGNORE INTO ${table} (${columns.join(', ')}) VALUES ${tuples.join(', ')}`,
    rows.flat(),
  );
}

// When both languages already have articles nothing more is read;
// otherwise every seeded article (English first) and then every seeded question is inserted,
// skipping ids that exist, so texts already stored stay as they are and two windows seeding at
// once leave one row per id.
export async function seedHelpContent(db: DbHandle): Promise<void> {
  const counts = await db.select<{ lang: string; n: number }[]>(
    "SELECT lang, COUNT(*) AS n FROM help_articles WHERE lang IN ('en', 'nb') GROUP BY lang",
  );
  const has = (language: HelpLanguage) => counts.some((row) => row.lang === language && row.n > 0);
  if (has('en') && has('nb')) return;

  const { seededArticles, seededFaqs } = await import('./content/seedRows');
  for (const language of ['en', 'nb'] as const) {
    await insertMissing(
      db,
      'help_articles',
      ['id', 'category', 'lang', 'sort_order', 'title', 'body', 'icon'],
      seededArticles(language).map((a) => [a.id, a.category, a.lang, a.sort_order, a.title, a.body, a.icon]),
    );
  }
  for (const language of ['en', 'nb'] as const) {
    await insertMissing(
      db,
      'help_faq',
      ['id', 'lang', 'sort_order', 'question', 'answer'],
      seededFaqs(language).map((f) => [f.id, f.lang, f.sort_order, f.question, f.answer]),
    );
  }
}
