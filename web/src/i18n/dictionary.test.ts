import { describe, expect, test } from 'vitest';
import { DICTIONARY, translate, type DictionaryTree, type Language } from './dictionary';
import { KEY_LIST_LINES, NAMESPACE_COUNTS, PLACEHOLDERS } from './dictionaryKeys.fixture';
import { en } from './en';
import { nb } from './nb';
import * as enFirstScreens from './parts/en';
import * as enOnboarding from './parts/enOnboarding';
import * as enOtherPages from './parts/enPages';
import * as nbFirstScreens from './parts/nb';
import * as nbOnboarding from './parts/nbOnboarding';
import * as nbOtherPages from './parts/nbPages';

const LANGUAGES: readonly Language[] = ['en', 'nb'];

// Each language's whole tree, as written, and the three modules it is loaded in.
const TREES: Readonly<Record<Language, DictionaryTree>> = { en, nb };
const PARTS: Readonly<Record<Language, readonly object[]>> = {
  en: [enFirstScreens, enOnboarding, enOtherPages],
  nb: [nbFirstScreens, nbOnboarding, nbOtherPages],
};

// Every leaf of a tree as [dotted key, text], depth first in member order. Anything but a plain
// object or a text fails the walk.
function leaves(node: unknown, path = ''): [string, string][] {
  if (typeof node === 'string') return [[path, node]];
  if (typeof node !== 'object' || node === null || Object.getPrototypeOf(node) !== Object.prototype)
    throw new Error(`not a text or a plain object at "${path}"`);
  return Object.entries(node).flatMap(([name, child]) =>
    leaves(child, path === '' ? name : `${path}.${name}`),
  );
}

function keysOfRecord(): string[] {
  return KEY_LIST_LINES.flatMap((line) => {
    const match = /^(\S+) \((\d+)\): (.*)$/.exec(line);
    if (!match) throw new Error(`unreadable key list line: ${line}`);
    const [, parent, count, names] = match as unknown as [string, string, string, string];
    const keys = names.split(', ').map((name) => `${parent}.${name}`);
    expect(keys, parent).toHaveLength(Number(count));
    return keys;
  });
}

const PLACEHOLDER = /\$?\{[A-Za-z_][A-Za-z0-9_]*\}/g;

describe.each(LANGUAGES)('the %s tree', (language) => {
  const texts = leaves(TREES[language]);

  test('holds exactly the keys of record, in their order', () => {
    const expected = keysOfRecord();
    expect(expected).toHaveLength(1498);
    expect(texts.map(([key]) => key)).toEqual(expected);
  });

  test('has the namespaces of record in their order with their key counts', () => {
    const counts = new Map<string, number>();
    for (const [key] of texts) {
      const namespace = key.split('.')[0] ?? '';
      counts.set(namespace, (counts.get(namespace) ?? 0) + 1);
    }
    expect([...counts]).toEqual(NAMESPACE_COUNTS);
    expect(Object.keys(TREES[language])).toEqual(NAMESPACE_COUNTS.map(([name]) => name));
  });

  test('is loaded whole from its three modules, each namespace from one of them', () => {
    const names = PARTS[language].flatMap((part) => Object.keys(part));
    expect(names.filter((name, i) => names.indexOf(name) !== i)).toEqual([]);
    expect([...names].sort()).toEqual(Object.keys(TREES[language]).sort());
    expect(DICTIONARY[language]).toEqual(TREES[language]);
  });

  test('nests at most four names deep', () => {
    const deepest = Math.max(...texts.map(([key]) => key.split('.').length));
    expect(deepest).toBe(4);
  });

  test('has no empty text', () => {
    const empty = texts.filter(([, text]) => text.trim() === '').map(([key]) => key);
    expect(empty).toEqual([]);
  });

  test('holds placeholders exactly where the table says, each once', () => {
    const found = Object.fromEntries(
      texts
        .map(([key, text]) => [key, (text.match(PLACEHOLDER) ?? []).sort()] as const)
        .filter(([, placeholders]) => placeholders.length > 0),
    );
    const expected = Object.fromEntries(
      Object.entries(PLACEHOLDERS).map(([key, placeholders]) => [key, [...placeholders].sort()]),
    );
    expect(found).toEqual(expected);
  });
});

test('both languages load the same namespaces in each of their modules', () => {
  const names = (language: Language) => PARTS[language].map((part) => Object.keys(part).sort());
  expect(names('nb')).toEqual(names('en'));
});

test('both languages carry the same keys', () => {
  const [english, norwegian] = LANGUAGES.map((language) => leaves(TREES[language]).map(([key]) => key));
  expect(norwegian).toEqual(english);
});

test('the Norwegian texts are translations, not copies of the English ones', () => {
  // Names, units and key caps read the same in both languages, and so does the title of an
  // English publication; running text must not.
  const keptInEnglish = new Set(['greenAi.source1']);
  const english = new Map(leaves(TREES.en));
  const copied = leaves(TREES.nb)
    .filter(([key, text]) => text === english.get(key) && text.split(' ').length > 3)
    .map(([key]) => key);
  expect(copied.filter((key) => !keptInEnglish.has(key))).toEqual([]);
});

test.each([
  ['copyright', /^© \d{4} Ombrix AS\. /],
  ['appName', 'Tarvoline'],
  ['loading', 'Loading...'],
  ['error', 'An error occurred'],
  ['errorPrefix', 'Error: '],
  ['close', 'Close'],
  ['cancel', 'Cancel'],
  ['confirm', 'Confirm'],
  ['back', 'Back'],
  ['tokens', 'tokens'],
  ['recommended', 'Recommended'],
  ['refresh', 'Refresh'],
])('common.%s reads as the shared English text', (name, expected) => {
  const text = translate('en', `common.${name}`);
  if (typeof expected === 'string') expect(text).toBe(expected);
  else expect(text).toMatch(expected);
});

test('the placeholder title of a new conversation is the one the chat recognises', () => {
  expect(translate('en', 'sidebar.newChat')).toBe('New conversation');
  expect(translate('nb', 'sidebar.newChat')).toBe('Ny samtale');
});

describe('translate', () => {
  test.each([
    ['en', 'updates.bannerTitle', 'New version {version} available'],
    ['nb', 'sidebar.newChat', 'Ny samtale'],
    ['en', 'help.categories.getting-started', 'Getting Started'],
    ['en', 'logs.audit.categories.security', 'Security'],
    ['en', 'updates', 'updates'],
    ['en', 'logs.audit', 'logs.audit'],
    ['en', 'updates.noSuchKey', 'updates.noSuchKey'],
    ['en', 'noSuchNamespace.title', 'noSuchNamespace.title'],
    ['en', 'updates.bannerTitle.more', 'updates.bannerTitle.more'],
    ['en', 'updates..bannerTitle', 'updates..bannerTitle'],
    ['en', '', ''],
    ['en', 'toString', 'toString'],
    ['en', 'constructor', 'constructor'],
    ['en', '__proto__', '__proto__'],
    ['en', 'menu.hasOwnProperty', 'menu.hasOwnProperty'],
    ['de', 'updates.bannerTitle', 'updates.bannerTitle'],
    ['EN', 'updates.bannerTitle', 'updates.bannerTitle'],
    ['toString', 'updates.bannerTitle', 'updates.bannerTitle'],
  ])('in %s, %j answers %j', (language, key, expected) => {
    expect(translate(language, key)).toBe(expected);
  });
});
