// The help centre's articles and questions in the local database, read per language and searched.
// They are seeded once per installation by helpSeed.
import { getDb } from '../persistence/db';

export type HelpLanguage = 'en' | 'nb';

export interface HelpArticle {
  id: string;
  category: string;
  lang: string;
  sort_order: number;
  title: string;
  // Line breaks, and lines beginning with "• " for bullets.
  body: string;
  icon: string;
}

export interface HelpFaq {
  id: string;
  lang: string;
  sort_order: number;
  question: string;
  answer: string;
}

const ARTICLE_COLUMNS = 'id, category, lang, sort_order, title, body, icon';
const FAQ_COLUMNS = 'id, lang, sort_order, question, answer';

// A substring match by LIKE: ASCII letters in any case, and "%" and "_" in the query act as
// wildcards. The query is always a bound value; nothing in it can change the statement.
function containing(query: string): string {
  return `%${query}%`;
}

export async function getHelpArticles(language: HelpLanguage): Promise<HelpArticle[]> {
  const db = await getDb();
  return db.select<HelpArticle[]>(
    `SELECT ${ARTICLE_COLUMNS} FROM help_articles WHERE lang = $1 ORDER BY sort_order, id`,
    [language],
  );
}

export async function searchHelpArticles(language: HelpLanguage, query: string): Promise<HelpArticle[]> {
  const db = await getDb();
  return db.select<HelpArticle[]>(
    `SELECT ${ARTICLE_COLUMNS} FROM help_articles
     WHERE lang = $1 AND (title LIKE $2 OR body LIKE $2) ORDER BY sort_order, id`,
    [language, containing(query)],
  );
}

// The language's categories, ordered by the first article of each.
export async function getHelpCategories(language: HelpLanguage): Promise<string[]> {
  const db = await getDb();
  const rows = await db.select<{ category: string }[]>(
    `SELECT category FROM help_articles WHERE lang = $1
     GROUP BY category ORDER BY MIN(sort_order), category`,
    [language],
  );
  return rows.map((row) => row.category);
}

export async function getHelpFaqs(language: HelpLanguage): Promise<HelpFaq[]> {
  const db = await getDb();
  return db.select<HelpFaq[]>(
    `SELECT ${FAQ_COLUMNS} FROM help_faq WHERE lang = $1 ORDER BY sort_order, id`,
    [language],
  );
}

export async function searchHelpFaqs(language: HelpLanguage, query: string): Promise<HelpFaq[]> {
  const db = await getDb();
  return db.select<HelpFaq[]>(
    `SELECT ${FAQ_COLUMNS} FROM help_faq
     WHERE lang = $1 AND (question LIKE $2 OR answer LIKE $2) ORDER BY sort_order, id`,
    [language, containing(query)],
  );
}
