// The benchmark page. After a warm-up (a short conversation that shows every construct, so fonts,
// styles and the script engine are warm, as they are when a user opens the chat), it opens a
// long mixed conversation in the message list (or, for comparison, with every bubble rendered),
// scrolls it, jumps in it, streams an answer into it and switches to other long conversations.
// The figures go to window.__BENCH__ for the runner. `?mode=showcase` only shows the short
// conversation, for a look at the design; `&theme=light` switches the theme.
import { Profiler } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { loadFencedBlocks } from '../../web/src/chat/fencedBlocks';
import { MessageBubble } from '../../web/src/chat/MessageBubble';
import { MessageList } from '../../web/src/chat/MessageList';
import { loadIncrementalReader } from '../../web/src/chat/messageReader';
import type { Message } from '../../web/src/lib/chatTypes';
import { mixedConversation, showcaseConversation } from './conversation';
import { frame, frames, painted, round, stats } from './measure';
import './styles.css';

const params = new URLSearchParams(location.search);
const mode = params.get('mode') ?? 'list';
const count = Number(params.get('count') ?? 2000);
document.documentElement.classList.toggle('dark', params.get('theme') !== 'light');

// React's own time (only with the profiling build, see vite.config.mts): every commit's render
// duration, summed per phase of the run.
const react = { commits: 0, ms: 0 };
const onRender = (_id: string, _phase: string, actualDuration: number) => {
  react.commits += 1;
  react.ms += actualDuration;
};
const takeReact = () => {
  const taken = { commits: react.commits, ms: Math.round(react.ms) };
  react.commits = 0;
  react.ms = 0;
  return taken;
};

function Everything(props: { messages: readonly Message[] }) {
  return (
    <div data-bench-scroll className="min-h-0 flex-1 overflow-y-auto">
      <div className="mx-auto w-full max-w-[896px] px-6 py-6">
        {props.messages.map((message) => (
          <div key={message.id} data-bench-row className="py-2">
            <MessageBubble message={message} />
          </div>
        ))}
      </div>
    </div>
  );
}

function Page(props: { messages: readonly Message[] }) {
  return (
    <Profiler id="page" onRender={onRender}>
      <div className="flex h-full flex-col bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
        {mode === 'all' ? <Everything messages={props.messages} /> : <MessageList messages={props.messages} />}
      </div>
    </Profiler>
  );
}

