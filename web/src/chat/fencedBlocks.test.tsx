// The code blocks and tool cards are modules of their own: a conversation without one shows at
// once, one with one shows once they are here, whole; a failed load is reported and the next
// messages try again. Each test starts from a fresh copy of the modules, as a window does.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { Message } from '../lib/chatTypes';
import { silenceConsole } from '../test/console';

beforeEach(() => {
  vi.resetModules();
});

afterEach(() => {
  cleanup();
  vi.doUnmock('./CodeBlock');
  vi.restoreAllMocks();
});

const message = (id: string, content: string): Message => ({
  id,
  convId: 'c1',
  role: 'assistant',
  content,
  ts: '2026-01-01T00:00:00Z',
  tokensSaved: 0,
  recallCount: 0,
});

const PROSE = [message('m1', 'Plain **prose** only.')];
const CODE = [message('m1', 'Plain prose.'), message('m2', 'Here:\n```ts\nconst a = 1;\n```\nand a tool:\n```tool:search\n{"args":{"q":"x"}}\n```')];

// The messages as the chat page shows them: through the gate, or the page's empty notice.
async function conversation() {
  const { useFencedBlocksReady } = await import('./fencedBlocks');
  const { MessageContent } = await import('./MessageContent');
  return function Conversation(props: { messages: Message[] }) {
    const shows = useFencedBlocksReady(props.messages);
    if (!shows) return <p>empty conversation</p>;
    return props.messages.map((m) => <MessageContent key={m.id} content={m.content} strip />);
  };
}

test('a conversation without a fenced block shows at once', async () => {
  const Conversation = await conversation();
  render(<Conversation messages={PROSE} />);
  expect(screen.getByText('prose')).toBeTruthy();
});

test('a conversation with one shows once the blocks are here, with every block', async () => {
  const Conversation = await conversation();
  render(<Conversation messages={CODE} />);
  expect(screen.getByText('empty conversation')).toBeTruthy();
  const code = await screen.findByText('const a = 1;');
  // The block with its header and copy button, and the tool card with the tool's name.
  expect(code.closest('figure')?.querySelector('figcaption button')).toBeTruthy();
  expect(screen.getByText('search')).toBeTruthy();
  expect(screen.queryByText('empty conversation')).toBeNull();
});

test('a failed load is reported, and the next messages load again', async () => {
  const { error } = silenceConsole('error');
  let fail = true;
  vi.doMock('./CodeBlock', async (original) => {
    if (fail) throw new Error('the module did not arrive');
    return original();
  });
  const Conversation = await conversation();
  const { rerender } = render(<Conversation messages={CODE} />);
  await vi.waitFor(() => expect(error).toHaveBeenCalledWith('[chat] the code blocks failed to load:', expect.anything()));
  expect(screen.getByText('empty conversation')).toBeTruthy();

  fail = false;
  rerender(<Conversation messages={[...CODE]} />);
  expect(await screen.findByText('const a = 1;')).toBeTruthy();
});
