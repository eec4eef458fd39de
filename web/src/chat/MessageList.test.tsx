import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Message } from '../lib/chatTypes';
import { useChatStore } from '../stores/chatStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { takeOverLinkPress } from './answerLinks';
import { loadFencedBlocks } from './fencedBlocks';
import { loadIncrementalReader } from './messageReader';
import { MessageList } from './MessageList';
import { autoScrollAction, buildOffsets, rowsInBand, type ListChange, type ScrollAction } from './messageWindow';

// The host as the link rule sees it: every command is recorded.
const host = vi.hoisted(() => ({ calls: [] as [string, Record<string, unknown>][] }));
vi.mock('../shell/core', async (original) => ({
  ...(await original<typeof import('../shell/core')>()),
  invoke: async (command: string, args: Record<string, unknown> = {}) => {
    host.calls.push([command, args]);
    return null;
  },
}));

function message(id: string, role: Message['role'], content: string, convId = 'c1'): Message {
  return { id, convId, role, content, ts: '2026-01-01T00:00:00Z', tokensSaved: 0, recallCount: 0 };
}

function conversation(count: number, convId = 'c1'): Message[] {
  return Array.from({ length: count }, (_, i) =>
    message(`${convId}-${i}`, i % 2 === 0 ? 'user' : 'assistant', `Message number ${i}`, convId),
  );
}

// Animation frames run only when the test says so, with the time it gives.
const frames = new Map<number, FrameRequestCallback>();
let nextFrame = 1;
function runFrame(time: number) {
  const pending = [...frames.values()];
  frames.clear();
  for (const callback of pending) callback(time);
}

beforeEach(() => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS });
  useChatStore.setState({ isLoading: false });
  host.calls.length = 0;
  frames.clear();
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
    frames.set(nextFrame, callback);
    return nextFrame++;
  });
  vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((id) => void frames.delete(id));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('autoScrollAction', () => {
  const base: ListChange = { previousCount: 4, count: 4, previousFirstId: 'a', firstId: 'a', distanceFromBottom: 0 };
  test.each<[string, Partial<ListChange>, ScrollAction]>([
    ['a message added while far up', { count: 5, distanceFromBottom: 5000 }, 'smooth'],
    ['a message added at the end', { count: 5 }, 'smooth'],
    ['growth within the slack', { distanceFromBottom: 119 }, 'instant'],
    ['growth at the slack', { distanceFromBottom: 120 }, 'none'],
    ['growth while far up', { distanceFromBottom: 900 }, 'none'],
    ['a message removed while far up', { count: 3, distanceFromBottom: 900 }, 'none'],
    ['the first messages arrive', { previousCount: 0, count: 2000, previousFirstId: undefined, distanceFromBottom: 0 }, 'open'],
    ['another conversation replaces the list', { count: 2000, firstId: 'b', distanceFromBottom: 900 }, 'open'],
    ['the list is emptied', { count: 0, firstId: undefined, distanceFromBottom: 900 }, 'none'],
  ])('%s: %s', (_name, change, action) => {
    expect(autoScrollAction({ ...base, ...change })).toBe(action);
  });
});

describe('rowsInBand', () => {
  const offsets = buildOffsets([100, 50, 200, 100]); // tops 0, 100, 150, 350; end 450
  test.each([
    [0, 100, { start: 0, end: 1 }],
    [99, 101, { start: 0, end: 2 }],
    [160, 340, { start: 2, end: 3 }],
    [-500, 10_000, { start: 0, end: 4 }],
    [449, 2000, { start: 3, end: 4 }],
    [200, 200, { start: 0, end: 0 }],
  ])('[%s, %s)', (top, bottom, rows) => {
    expect(rowsInBand(offsets, top, bottom)).toEqual(rows);
  });
});

// The list in jsdom, with the scroll metrics a laid-out page would have.
function renderList(messages: Message[]) {
  const view = render(<MessageList messages={messages} />);
  const element = screen.getByTestId('message-list');
  const metrics = { scrollHeight: 3000, clientHeight: 500 };
  Object.defineProperty(element, 'scrollHeight', { configurable: true, get: () => metrics.scrollHeight });
  Object.defineProperty(element, 'clientHeight', { configurable: true, get: () => metrics.clientHeight });
  const scrollTo = (top: number) => {
    element.scrollTop = top;
    fireEvent.scroll(element);
  };
  return { ...view, element, metrics, scrollTo };
}

