// The typesetter arrives on demand: formulas show as source first, then typeset.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { renderTex } from './renderTex';
import { MessageContent } from './MessageContent';

afterEach(cleanup);

test('a formula shows as source until the typesetter has loaded, then typeset', async () => {
  expect(renderTex('x^2', false)).toBe('');
  render(<MessageContent content={'Area \\(x^2\\) and\n\\[\\int_0^1 f\\]'} />);
  expect(screen.getByText('\\(x^2\\)').tagName).toBe('CODE');
  expect(screen.getByText('\\[\\int_0^1 f\\]').tagName).toBe('PRE');
  const inline = await screen.findByRole('math', { name: 'x^2' });
  expect(inline.querySelector('.katex')).not.toBeNull();
  expect(screen.getByRole('math', { name: '\\int_0^1 f' }).querySelector('.katex-display')).not.toBeNull();
  expect(screen.queryByText('\\(x^2\\)')).toBeNull();
  // Nothing typeset while the module was missing was kept as a failure.
  expect(renderTex('x^2', false)).toContain('katex');
});
