// The help centre: the searchable user manual of help articles by category, the frequently asked
// questions and the keyboard shortcuts, in the interface language. Its search text and category
// filter live only while the page is shown.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { useT } from '../i18n/useT';
import {
  getHelpArticles,
  getHelpCategories,
  getHelpFaqs,
  searchHelpArticles,
  searchHelpFaqs,
  type HelpArticle,
  type HelpFaq,
} from '../lib/help/helpService';
import { prefersReducedMotion } from '../lib/window/motion';
import { BookOpenIcon, SearchIcon, SpinnerIcon } from '../ui/icons';
import { HelpArticleItem, HelpFaqItem } from './HelpItems';
import { PageFrame } from '../ui/PageFrame';

export const SEARCH_DELAY_MS = 300;

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const focusRing = 'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
const pill = `rounded-full border px-3 py-1 text-xs font-medium transition-colors ${focusRing}`;
const pillIdle = `${pill} border-tarvo-light-border hover:bg-tarvo-light-surface dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${muted}`;
const pillChosen = `${pill} border-tarvo-accent bg-tarvo-accent/5 text-tarvo-accent2 dark:bg-tarvo-accent/15 dark:text-tarvo-accent`;
const sectionHeading = 'text-sm font-semibold uppercase tracking-wide text-tarvo-light-muted dark:text-tarvo-dark-muted';

const SHORTCUTS: readonly (readonly [string, string])[] = [
  ['Ctrl+N', 'help.shortcutCtrlN'],
  ['Ctrl+1..6', 'help.shortcutCtrlNav'],
  ['Alt+T', 'help.shortcutAltL'],
  ['Enter', 'help.shortcutEnter'],
  ['Shift+Enter', 'help.shortcutShiftEnter'],
  ['Esc', 'help.shortcutEsc'],
];

interface Content {
  articles: HelpArticle[];
  faqs: HelpFaq[];
}

// The articles grouped by category, the groups in the order of their first article.
function groupByCategory(articles: readonly HelpArticle[]): [string, HelpArticle[]][] {
  const groups = new Map<string, HelpArticle[]>();
  for (const article of articles) {
    const group = groups.get(article.category);
    if (group) group.push(article);
    else groups.set(article.category, [article]);
  }
  return [...groups];
}

