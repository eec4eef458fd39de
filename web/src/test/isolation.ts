// How a text reads with its isolated parts marked: each <bdi> element, or each run between a
// first-strong isolate and its pop inside a plain text, becomes ⟦…⟧. A test compares the result
// with the program's words in order and the outside values in their brackets, so a value that is
// not isolated, or a program word pulled into an isolate, shows.
export function withIsolatesMarked(shown: Node | string): string {
  if (typeof shown === 'string') return shown.replaceAll('\u2068', '⟦').replaceAll('\u2069', '⟧');
  if (shown.nodeType === Node.TEXT_NODE) return withIsolatesMarked(shown.textContent ?? '');
  if (shown.nodeName === 'BDI') return `⟦${shown.textContent ?? ''}⟧`;
  return [...shown.childNodes].map((child) => withIsolatesMarked(child)).join('');
}
