import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Message } from '../lib/chatTypes';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { loadFencedBlocks } from './fencedBlocks';
import { formatElapsed } from './GeneratingIndicator';
import { MessageBubble } from './MessageBubble';
import { FRAME_SLICE, MessageContent } from './MessageContent';
import { loadIncrementalReader } from './messageReader';
import { loadTypesetter } from './renderTex';

// The typesetter, and the code blocks and tool cards, as the chat page has them once it has shown.
beforeAll(() => Promise.all([loadTypesetter(), loadFencedBlocks()]));

function message(role: Message['role'], content: string): Message {
  return { id: 'm1', convId: 'c1', role, content, ts: '2026-01-01T00:00:00Z', tokensSaved: 0, recallCount: 0 };
}

beforeEach(() => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const ATTACK = '<img src=x onerror="window.__pwned=1"><script>window.__pwned=1</script>';

describe('answer text reaches the page as text only', () => {
  test.each([
    ['prose', `Look: ${ATTACK}`],
    ['bold', `**${ATTACK}**`],
    ['a heading', `## ${ATTACK}`],
    ['a code block', `\`\`\`html\n${ATTACK}\n\`\`\``],
    ['a code block language', `\`\`\`${ATTACK}\nx\n\`\`\``],
    ['a tool card', `\`\`\`tool:${ATTACK}\n{"args":{"q":"${ATTACK.replaceAll('"', '\\"')}"},"output":"${ATTACK.replaceAll('"', '\\"')}"}\n\`\`\``],
    ['a tool card with a raw body', `\`\`\`tool:x\n${ATTACK}\n\`\`\``],
    ['a formula that fails', `\\(\\frac{${ATTACK}\\)`],
    ['a display formula', `$$${ATTACK}$$`],
  ])('in %s', async (_name, content) => {
    const { container } = render(<MessageContent content={content} />);
    // Open every tool card so its arguments and output are on the page too.
    for (const button of screen.queryAllByRole('button', { expanded: false })) await userEvent.click(button);
    expect(container.querySelector('img, script, [onerror]')).toBeNull();
    expect(container.textContent).toContain('<img');
    expect((window as { __pwned?: number }).__pwned).toBeUndefined();
  });
});

describe('message text', () => {
  test('bold and inline maths render; single dollar signs stay text', () => {
    const { container } = render(<MessageContent content={'The **key** is \\(x^2\\), not $y$ or $5.'} />);
    expect(screen.getByText('key').tagName).toBe('STRONG');
    // Typeset, and named by its source for screen readers.
    expect(screen.getByRole('math', { name: 'x^2' }).querySelector('.katex')).not.toBeNull();
    expect(container.textContent).toContain('not $y$ or $5.');
  });

  test('a display formula is its own block that scrolls sideways', () => {
    render(<MessageContent content={'Before\n$$ \\sum_{i=1}^n i $$\nAfter'} />);
    const block = screen.getByRole('math', { name: '\\sum_{i=1}^n i' });
    expect(block.querySelector('.katex-display')).not.toBeNull();
    expect(block.className).toContain('overflow-x-auto');
  });

  test.each([
    ['inline', 'See \\(\\frac{1}{\\) here', '\\(\\frac{1}{\\)'],
    ['display', 'See $$\\begin{x}$$ here', '\\[\\begin{x}\\]'],
    ['display in brackets', 'See \\[\\sqrt{\\] here', '\\[\\sqrt{\\]'],
  ])('a %s formula that cannot be typeset shows its source in monospace', (_name, content, source) => {
    const { container } = render(<MessageContent content={content} />);
    const shown = screen.getByText(source);
    expect(shown.className).toContain('tvq-code');
    expect(container.querySelector('.katex, .katex-error')).toBeNull();
  });

  test.each([
    ['### word ###', 3, 'word'],
    ['# Title', 1, 'Title'],
    ['###### small', 6, 'small'],
  ])('%s is a heading', (content, level, name) => {
    render(<MessageContent content={content} />);
    expect(screen.getByRole('heading', { level, name })).toBeTruthy();
  });

  test('seven # stay text', () => {
    render(<MessageContent content="####### seven" />);
    expect(screen.queryByRole('heading')).toBeNull();
    expect(screen.getByText('####### seven')).toBeTruthy();
  });

  test('an unclosed fence leaves the rest as plain text', () => {
    const { container } = render(<MessageContent content={'Start\n```js\nconst a = 1;\n**not bold?**'} />);
    expect(container.querySelector('pre, code')).toBeNull();
    expect(container.textContent).toContain('```js');
    // The rest is still read as text, with its inline rules.
    expect(screen.getByText('not bold?').tagName).toBe('STRONG');
  });
});

describe('code blocks', () => {
  test('show the language and copy the code', async () => {
    const writeText = vi.fn(async (_text: string) => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    render(<MessageContent content={'```python\nprint("hi")\n\n```'} />);
    expect(screen.getByText('python')).toBeTruthy();
    expect(screen.getByText('print("hi")').closest('pre')?.className).toContain('tvq-code');
    await userEvent.click(screen.getByRole('button', { name: 'Copy' }));
    expect(writeText).toHaveBeenCalledWith('print("hi")');
    expect(await screen.findByText('Copied!')).toBeTruthy();
  });
});

describe('tool cards', () => {
  test('a failed call: closed at first, then its arguments and output', async () => {
    const body = JSON.stringify({ args: { path: '/tmp/a.txt' }, output: 'No such file\nat line 2' });
    render(<MessageContent content={`Trying.\n\`\`\`tool:read_file:error\n${body}\n\`\`\``} />);
    const toggle = screen.getByRole('button', { expanded: false });
    expect(within(toggle).getByText('feilet')).toBeTruthy();
    expect(within(toggle).getByText('read_file')).toBeTruthy();
    expect(within(toggle).getByText('{"path":"/tmp/a.txt"}')).toBeTruthy();
    expect(within(toggle).getByText('▶')).toBeTruthy();
    expect(screen.queryByText('Args')).toBeNull();

    await userEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    expect(within(toggle).getByText('▼')).toBeTruthy();
    expect(screen.getByText('Args').nextElementSibling?.textContent).toBe('{\n  "path": "/tmp/a.txt"\n}');
    // A text output is shown as it is, not as JSON.
    expect(screen.getByText('Output').nextElementSibling?.textContent).toBe('No such file\nat line 2');

    await userEvent.click(toggle);
    expect(screen.queryByText('Args')).toBeNull();
  });

  test.each([
    ['a long argument summary is cut to 77 characters and an ellipsis', { args: { q: 'x'.repeat(100) } }, `${'{"q":"'}${'x'.repeat(71)}…`],
    ['no args: no summary', { output: 1 }, null],
  ])('%s', (_name, body, summary) => {
    render(<MessageContent content={`\`\`\`tool:search\n${JSON.stringify(body)}\n\`\`\``} />);
    const toggle = screen.getByRole('button');
    expect(within(toggle).getByText('verktøy')).toBeTruthy();
    if (summary === null) expect(toggle.textContent).toBe('verktøysearch▶');
    else expect(within(toggle).getByText(summary)).toBeTruthy();
  });

  test.each([
    ['not JSON', 'plain words'],
    ['JSON that is not an object', '[1, 2]'],
  ])('a body that is %s is shown raw when open', async (_name, body) => {
    render(<MessageContent content={`\`\`\`tool:calc\n${body}\n\`\`\``} />);
    await userEvent.click(screen.getByRole('button'));
    expect(screen.queryByText('Args')).toBeNull();
    expect(screen.getByText(body)).toBeTruthy();
  });

  test('absent args and output read as empty objects', async () => {
    render(<MessageContent content={'```tool:noop\n{}\n```'} />);
    await userEvent.click(screen.getByRole('button'));
    expect(screen.getByText('Args').nextElementSibling?.textContent).toBe('{}');
    expect(screen.getByText('Output').nextElementSibling?.textContent).toBe('{}');
  });
});

describe('a long arrival while an answer streams', () => {
  // Its reader came with the send path.
  beforeAll(() => loadIncrementalReader());

  afterEach(() => {
    vi.useRealTimers();
  });

  // Lines of prose with a formula and bold text, long enough for many frames.
  const line = 'A line of prose with \\(x_i\\) and **bold** words, repeated to make a long answer.\n';
  const long = line.repeat(Math.ceil((6.5 * FRAME_SLICE) / line.length));
  const shown = (container: HTMLElement) => container.textContent?.length ?? 0;

  test.each([
    ['arrives at once', [long]],
    ['arrives after a short start', [line.repeat(3), long]],
  ])('is rendered a slice a frame, in order, until it is all there: %s', (_name, arrivals) => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    let content = '';
    const { container, rerender } = render(<MessageContent content="" streaming strip />);
    for (const arrival of arrivals) {
      content += arrival;
      rerender(<MessageContent content={content} streaming strip />);
    }
    let before = shown(container);
    // Each frame adds text, never more than a slice (what shows is shorter than the source: the
    // formula and bold delimiters are not shown).
    expect(before).toBeLessThanOrEqual(2 * FRAME_SLICE);
    let frames = 0;
    const all = content.split('**bold**').length - 1;
    while (container.querySelectorAll('strong').length < all && frames < 20) {
      act(() => vi.advanceTimersToNextFrame());
      frames += 1;
      const now = shown(container);
      expect(now).toBeGreaterThan(before);
      expect(now - before).toBeLessThanOrEqual(FRAME_SLICE);
      before = now;
    }
    expect(frames).toBeGreaterThanOrEqual(4);
    expect(frames).toBeLessThan(20);
    expect(container.textContent).toContain('to make a long answer.');
  });

  test('everything shows at once when the answer ends', () => {
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame'] });
    const { container, rerender } = render(<MessageContent content={long} streaming strip />);
    const all = long.split('**bold**').length - 1;
    expect(container.querySelectorAll('strong').length).toBeLessThan(all / 2);
    rerender(<MessageContent content={long} strip />);
    expect(container.querySelectorAll('strong')).toHaveLength(all);
  });

  test('a stored answer shows whole on its first render', () => {
    const { container } = render(<MessageContent content={long} strip />);
    expect(container.querySelectorAll('strong')).toHaveLength(long.split('**bold**').length - 1);
  });
});

describe('MessageBubble', () => {
  test.each([
    ['empty', ''],
    ['only engine marker lines', '[CTX] turn 3\n  [RECALL] 2 items\n'],
  ])('an answer that is %s shows the generating indicator', (_name, content) => {
    render(<MessageBubble message={message('assistant', content)} />);
    expect(screen.getByRole('status', { name: 'Generating response' })).toBeTruthy();
  });

  test('an answer shows its text without the engine marker lines', () => {
    const { container } = render(<MessageBubble message={message('assistant', '[CTX] x\nHello there')} />);
    expect(container.textContent).toContain('Hello there');
    expect(container.textContent).not.toContain('[CTX]');
  });

  test('a user message is shown as written, and never as generating', () => {
    const { container } = render(<MessageBubble message={message('user', '[CTX] mine')} />);
    expect(container.textContent).toContain('[CTX] mine');
    render(<MessageBubble message={message('user', '')} />);
    expect(screen.queryByRole('status')).toBeNull();
  });

  test.each([
    ['an answer with the savings box on', 'assistant', true, true],
    ['an answer with the savings box off', 'assistant', false, false],
    ['a user message', 'user', true, false],
  ] as const)('details toggle for %s', async (_name, role, showSavingsBox, shown) => {
    useSettingsStore.setState({ showSavingsBox });
    render(<MessageBubble message={message(role, 'Hi')} />);
    const toggle = screen.queryByRole('button', { name: /Details/ });
    expect(toggle !== null).toBe(shown);
    if (toggle) {
      expect(toggle.getAttribute('aria-expanded')).toBe('false');
      await userEvent.click(toggle);
      expect(toggle.getAttribute('aria-expanded')).toBe('true');
    }
  });
});

describe('formatElapsed', () => {
  test.each([
    [0, ''],
    [4.9, ''],
    [5, '5s'],
    [59.9, '59s'],
    [60, '1:00'],
    [65, '1:05'],
    [3599, '59:59'],
    [3600, '60:00'],
  ])('%s s reads "%s"', (seconds, shown) => {
    expect(formatElapsed(seconds)).toBe(shown);
  });
});
