import { describe, expect, test } from 'vitest';
import { manualBlocks } from './ManualText';
import { findPageManual, matchRoutePattern, PAGE_MANUAL, pickLanguage, type PageManualEntry } from './pageManual';

describe('matchRoutePattern', () => {
  test.each([
    { pattern: '/chat', path: '/chat', match: true },
    { pattern: '/chat', path: '/chat/', match: true },
    { pattern: '/chat', path: '//chat', match: true },
    { pattern: '/chat', path: '/Chat', match: false },
    { pattern: '/chat', path: '/chat/x', match: false },
    { pattern: '/settings/providers/:slug', path: '/settings/providers/openai', match: true },
    { pattern: '/settings/providers/:slug', path: '/settings/providers', match: false },
    { pattern: '/settings/providers/:slug', path: '/settings/models/openai', match: false },
    { pattern: '/:any', path: '/', match: false },
    { pattern: '/', path: '/', match: true },
  ])('$pattern against $path: $match', ({ pattern, path, match }) => {
    expect(matchRoutePattern(pattern, path)).toBe(match);
  });
});

const entry = (route: string, title: string): PageManualEntry => {
  const content = { title, intro: '', sections: [] };
  return { route, icon: 'info', manualGroup: 'support', manualOrder: 0, en: content, nb: content };
};

describe('findPageManual', () => {
  test.each([
    { path: '/settings/providers/openai', route: '/settings/providers/:slug' },
    { path: '/settings/providers/a%20b', route: '/settings/providers/:slug' },
    { path: '/settings/providers', route: '/settings/providers' },
    { path: '/settings', route: '/settings' },
    { path: '/help/demo', route: '/help/demo' },
    { path: '/help', route: '/help' },
    { path: '/reports/klima', route: '/reports/klima' },
    { path: '/', route: null },
    { path: '/no/such/page', route: null },
    { path: '/chat/extra', route: null },
  ])('$path shows the entry of $route', ({ path, route }) => {
    expect(findPageManual(path)?.route ?? null).toBe(route);
  });

  test('the most literal segments win; a tie goes to the earlier entry', () => {
    const entries = [entry('/a/:x', 'pattern'), entry('/:y/b', 'other pattern'), entry('/a/b', 'literal')];
    expect(findPageManual('/a/b', entries)?.en.title).toBe('literal');
    expect(findPageManual('/a/c', entries)?.en.title).toBe('pattern');
    expect(findPageManual('/z/b', entries)?.en.title).toBe('other pattern');
    expect(findPageManual('/a/b', entries.slice(0, 2))?.en.title).toBe('pattern');
  });
});

describe('the page manual', () => {
  test.each(PAGE_MANUAL.map((e) => [e.route, e] as const))(
    '%s has the same structure in both languages, and its links lead to entries',
    (_route, e) => {
      const shape = (language: 'en' | 'nb') => {
        const content = pickLanguage(e, language);
        return {
          sections: content.sections.length,
          tips: content.tips?.length ?? 0,
          shortcuts: content.shortcuts?.map((s) => s.keys) ?? [],
          related: content.related ?? [],
        };
      };
      expect(shape('nb')).toEqual(shape('en'));
      for (const route of e.en.related ?? []) expect(PAGE_MANUAL.some((other) => other.route === route)).toBe(true);
      expect(pickLanguage(e, 'nb')).toBe(e.nb);
      expect(pickLanguage(e, 'de')).toBe(e.en);
    },
  );

  test('every route appears once', () => {
    expect(new Set(PAGE_MANUAL.map((e) => e.route)).size).toBe(PAGE_MANUAL.length);
  });
});

describe('manualBlocks', () => {
  test.each([
    { text: 'One line', blocks: [{ kind: 'paragraph', lines: ['One line'] }] },
    {
      text: 'Intro\nsecond line\n• first\n  • second\nAfter',
      blocks: [
        { kind: 'paragraph', lines: ['Intro', 'second line'] },
        { kind: 'bullets', items: ['first', 'second'] },
        { kind: 'paragraph', lines: ['After'] },
      ],
    },
    // Only "• " with its blank makes a bullet; markup stays text.
    {
      text: '•no blank\n- dash\n<b>bold</b>',
      blocks: [{ kind: 'paragraph', lines: ['•no blank', '- dash', '<b>bold</b>'] }],
    },
    { text: '• a\n\n• b', blocks: [{ kind: 'bullets', items: ['a'] }, { kind: 'paragraph', lines: [''] }, { kind: 'bullets', items: ['b'] }] },
  ])('$text', ({ text, blocks }) => {
    expect(manualBlocks(text)).toEqual(blocks);
  });
});
