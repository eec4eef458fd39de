import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { takeOverLinkPress } from './answerLinks';
import { SourceLink } from './SourceLink';

// Only the shell's invoke is scripted: every command is recorded.
const host = vi.hoisted(() => ({ calls: [] as [string, Record<string, unknown>][] }));
vi.mock('../shell/core', async (original) => ({
  ...(await original<typeof import('../shell/core')>()),
  invoke: async (command: string, args: Record<string, unknown> = {}) => {
    host.calls.push([command, args]);
    return null;
  },
}));

afterEach(cleanup);

beforeEach(() => {
  host.calls.length = 0;
});

describe('a source under an answer', () => {
  test.each([
    ['javascript:', 'javascript:alert(1)'],
    ['file:', 'file:///etc/passwd'],
    ['data:', 'data:text/html,<b>x</b>'],
    ['a relative address', '/settings'],
    ['our own scheme', 'tvq://localhost/chat'],
    ['plain http', 'http://example.org/a'],
    ['credentials in it', 'https://user:secret@example.org/a'],
    ['a user name in it', 'https://user@example.org/a'],
  ])('with a %s address is text, not a link', (_name, url) => {
    render(<SourceLink title="Source" url={url} />);
    expect(screen.getByText('Source').closest('a')).toBeNull();
    expect(host.calls).toEqual([]);
  });

  test('a title holding markup is shown as text', () => {
    const { container } = render(<SourceLink title={'<img src=x onerror="alert(1)">'} url="https://example.org/a" />);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByRole('link').textContent).toBe('<img src=x onerror="alert(1)">');
  });

  test('an https source opens in the system browser once per press, not in the window', () => {
    // Inside the message list, which takes over the presses on every link in it as well.
    render(
      <div onClick={takeOverLinkPress} onAuxClick={takeOverLinkPress}>
        <SourceLink title="Docs" url=" https://example.org/docs?a=1 " />
      </div>,
    );
    const link = screen.getByRole('link', { name: 'Docs' });
    expect(fireEvent.click(link)).toBe(false);
    expect(host.calls).toEqual([['plugin:shell|open', { path: 'https://example.org/docs?a=1' }]]);
    expect(fireEvent(link, new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 }))).toBe(false);
    expect(host.calls).toHaveLength(1);
  });
});
