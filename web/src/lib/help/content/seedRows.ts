// The seeded rows of the help tables, built from the slots and the texts of each language.
import type { HelpArticle, HelpFaq, HelpLanguage } from '../helpService';
import { ARTICLE_SLOTS, type ArticleKey, type ArticleTexts, type FaqTexts } from './articleSlots';
import { ARTICLES_EN } from './articlesEn';
import { ARTICLES_NB } from './articlesNb';
import { FAQ_EN } from './faqEn';
import { FAQ_NB } from './faqNb';

const ARTICLES: Readonly<Record<HelpLanguage, ArticleTexts>> = { en: ARTICLES_EN, nb: ARTICLES_NB };
const FAQS: Readonly<Record<HelpLanguage, FaqTexts>> = { en: FAQ_EN, nb: FAQ_NB };

export function seededArticles(language: HelpLanguage): HelpArticle[] {
  return ARTICLE_SLOTS.map(({ category, sortOrder, icon }) => {
    const { title, body } = ARTICLES[language][`${category}-${sortOrder}` as ArticleKey];
    return {
      id: `help-${language}-${category}-${sortOrder}`,
      category,
      lang: language,
      sort_order: sortOrder,
      title,
      body,
      icon,
    };
  });
}

export function seededFaqs(language: HelpLanguage): HelpFaq[] {
  return FAQS[language].map(({ question, answer }, index) => {
    const sortOrder = (index + 1) * 10;
    return { id: `faq-${language}-${sortOrder}`, lang: language, sort_order: sortOrder, question, answer };
  });
}