describe('following new content', () => {
  test('a new message scrolls to the end smoothly, even when the user had scrolled up', () => {
    const messages = conversation(3);
    const { element, rerender, scrollTo } = renderList(messages);
    scrollTo(0);
    rerender(<MessageList messages={[...messages, message('new', 'user', 'Another question')]} />);
    runFrame(1000); // the scroll starts here
    runFrame(1100);
    const midway = element.scrollTop;
    expect(midway).toBeGreaterThan(0);
    expect(midway).toBeLessThan(2500);
    runFrame(2000);
    expect(element.scrollTop).toBe(2500);
    expect(frames.size).toBe(0);
  });

  test('text growing in the last answer is followed at once within 120 px of the end', () => {
    const messages = conversation(4);
    const { element, metrics, rerender, scrollTo } = renderList(messages);
    scrollTo(2400); // 100 px from the end
    metrics.scrollHeight = 3040;
    rerender(<MessageList messages={[...messages.slice(0, 3), { ...messages[3]!, content: 'Message number 3, and more' }]} />);
    expect(element.scrollTop).toBe(2400); // not before the next frame
    runFrame(16);
    expect(element.scrollTop).toBe(2540);
  });

  test('text growing in the last answer is not followed from further up', () => {
    const messages = conversation(4);
    const { element, metrics, rerender, scrollTo } = renderList(messages);
    scrollTo(2000); // 500 px from the end
    metrics.scrollHeight = 3040;
    rerender(<MessageList messages={[...messages.slice(0, 3), { ...messages[3]!, content: 'Message number 3, and more' }]} />);
    runFrame(16);
    expect(element.scrollTop).toBe(2000);
  });

  test('another conversation opens at its end at once', () => {
    const { element, rerender, scrollTo } = renderList(conversation(4));
    scrollTo(100);
    rerender(<MessageList messages={conversation(6, 'c2')} />);
    expect(element.scrollHeight - element.scrollTop - element.clientHeight).toBeLessThanOrEqual(0);
    expect(frames.size).toBe(0);
  });

  test('a pending frame is replaced by a newer request and dropped when the list goes away', () => {
    const messages = conversation(3);
    const { rerender, unmount, scrollTo } = renderList(messages);
    scrollTo(0);
    rerender(<MessageList messages={[...messages, message('n1', 'user', 'a')]} />);
    rerender(<MessageList messages={[...messages, message('n1', 'user', 'a'), message('n2', 'assistant', '')]} />);
    expect(frames.size).toBe(1);
    unmount();
    expect(frames.size).toBe(0);
  });
});

describe('long conversations', () => {
  test('only the rows near the view are rendered, starting at the end', () => {
    const { container } = renderList(conversation(2000));
    const rows = container.querySelectorAll('[data-row-id]');
    expect(rows.length).toBeGreaterThan(0);
    expect(rows.length).toBeLessThan(100);
    expect(rows[rows.length - 1]?.getAttribute('data-row-id')).toBe('c1-1999');
  });

  test('scrolling to the top renders the first rows', () => {
    const { container, scrollTo } = renderList(conversation(2000));
    scrollTo(0);
    expect(container.querySelector('[data-row-id="c1-0"]')).not.toBeNull();
    expect(container.querySelector('[data-row-id="c1-1999"]')).toBeNull();
  });
});

describe('the answer being received', () => {
  // Its reader and its code blocks came with the send path.
  beforeAll(() => Promise.all([loadIncrementalReader(), loadFencedBlocks()]));

  const open = 'Here it is:\n```ts\nconst a = 1;\n``';

  test('shows its open fence as a code block, without the backticks', () => {
    useChatStore.setState({ isLoading: true });
    const { container } = render(<MessageList messages={[message('q', 'user', 'Code?'), message('a', 'assistant', open)]} />);
    expect(container.querySelector('pre code')?.textContent).toBe('const a = 1;');
    expect(container.querySelector('[data-role="assistant"]')?.textContent).not.toContain('`');
  });

  test('is read as a whole once it is complete, and earlier answers always are', () => {
    useChatStore.setState({ isLoading: true });
    const messages = [message('a1', 'assistant', open), message('q', 'user', 'More?'), message('a2', 'assistant', 'Sure')];
    const { container, rerender } = render(<MessageList messages={messages} />);
    // Not the last answer: not growing, so its unclosed fence stays text.
    expect(container.querySelector('pre')).toBeNull();
    expect(container.textContent).toContain('```ts');
    useChatStore.setState({ isLoading: false });
    rerender(<MessageList messages={[messages[0]!]} />);
    expect(container.querySelector('pre')).toBeNull();
    expect(container.textContent).toContain('```ts');
  });
});

describe('links in answers', () => {
  test.each([
    ['https://example.com/a?b=1', 'https://example.com/a?b=1'],
    ['http://example.com', 'http://example.com/'],
    ['  HTTPS://Example.com/x ', 'https://example.com/x'],
    ['javascript:alert(1)', null],
    ['JAVASCRIPT:alert(1)', null],
    ['data:text/html,<script>alert(1)</script>', null],
    ['file:///etc/passwd', null],
    ['tvq://localhost/settings', null],
    ['mailto:someone@example.com', null],
    ['/settings', null],
    ['#top', null],
    ['', null],
  ])('a press on %j opens %j in the system browser, and never navigates the view', (href, opened) => {
    render(
      <div onClick={takeOverLinkPress} onAuxClick={takeOverLinkPress}>
        <a href={href}>
          <span>link</span>
        </a>
      </div>,
    );
    const link = screen.getByText('link');
    const notPrevented = fireEvent.click(link);
    expect(notPrevented).toBe(false);
    expect(host.calls).toEqual(opened === null ? [] : [['plugin:shell|open', { path: opened }]]);
    // The middle button opens nothing and does not navigate either.
    expect(fireEvent(link, new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 }))).toBe(false);
    expect(host.calls.length).toBe(opened === null ? 0 : 1);
  });

  test('the message list takes over link presses inside it', () => {
    render(<MessageList messages={conversation(1)} />);
    const list = screen.getByTestId('message-list');
    const link = document.createElement('a');
    link.href = 'javascript:alert(1)';
    link.textContent = 'x';
    list.querySelector('[data-row-id]')?.append(link);
    expect(fireEvent.click(link)).toBe(false);
    expect(host.calls).toEqual([]);
  });
});
