import { describe, expect, it } from 'vitest';
import { keepWoff2Sources } from './fontSources';

describe('keepWoff2Sources', () => {
  it.each([
    [
      'the minified library form',
      '@font-face{font-display:block;font-family:KaTeX_AMS;src:url(fonts/A.woff2) format("woff2"),url(fonts/A.woff) format("woff"),url(fonts/A.ttf) format("truetype")}',
      '@font-face{font-display:block;font-family:KaTeX_AMS;src:url(fonts/A.woff2) format("woff2")}',
    ],
    [
      'spaced out, src not last',
      "@font-face {\n  src: url('a.ttf') format('truetype'), url('a,b.woff2') format('woff2');\n  font-weight: 700;\n}",
      "@font-face {\n  src:url('a,b.woff2') format('woff2');\n  font-weight: 700;\n}",
    ],
    [
      'a face without WOFF2 keeps all its sources',
      '@font-face{font-family:X;src:url(x.woff) format("woff"),url(x.ttf) format("truetype")}',
      '@font-face{font-family:X;src:url(x.woff) format("woff"),url(x.ttf) format("truetype")}',
    ],
    [
      'rules other than @font-face are untouched',
      '.a{src:url(x.woff) format("woff"),url(y.woff2) format("woff2")}',
      '.a{src:url(x.woff) format("woff"),url(y.woff2) format("woff2")}',
    ],
  ])('%s', (_name, css, expected) => {
    expect(keepWoff2Sources(css)).toBe(expected);
  });

  it('handles every face of a sheet on its own', () => {
    const css =
      '@font-face{font-family:A;src:url(a.woff2) format("woff2"),url(a.woff) format("woff")}' +
      '.k{color:red}' +
      '@font-face{font-family:B;src:url(b.ttf) format("truetype")}';
    expect(keepWoff2Sources(css)).toBe(
      '@font-face{font-family:A;src:url(a.woff2) format("woff2")}' +
        '.k{color:red}' +
        '@font-face{font-family:B;src:url(b.ttf) format("truetype")}',
    );
  });
});
