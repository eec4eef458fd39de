import { describe, expect, test } from 'vitest';
import { csvField, toCsv, type CsvValue } from './csv';

describe('one field', () => {
  test.each<[CsvValue, boolean, string]>([
    ['plain', false, 'plain'],
    ['plain', true, '"plain"'],
    ['', true, '""'],
    [null, false, ''],
    [undefined, true, '""'],
    ['Vik & Co', true, '"Vik & Co"'],
    ['say "hei"', false, '"say ""hei"""'],
    ['a,b', false, '"a,b"'],
    ['two\nlines', false, '"two\nlines"'],
    ['carriage\rreturn', false, '"carriage\rreturn"'],
    ['=HYPERLINK("http://x")', false, '"\'=HYPERLINK(""http://x"")"'],
    ['+47 123', false, '"\'+47 123"'],
    ['-2+3', true, '"\'-2+3"'],
    ['@SUM(A1)', false, '"\'@SUM(A1)"'],
    ['\tTab AS', false, '"\'\tTab AS"'],
    ['\rCR AS', false, '"\'\rCR AS"'],
    ['a=b', false, 'a=b'],
    ['Åse Ødegård', false, 'Åse Ødegård'],
    [-12.5, false, '-12.5'],
    [0, true, '0'],
    [1.5e-7, false, '1.5e-7'],
    [Number.NaN, false, ''],
  ])('%j (quoted %s) → %j', (value, quoted, text) => {
    expect(csvField(value, { quoted })).toBe(text);
  });
});

describe('a number with fixed decimals', () => {
  test.each<[number, number, string]>([
    [0.0012, 6, '0.001200'],
    [0, 6, '0.000000'],
    [-0.25, 6, '-0.250000'],
    [1.0000005, 6, '1.000001'],
    [1234.5, 2, '1234.50'],
    [Number.POSITIVE_INFINITY, 6, ''],
  ])('%d with %d decimals → %j', (value, decimals, text) => {
    expect(csvField(value, { decimals })).toBe(text);
  });
});

test('lines are joined by a line feed, none after the last; the header is never forced into quotes', () => {
  expect(toCsv(['name', 'n'], [['Fjord, AS', 3], ['Vik', -1]], [{ quoted: true }])).toBe(
    'name,n\n"Fjord, AS",3\n"Vik",-1',
  );
  expect(toCsv(['only'], [])).toBe('only');
});
