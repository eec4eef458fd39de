import { expect, test } from 'vitest';
import { buildTvqSystemPrompt } from './systemPrompt';

test.each([
  { language: 'nb', first: 'Du kjører inne i Tarvoline (TVQ)', last: 'Svar alltid på norsk med mindre brukeren bytter språk.' },
  { language: 'en', first: 'You are running inside Tarvoline (TVQ)', last: 'Answer in English unless the user switches language.' },
  { language: '', first: 'You are running inside Tarvoline (TVQ)', last: 'Answer in English unless the user switches language.' },
  { language: 'NB', first: 'You are running inside Tarvoline (TVQ)', last: 'Answer in English unless the user switches language.' },
  { language: 'sv', first: 'You are running inside Tarvoline (TVQ)', last: 'Answer in English unless the user switches language.' },
])('language "$language"', ({ language, first, last }) => {
  const prompt = buildTvqSystemPrompt(language);
  const lines = prompt.split('\n');
  expect(lines).toHaveLength(7);
  expect(prompt.endsWith('\n')).toBe(false);
  expect(lines[0]?.startsWith(first)).toBe(true);
  expect(lines[6]?.endsWith(last)).toBe(true);
  expect(lines.slice(2, 6).every((line) => line.startsWith('- **'))).toBe(true);
});

test('the English glossary uses the typographic apostrophe', () => {
  const lines = buildTvqSystemPrompt('en').split('\n');
  expect(lines[2]).toContain('Ombrix’s trust-verification system');
  expect(lines[3]).toContain('Ombrix’s compression engine');
  expect(buildTvqSystemPrompt('en')).not.toContain("'");
});
