import { describe, expect, test } from 'vitest';
import { seededArticles, seededFaqs } from './seedRows';

const LANGUAGES = ['en', 'nb'] as const;

describe.each(LANGUAGES)('the seeded help content in %s', (language) => {
  const articles = seededArticles(language);
  const faqs = seededFaqs(language);

  // The manual's texts are written to fit the help centre's rows: a body a reader takes in at a
  // glance, an answer of a few lines.
  test.each(articles.map((article) => [article.id, article.body.length] as const))(
    'article %s has a body of 360 to 790 characters',
    (_id, length) => {
      expect(length).toBeGreaterThanOrEqual(360);
      expect(length).toBeLessThanOrEqual(790);
    },
  );

  test.each(faqs.map((faq) => [faq.id, faq.answer.length] as const))(
    'question %s has an answer of 155 to 340 characters',
    (_id, length) => {
      expect(length).toBeGreaterThanOrEqual(155);
      expect(length).toBeLessThanOrEqual(340);
    },
  );

  test('bullets are written with the bullet sign, never with a hyphen or star', () => {
    for (const { body } of articles) {
      for (const line of body.split('\n')) expect(line).not.toMatch(/^\s*[-*] /);
    }
  });
});

test('both languages carry the same articles, in the same order, with the same icons', () => {
  const shape = (language: 'en' | 'nb') =>
    seededArticles(language).map(({ category, sort_order, icon }) => [category, sort_order, icon]);
  expect(shape('nb')).toEqual(shape('en'));
  expect(seededFaqs('nb').map((faq) => faq.id.replace('-nb-', '-'))).toEqual(
    seededFaqs('en').map((faq) => faq.id.replace('-en-', '-')),
  );
});