function useHelpContent() {
  const { language } = useT();
  const [content, setContent] = useState<Content>({ articles: [], faqs: [] });
  const [categories, setCategories] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [query, setQuery] = useState('');
  // Answers that arrive after a newer request are dropped.
  const latest = useRef(0);
  const trimmed = query.trim();

  useEffect(() => {
    const request = ++latest.current;
    if (trimmed === '') {
      setLoading(true);
      void (async () => {
        const [articles, found, faqs] = await Promise.allSettled([
          getHelpArticles(language),
          getHelpCategories(language),
          getHelpFaqs(language),
        ]);
        if (request !== latest.current) return;
        for (const outcome of [articles, found, faqs]) {
          if (outcome.status === 'rejected') console.error('[HelpView] Failed to load help content:', outcome.reason);
        }
        setContent((had) => ({
          articles: articles.status === 'fulfilled' ? articles.value : had.articles,
          faqs: faqs.status === 'fulfilled' ? faqs.value : had.faqs,
        }));
        if (found.status === 'fulfilled') setCategories(found.value);
        setLoading(false);
      })();
      return;
    }
    const timer = window.setTimeout(() => {
      void (async () => {
        try {
          const [articles, faqs] = await Promise.all([
            searchHelpArticles(language, trimmed),
            searchHelpFaqs(language, trimmed),
          ]);
          if (request !== latest.current) return;
          setContent({ articles, faqs });
          setLoading(false);
        } catch (error) {
          console.error('[HelpView] Search failed:', error);
          if (request === latest.current) setLoading(false);
        }
      })();
    }, SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [language, trimmed]);

  return { language, content, categories, loading, query, setQuery, searching: trimmed !== '' };
}

export function HelpView() {
  const { t } = useT();
  const { hash } = useLocation();
  const { language, content, categories, loading, query, setQuery, searching } = useHelpContent();
  const [category, setCategory] = useState<string | null>(null);

  useEffect(() => setCategory(null), [language]);

  useEffect(() => {
    if (loading || hash.length < 2) return;
    document.getElementById(decodeURIComponent(hash.slice(1)))?.scrollIntoView({ behavior: prefersReducedMotion() ? 'instant' : 'smooth' });
  }, [loading, hash, language]);

  const groups = useMemo(
    () => groupByCategory(category === null ? content.articles : content.articles.filter((a) => a.category === category)),
    [content.articles, category],
  );
  const nothingFound = searching && !loading && content.articles.length === 0 && content.faqs.length === 0;

  return (
    <PageFrame
      title={t('help.title')}
      subtitle={`${t('common.appName')} v${__TVQ_BUILD__.version}`}
      icon={<BookOpenIcon size={20} />}
    >

      <label className="relative block">
        <span className="sr-only">{t('help.searchPlaceholder')}</span>
        <SearchIcon size={16} className={`pointer-events-none absolute left-3 top-1/2 -translate-y-1/2 ${muted}`} />
        <input
          type="search"
          value={query}
          placeholder={t('help.searchPlaceholder')}
          onChange={(event) => setQuery(event.target.value)}
          className="h-10 w-full rounded-lg border border-tarvo-light-border bg-tarvo-light-bg pl-9 pr-3 text-sm text-tarvo-light-text placeholder:text-tarvo-light-muted focus:border-tarvo-accent focus:outline-none focus:ring-2 focus:ring-tarvo-accent/30 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text dark:placeholder:text-tarvo-dark-muted"
        />
      </label>

      {!searching && categories.length > 0 && (
        <div role="group" aria-label={t('help.title')} className="flex flex-wrap gap-2">
          <button
            type="button"
            aria-pressed={category === null}
            className={category === null ? pillChosen : pillIdle}
            onClick={() => setCategory(null)}
          >
            {t('help.allCategories')}
          </button>
          {categories.map((name) => (
            <button
              key={name}
              type="button"
              aria-pressed={category === name}
              className={category === name ? pillChosen : pillIdle}
              onClick={() => setCategory(name)}
            >
              {t(`help.categories.${name}`)}
            </button>
          ))}
        </div>
      )}

      {loading ? (
        <p className={`flex items-center gap-2 py-6 text-sm ${muted}`}>
          <SpinnerIcon size={14} className="animate-spin" />
          {t('help.loading')}
        </p>
      ) : (
        <>
          {nothingFound && <p className={`py-4 text-sm ${muted}`}>{t('help.searchNoResults')}</p>}
          {groups.map(([name, articles]) => (
            <section key={name} aria-label={t(`help.categories.${name}`)} className="flex flex-col gap-2">
              <h2 className={sectionHeading}>{t(`help.categories.${name}`)}</h2>
              <ul className="flex flex-col gap-2">
                {articles.map((article) => (
                  <HelpArticleItem key={article.id} article={article} />
                ))}
              </ul>
            </section>
          ))}
          {content.faqs.length > 0 && (
            <section aria-label={t('help.faqTitle')} className="flex flex-col gap-2">
              <h2 className={sectionHeading}>{t('help.faqTitle')}</h2>
              <ul className="flex flex-col gap-2">
                {content.faqs.map((faq) => (
                  <HelpFaqItem key={faq.id} faq={faq} />
                ))}
              </ul>
            </section>
          )}
        </>
      )}

      <section id="shortcuts" aria-label={t('help.shortcutsTitle')} className="flex flex-col gap-2 scroll-mt-4">
        <h2 className={sectionHeading}>{t('help.shortcutsTitle')}</h2>
        <dl className="grid grid-cols-1 gap-2 rounded-lg border border-tarvo-light-border p-4 text-sm sm:grid-cols-2 dark:border-tarvo-dark-border">
          {SHORTCUTS.map(([keys, label]) => (
            <div key={keys} className="flex items-center gap-3">
              <dt className="min-w-24">
                <kbd className="rounded-md border border-tarvo-light-border bg-tarvo-light-surface px-1.5 py-0.5 font-mono text-xs shadow-sm dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
                  {keys}
                </kbd>
              </dt>
              <dd>{t(label)}</dd>
            </div>
          ))}
        </dl>
      </section>

      <p className={`pb-2 text-center text-xs ${muted}`}>{t('help.copyright')}</p>
    </PageFrame>
  );
}
