import { describe, expect, test } from 'vitest';
import {
  allWindowsPaths,
  cleanPath,
  defaultAnswerFileName,
  detectSaveIntent,
  firstWindowsPath,
  isFolderPath,
  joinPath,
  resolvePath,
} from './promptPaths';

describe('paths in a text', () => {
  test.each<[string, string | null]>([
    ['save this to ~/notes/', '~/notes'],
    ['save this to /home/kari/notes.md.', '/home/kari/notes.md'],
    ['is it in /tmp/report.txt?', '/tmp/report.txt'],
    ['write it to "/home/kari/a.md"', '/home/kari/a.md'],
    ["write it to '~/b.txt', please", '~/b.txt'],
    ['(see ~/notes/)', '~/notes'],
    ['[/srv/data]!', '/srv/data'],
    ['~/x', '~/x'],
    ['/etc/x;', '/etc/x'],
    ['and/or', null],
    ['either/or and his/her', null],
    ['see https://example.com/docs/a.md', null],
    ['C:\\Users\\kari\\notes.txt', null],
    ['a lone / or ~ or /a', null],
    ['/tmp/a|b', '/tmp/a'],
    ['/tmp/what*ever', '/tmp/what'],
    ['put it in /tmp/<x>', '/tmp'],
    ['copy /tmp/copy(1).md', '/tmp/copy(1).md'],
    ['nothing here', null],
  ])('%j names %j', (text, path) => {
    expect(firstWindowsPath(text)).toBe(path);
  });

  test('every path once, in order of first appearance', () => {
    expect(allWindowsPaths('"/a/b.md" and ~/c.txt, then /a/b.md again and x/y')).toEqual([
      '/a/b.md',
      '~/c.txt',
    ]);
  });

  test.each<[string, string]>([
    ['  "/home/kari/notes/"  ', '/home/kari/notes'],
    ["'~/a.md'", '~/a.md'],
    ['/tmp/x.md?!.', '/tmp/x.md'],
    ['/a/', '/a/'],
    ['/ab/', '/ab'],
  ])('cleanPath(%j) is %j', (raw, cleaned) => {
    expect(cleanPath(raw)).toBe(cleaned);
  });
});

describe('save intents', () => {
  test.each<[string, { path: string; verb: string } | null]>([
    ['save this to ~/notes/', { path: '~/notes', verb: 'save' }],
    ['Lagre dette i ~/notater/svar.md', { path: '~/notater/svar.md', verb: 'lagre' }],
    ['SKRIV svaret til /tmp/a.txt', { path: '/tmp/a.txt', verb: 'skriv' }],
    ['Eksporter listen til /srv/x.csv', { path: '/srv/x.csv', verb: 'eksporter' }],
    ['please put it in /tmp/out/', { path: '/tmp/out', verb: 'put' }],
    ['opprett /tmp/ny.md med dette', { path: '/tmp/ny.md', verb: 'opprett' }],
    ['save this somewhere nice', null],
    ['what is in /tmp/a.txt?', null],
    ['I saved it to /tmp/a.txt', null],
    ['the savefile is /tmp/a.txt', null],
    ['save and/or export', null],
    ['save ', null],
  ])('%j', (prompt, intent) => {
    expect(detectSaveIntent(prompt)).toEqual(intent);
  });
});

describe('the file an answer goes to', () => {
  test.each<[string, boolean]>([
    ['/home/kari/notes/', true],
    ['/home/kari/notes', true],
    ['~/notater', true],
    ['/home/kari/notes.md', false],
    ['/home/kari.d/notes', true],
    ['~/.bashrc', false],
  ])('isFolderPath(%j) is %j', (path, folder) => {
    expect(isFolderPath(path)).toBe(folder);
  });

  test.each<[string, string, string]>([
    ['/home/kari/notes', 'a.md', '/home/kari/notes/a.md'],
    ['/home/kari/notes//', 'a.md', '/home/kari/notes/a.md'],
    ['~/notes/', 'a.md', '~/notes/a.md'],
    ['/', 'a.md', '/a.md'],
  ])('joinPath(%j, %j) is %j', (folder, name, joined) => {
    expect(joinPath(folder, name)).toBe(joined);
  });

  test('the default name carries the local date and time', () => {
    const at = new Date(2026, 0, 5, 7, 8, 9);
    expect(defaultAnswerFileName('md', at)).toBe('tarvo-svar-20260105-070809.md');
    expect(defaultAnswerFileName('.txt', at)).toBe('tarvo-svar-20260105-070809.txt');
    expect(defaultAnswerFileName(undefined, at)).toBe('tarvo-svar-20260105-070809.md');
  });

  test.each<[string, string]>([
    ['~/notes/a.md', '/home/kari/notes/a.md'],
    ['~', '/home/kari'],
    ['/tmp/./x/../a.md', '/tmp/a.md'],
    ['/home/kari/../../etc/passwd', '/etc/passwd'],
    ['~/../../../x', '/x'],
    ['/tmp//a.md', '/tmp/a.md'],
  ])('resolvePath(%j) is %j', (path, resolved) => {
    expect(resolvePath(path, '/home/kari')).toBe(resolved);
  });
});
