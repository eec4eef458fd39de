import { beforeAll, describe, expect, test } from 'vitest';
import { loadTypesetter, MAX_TEX_LENGTH, renderTex } from './renderTex';

beforeAll(() => loadTypesetter());

function parse(markup: string): HTMLElement {
  const holder = document.createElement('div');
  holder.innerHTML = markup;
  return holder;
}

describe('renderTex', () => {
  test.each([
    ['inline', 'x^2', false],
    ['display', '\\int_0^1 f(x)\\,dx', true],
    ['surrounding blanks are trimmed', '  a+b  ', false],
    ['Unicode in maths is typeset quietly', 'α ≤ β', false],
  ])('typesets %s', (_name, tex, display) => {
    const root = parse(renderTex(tex, display));
    expect(root.querySelector('.katex')).not.toBeNull();
    expect(root.querySelector('.katex-display') !== null).toBe(display);
  });

  test.each([
    ['a parse error', '\\frac{1}{'],
    ['an unknown command', '\\notacommand{x}'],
    ['a macro that never ends', '\\def\\a{\\a\\a}\\a'],
    ['a source over the length limit', 'x+'.repeat(MAX_TEX_LENGTH)],
  ])('answers an empty text for %s', (_name, tex) => {
    expect(renderTex(tex, false)).toBe('');
    expect(renderTex(tex, true)).toBe('');
  });

  test.each([
    ['\\href', '\\href{javascript:alert(1)}{click}'],
    ['\\url', '\\url{https://example.com}'],
    ['\\includegraphics', '\\includegraphics{https://example.com/a.png}'],
    ['\\htmlClass', '\\htmlClass{evil}{x}'],
    ['\\htmlStyle', '\\htmlStyle{position:fixed;inset:0}{x}'],
    ['\\htmlData', '\\htmlData{foo=bar}{x}'],
    ['markup in \\text', '\\text{<img src=x onerror=alert(1)>}'],
  ])('builds nothing active from %s', (_name, tex) => {
    const root = parse(renderTex(tex, false));
    expect(root.querySelector('a, img, script, iframe, [onerror], .evil, [data-foo]')).toBeNull();
    const styles = [...root.querySelectorAll('[style]')].map((node) => node.getAttribute('style'));
    expect(styles.filter((style) => style?.includes('position'))).toEqual([]);
  });

  test('sizes are bounded', () => {
    const markup = renderTex('\\rule{100000em}{100000em}', true);
    const sizes = [...markup.matchAll(/(?:height|width|border-right-width|border-top-width):\s*([\d.]+)em/g)].map(
      (match) => Number(match[1]),
    );
    expect(sizes.length).toBeGreaterThan(0);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(20);
  });
});
