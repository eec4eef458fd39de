import { render, screen } from '@testing-library/react';
import { describe, expect, test } from 'vitest';
import { FileName, isolatedFileName, isolatedName, Name, NamedText, SHOWN_NAME_LIMIT, shownName, visibleFileName } from './names';
import { withIsolatesMarked } from '../test/isolation';

describe('names from outside', () => {
  test.each([
    ['a right-to-left override', 'photo\u202Egnp.exe', 'photo[U+202E]gnp.exe'],
    ['an isolate left open', 'a\u2067b', 'a[U+2067]b'],
    ['marks and embeddings', '\u200Fx\u202Ay\u202C', '[U+200F]x[U+202A]y[U+202C]'],
    ['zero-width characters', 'inv\u200Boice\u200D.pdf\uFEFF', 'inv[U+200B]oice[U+200D].pdf[U+FEFF]'],
    ['markup stays text', '<img src=x onerror=alert(1)>.png', '<img src=x onerror=alert(1)>.png'],
    ['ordinary names are unchanged', 'Årsrapport 2025 (utkast).pdf', 'Årsrapport 2025 (utkast).pdf'],
    ['right-to-left script is kept', 'تقرير.pdf', 'تقرير.pdf'],
  ])('a file name with %s', (_name, input, shown) => {
    expect(visibleFileName(input)).toBe(shown);
    render(<FileName name={input} />);
    const element = screen.getByText(shown);
    expect(element.tagName).toBe('BDI');
    expect(element.children).toHaveLength(0);
  });

  test('a title keeps its characters but is isolated from the text around it', () => {
    const title = 'Plan \u202Eterces';
    render(
      <p>
        Opened <Name text={title} /> today
      </p>,
    );
    const element = screen.getByText(title);
    expect(element.tagName).toBe('BDI');
    expect(element.textContent).toBe(title);
  });

  test('inside a composed text the name is held between isolates', () => {
    expect(isolatedName('x\u202Ey')).toBe('\u2068x\u202Ey\u2069');
    expect(isolatedFileName('x\u202Ey.txt')).toBe('\u2068x[U+202E]y.txt\u2069');
  });

  test.each([
    ['an ordinary name is shown whole', 'Fjord survey', 'Fjord survey'],
    ['a name at the limit is shown whole', 'x'.repeat(SHOWN_NAME_LIMIT), 'x'.repeat(SHOWN_NAME_LIMIT)],
    ['a longer one is cut with an ellipsis', 'y'.repeat(100_000), `${'y'.repeat(SHOWN_NAME_LIMIT)}…`],
    [
      'a cut never splits a character outside the basic plane',
      `${'z'.repeat(SHOWN_NAME_LIMIT - 1)}😀tail`,
      `${'z'.repeat(SHOWN_NAME_LIMIT - 1)}…`,
    ],
  ])('%s', (_name, name, shown) => {
    expect(shownName(name)).toBe(shown);
    render(<Name text={name} />);
    expect(screen.getByText(shown).tagName).toBe('BDI');
  });

  test("a dictionary text's placeholders hold isolated names; other words and unknown placeholders stay", () => {
    const { container } = render(
      <p>
        <NamedText text="Sign in as {email}? ${other} {email}" names={{ email: 'a\u202Eb' }} />
      </p>,
    );
    expect(withIsolatesMarked(container.firstChild!)).toBe('Sign in as ⟦a\u202Eb⟧? {other} ⟦a\u202Eb⟧');
  });
});