async function run() {
  const container = document.getElementById('root');
  if (!container) return;
  const root = createRoot(container);
  // What the chat page has once it has shown (and a stream once the send path is here): the code
  // blocks and tool cards, and the incremental reader of a streaming answer.
  await Promise.all([loadFencedBlocks(), loadIncrementalReader()]);
  const show = (messages: readonly Message[]) => flushSync(() => root.render(<Page messages={messages} />));

  show(showcaseConversation());
  await document.fonts.ready;
  await frames(10);
  if (mode === 'showcase') {
    (window as { __BENCH__?: unknown }).__BENCH__ = { ready: true };
    return;
  }
  takeReact();

  // Opening a long conversation: from the update until the frame that shows it.
  const open = async (messages: readonly Message[]) => {
    const start = performance.now();
    show(messages);
    const committed = performance.now();
    const shown = await painted();
    return { commit: round(committed - start), paint: round(shown - start) };
  };
  let messages = mixedConversation(count, 1);
  const first = await open(messages);
  await frames(10);
  const reactOpen = takeReact();

  const scroller = document.querySelector<HTMLElement>('[data-testid="message-list"], [data-bench-scroll]');
  if (!scroller) throw new Error('no scroll container');
  const endAfterOpen = scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight;

  // Fast wheel-like scrolling upwards: 100 px every frame for 300 frames. A row in the middle of
  // the view must move down by exactly those 100 px, however the rows above it were measured.
  const intervals: number[] = [];
  const drift: number[] = [];
  const middleRow = () => {
    const box = scroller.getBoundingClientRect();
    const y = box.top + box.height / 2;
    for (const row of scroller.querySelectorAll<HTMLElement>('[data-row-id], [data-bench-row]')) {
      const rect = row.getBoundingClientRect();
      if (rect.top <= y && rect.bottom > y) return { row, top: rect.top };
    }
    return null;
  };
  // Each step scrolls from a task, and reads the page again in a task after the next frame, when
  // that frame has been laid out, measured and painted.
  let last = await frame();
  for (let i = 0; i < 300; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    const before = middleRow();
    const from = scroller.scrollTop;
    scroller.scrollTop -= 100;
    const now = await frame();
    intervals.push(now - last);
    last = now;
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (before?.row.isConnected && from >= 100) drift.push(Math.abs(before.row.getBoundingClientRect().top - before.top - 100));
  }
  // Back down over the same rows: now every one of them has been measured.
  const backIntervals: number[] = [];
  last = await frame();
  for (let i = 0; i < 300; ++i) {
    await new Promise((resolve) => setTimeout(resolve, 0));
    scroller.scrollTop += 100;
    const now = await frame();
    backIntervals.push(now - last);
    last = now;
  }
  const reactScroll = takeReact();

  // Jumps to far places (a drag of the scroll bar): time until the frame after the jump.
  const jumps: number[] = [];
  for (let i = 0; i < 20; ++i) {
    const target = ((i * 7919) % 100) / 100;
    const start = performance.now();
    scroller.scrollTop = target * (scroller.scrollHeight - scroller.clientHeight);
    jumps.push((await painted()) - start);
  }
  const reactJumps = takeReact();

  // Streaming into a new last answer at the end, one update per frame.
  scroller.scrollTop = scroller.scrollHeight;
  await frames(5);
  messages = [...messages, { ...messages[1]!, id: 'streamed', content: '' }];
  show(messages);
  const updates: number[] = [];
  let text = '';
  for (let i = 0; i < 200; ++i) {
    text += i % 40 === 39 ? '\n\n' : `word${i} `;
    messages = [...messages.slice(0, -1), { ...messages[messages.length - 1]!, content: text }];
    const start = performance.now();
    show(messages);
    updates.push(performance.now() - start);
    await frame();
  }
  await frames(5);
  const endAfterStream = scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight;
  const reactStream = takeReact();

  // Switching between long conversations, by way of a short one.
  const switches: number[] = [];
  for (let seed = 2; seed <= 4; ++seed) {
    show(showcaseConversation());
    await frames(10);
    switches.push((await open(mixedConversation(count, seed))).paint);
    await frames(10);
  }

  // Opening a short conversation whose last answer is 120,000 unclosed formula openers, by way of
  // a short one: the commit is the script's part (reading and rendering), the paint the whole.
  show(showcaseConversation());
  await frames(10);
  const hostile = mixedConversation(19, 5);
  const hostileOpen = await open([
    ...hostile,
    { id: 'hostile', convId: hostile[0]?.convId ?? 'c', role: 'assistant', content: '\\('.repeat(120_000), ts: '2026-01-01T00:00:00Z', tokensSaved: 0, recallCount: 0 },
  ]);
  await frames(10);

  (window as { __BENCH__?: unknown }).__BENCH__ = {
    ready: true,
    mode,
    count,
    hostileOpen,
    renderedRows: document.querySelectorAll('[data-row-id], [data-bench-row]').length,
    open: first,
    switchOpenMs: stats(switches),
    distanceFromEndAfterOpen: Math.round(endAfterOpen),
    scrollFrameMs: stats(intervals),
    scrollDriftPx: stats(drift),
    scrollBackFrameMs: stats(backIntervals),
    jumpToPaintMs: stats(jumps),
    streamUpdateMs: stats(updates),
    distanceFromEndAfterStream: Math.round(endAfterStream),
    react: { open: reactOpen, scroll: reactScroll, jumps: reactJumps, stream: reactStream },
  };
}

run().catch((error: unknown) => {
  (window as { __BENCH__?: unknown }).__BENCH__ = { ready: true, error: String(error) };
});
