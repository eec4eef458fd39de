// The typing benchmark page: the chat page's column (`ChatView`: the message list, the input bar and
// what sits around them) over a conversation of a few hundred messages, with the interface's own
// send and stream code behind the input. Only the host is scripted, as in the interface's tests
// (web/src/test/fakeChatHost.ts): the command channel's replies, the stream events through
// window.__TVQ_CHANNEL__, and an SQL plug-in that answers empty. The runner (typing.ts) types
// into the input over WebDriver, so the keys are WebKit's own trusted events; the page measures.
//
// Query:
//   stream=1    the runner sends a prompt (Enter in the input) and the host answers it with chunks
//               at `rate` per second while the keys are typed
//   hold=1      the input is kept enabled while the answer streams: the page takes the disabled
//               attribute off again whenever it is set (what typing would cost if it were allowed)
//   view=split  in place of ChatView: the message list and the input bar side by side, each with its
//               own store subscription, so a reveal tick does not render the input again
//   count=N     messages in the open conversation (default 300)
//   rate=N      chunks per second (default 6000)
//   feed=batch  the chunks due are delivered together every 4 ms rather than each in a task of
//               its own (to tell the cost of one task per event from the cost of the chunk)
//   answer=prose  the streamed answer is prose alone (paragraphs with bold text), without code
//               blocks, tool cards or formulas
//   css=NAME    a diagnosis: a style rule added to the page (see DIAGNOSTIC_CSS)
//   follow=0    a diagnosis: when measuring starts the list is scrolled to its top, so the
//               growing answer is far below the view (and not rendered) while it streams
//   long=N      one finished answer of about N characters (the end-to-end test's mix of prose,
//               headings, bold, inline and display formulas and code blocks) closes the open
//               conversation, so its end is in view while the keys are typed
//   auto=S      no runner: the page sends its prompt itself (as a prompt handed to the input
//               that sends itself), measures the stream for S seconds without keys and puts the
//               figures in window.__BENCH__ (for profiling the page with other tools)
//
// Control (window.__TYPING__, for the runner): `state`; `arm(delayMs)` starts measuring after
// `delayMs`; `elapsed()` is the time measured so far; `finish()` stops measuring, ends the
// stream, waits until the answer is shown in full and puts the figures in window.__BENCH__.
import './pageErrors';
import katex from 'katex';
import { Profiler, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { ChatView } from '../../web/src/chat/ChatView';
import { loadFencedBlocks } from '../../web/src/chat/fencedBlocks';
import { InputBar } from '../../web/src/chat/InputBar';
import { MessageList } from '../../web/src/chat/MessageList';
import { loadIncrementalReader } from '../../web/src/chat/messageReader';
import { segmentContent } from '../../web/src/chat/segmentMessage';
import { AnswerReader } from '../../web/src/chat/streamedText';
import { REVEAL_TICK_MS } from '../../web/src/chat/send/reveal';
import { contentGrowth, stripQuarnTags, useChatStore } from '../../web/src/stores/chatStore';
import { INITIAL_MODEL_STATE, useModelStore } from '../../web/src/stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../../web/src/stores/settingsStore';
import { chatHost, installChatHost, type StreamCall } from '../../web/src/test/fakeChatHost';
import type { Message } from '../../web/src/lib/chatTypes';
import { mixedConversation, streamedAnswerFragments } from './conversation';
import { frames, round, stats } from './measure';
import './styles.css';

const params = new URLSearchParams(location.search);
const streamed = params.get('stream') === '1';
const hold = params.get('hold') === '1';
const view = params.get('view') === 'split' ? 'split' : 'chat';
const count = Number(params.get('count') ?? 300);
const rate = Number(params.get('rate') ?? 6000);
const batched = params.get('feed') === 'batch';
const autoSeconds = Number(params.get('auto') ?? 0);
const prose = params.get('answer') === 'prose';
const longChars = Number(params.get('long') ?? 0);
// Style rules that test where the rendering time goes; none of them is the interface's.
const DIAGNOSTIC_CSS: Record<string, string> = {
  // The leaf blocks of messages (paragraphs, headings, formulas, code, tool cards) out of view
  // are neither laid out nor painted.
  cv: '.tvq-message .tvq-flow > :not(.tvq-flow) { content-visibility: auto; contain-intrinsic-size: auto 1.5em; }',
  // The bubbles' rows are blocks rather than column flex boxes, each bubble as wide as its content
  // (what a flex item at the start gets), so the flex layout does not lay a bubble out again.
  block: ':has(> .tvq-message) { display: block !important; } .tvq-message { width: fit-content; }',
  // Every group of blocks but the last two of a message contains its layout, style and paint.
  contain: '.tvq-group:not(:nth-last-child(-n + 2)) { contain: layout style paint; }',
  // Every group of blocks but the last of a message is neither laid out nor painted out of view.
  cvgroup: '.tvq-group:not(:last-child) { content-visibility: auto; contain-intrinsic-size: auto 800px; }',
  // Formulas without positioned parts: the typesetter's output places its parts with relative
  // positions, each a layer of the page's own stacking context (the formulas then look wrong).
  static: '.tvq-message .katex, .tvq-message .katex * { position: static !important; }',
  // Every group of blocks is a stacking context of its own, so the positioned parts of its
  // formulas are ordered within it rather than in one list for the whole page.
  isolate: '.tvq-group { isolation: isolate; }',
  // Nothing in a message clips or scrolls sideways (formulas, code, tool cards): no layer for them.
  noscroll: '.tvq-message .tvq-scroll-x, .tvq-message .overflow-hidden { overflow: visible !important; }',
  // Every group of blocks of a message but its last three is left out (the answer then looks
  // short): what the growing end costs without the settled part of the answer.
  hideold: '.tvq-message .tvq-flow > .tvq-group:not(:nth-last-child(-n + 3)) { display: none; }',
  // The message list's content is a layer of its own, so that following the end moves it rather
  // than painting the whole view again.
  layer: '[data-testid="message-list"] > div { will-change: transform; }',
  // The typeset formulas of messages are left out (the answer then lacks them): what laying out
  // and painting the formulas' boxes costs.
  nokatex: '.tvq-message .katex { display: none !important; }',
  // The messages are laid out but not painted (nothing of them shows): what painting them costs.
  invis: '.tvq-message { visibility: hidden !important; }',
};
const diagnostic = DIAGNOSTIC_CSS[params.get('css') ?? ''];
if (diagnostic) {
  const style = document.createElement('style');
  style.textContent = diagnostic;
  document.head.append(style);
}

type Cause = 'tick' | 'key' | 'other';

// --- what is recorded while measuring ------------------------------------------------------

interface Key {
  // The key event's own time stamp, when it was handled, and whether WebKit made it (trusted).
  stamp: number;
  handled: number;
  trusted: boolean;
  // The input's value changed on this key; then the times from the stamp to the next frame and
  // to a task after that frame.
  changed: boolean;
  toFrame: number;
  toPaint: number;
}

let measuring = false;
let measureStart = 0;
let measureEnd = 0;
const keys: Key[] = [];
const frameIntervals: { at: number; ms: number }[] = [];
const backlog: { at: number; chars: number }[] = [];
// Each reveal tick, with the parts of it timed inside: React's render (with the profiling build),
// the bubble's reading of the answer, the typesetting of formulas (and how many), the characters
// it showed.
interface Tick {
  at: number;
  ms: number;
  react: number;
  reading: number;
  tex: number;
  formulas: number;
  chars: number;
  layout: number;
  html: number;
}
const ticks: Tick[] = [];
let tickParts = { react: 0, reading: 0, tex: 0, formulas: 0, layout: 0, html: 0, chars: 0 };
// React commits that no tick caused (the frame slices, far groups turning into boxes and back),
// and the main thread's long stalls (the 4 ms probe below, late by more than 30 ms).
const otherCommits: { at: number; ms: number }[] = [];
const stalls: { at: number; ms: number }[] = [];
const react = new Map<string, Record<Cause, { commits: number; ms: number }>>();
let cause: Cause = 'other';
// Where the page's main thread spends the measured time (ms): the stream's event handlers, the
// frame callbacks, the resize observers, and each frame's rendering update (from its first frame
// callback until a task queued by it runs: callbacks, style, layout, observers, paint; tasks
// queued before that one count too). WebKit also lays out from a timer of its own between frames,
// which none of these covers; `busy` (below) covers everything.
const spent = { chunks: 0, frameCallbacks: 0, resizeObservers: 0, renderingUpdates: 0 };
const updates: { at: number; ms: number }[] = [];

const nativeRequestFrame = window.requestAnimationFrame.bind(window);
let frameStartedAt = 0;
let frameStamp = -1;
window.requestAnimationFrame = (callback: FrameRequestCallback) =>
  nativeRequestFrame((time) => {
    const start = performance.now();
    if (time !== frameStamp) {
      frameStamp = time;
      frameStartedAt = start;
    }
    try {
      callback(time);
    } finally {
      if (measuring) spent.frameCallbacks += performance.now() - start;
    }
  });

const NativeResizeObserver = window.ResizeObserver;
window.ResizeObserver = class extends NativeResizeObserver {
  constructor(callback: ResizeObserverCallback) {
    super((entries, observer) => {
      const start = performance.now();
      try {
        callback(entries, observer);
      } finally {
        if (measuring) spent.resizeObservers += performance.now() - start;
      }
    });
  }
};

const afterUpdate = new MessageChannel();
afterUpdate.port1.onmessage = (event: MessageEvent<number>) => {
  if (!measuring) return;
  const ms = performance.now() - event.data;
  spent.renderingUpdates += ms;
  updates.push({ at: event.data, ms });
};

// The reveal's 16 ms timer, timed: from the tick's start until the work it started in microtasks
// (the store update, React's synchronous render and commit of the list) has run.
const nativeSetInterval = window.setInterval.bind(window);
window.setInterval = ((handler: TimerHandler, timeout?: number, ...rest: unknown[]) => {
  if (timeout !== REVEAL_TICK_MS || typeof handler !== 'function') return nativeSetInterval(handler, timeout, ...rest);
  return nativeSetInterval(() => {
    const start = performance.now();
    cause = 'tick';
    tickParts = { react: 0, reading: 0, tex: 0, formulas: 0, layout: 0, html: 0, chars: shownChars() };
    (handler as () => void)();
    queueMicrotask(() => {
      cause = 'other';
      const parts = { ...tickParts, chars: shownChars() - tickParts.chars };
      tickParts = { react: 0, reading: 0, tex: 0, formulas: 0, layout: 0, html: 0, chars: 0 };
      if (measuring) ticks.push({ at: start, ms: performance.now() - start, ...parts });
    });
  }, timeout);
}) as typeof window.setInterval;

// The reading and typesetting time of each tick.
const timed = <A extends unknown[], R>(run: (...args: A) => R, add: (ms: number) => void) =>
  function (this: unknown, ...args: A): R {
    const start = performance.now();
    try {
      return run.apply(this, args);
    } finally {
      add(performance.now() - start);
    }
  };
const readerProto = AnswerReader.prototype as unknown as Record<'read' | 'segments', (...args: unknown[]) => unknown>;
for (const name of ['read', 'segments'] as const) readerProto[name] = timed(readerProto[name], (ms) => (tickParts.reading += ms));
const typeset = katex.renderToString.bind(katex);
katex.renderToString = timed(typeset, (ms) => {
  tickParts.tex += ms;
  tickParts.formulas += 1;
});

// JSON of a megabyte (the answer's partial writes to the database go through the command channel
// as JSON; the scripted host here parses them again): every call of 1 ms or more.
const slowJson: { at: number; ms: number }[] = [];
for (const name of ['stringify', 'parse'] as const) {
  const native = JSON[name] as (...args: unknown[]) => unknown;
  (JSON as unknown as Record<string, unknown>)[name] = function (...args: unknown[]) {
    const start = performance.now();
    try {
      return native.apply(JSON, args);
    } finally {
      const ms = performance.now() - start;
      if (measuring && ms >= 1) slowJson.push({ at: start, ms });
    }
  };
}

// Layout read by script (forced when the page has changed since the last rendering update) and
// markup set as HTML (the typesetter's output), timed as well.
const rect = Element.prototype.getBoundingClientRect;
Element.prototype.getBoundingClientRect = timed(rect, (ms) => (tickParts.layout += ms));
const htmlSetter = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
if (htmlSetter?.set) {
  const set = htmlSetter.set;
  Object.defineProperty(Element.prototype, 'innerHTML', {
    ...htmlSetter,
    set: timed(function (this: Element, value: string) {
      set.call(this, value);
    }, (ms) => (tickParts.html += ms)),
  });
}

// How much of the time the main thread could not run a 4 ms timer: the sum of every delay beyond
// its period. Everything the page does counts, the engine's own work (garbage collection, event
// dispatch, layout) included. The page at rest reads about 20 %: the timer itself runs late by
// up to the clock's whole millisecond.
let blocked = 0;
let lastProbe = 0;
nativeSetInterval(() => {
  const now = performance.now();
  if (measuring && lastProbe > 0) blocked += Math.max(0, now - lastProbe - 4);
  if (measuring && lastProbe > 0 && now - lastProbe > 30) stalls.push({ at: lastProbe, ms: now - lastProbe });
  lastProbe = now;
}, 4);

// React's own time per commit, by what caused it (only with React's profiling build).
const onRender = (id: string, _phase: string, actualDuration: number) => {
  if (!measuring) return;
  if (cause === 'tick') tickParts.react += actualDuration;
  else if (cause === 'other' && actualDuration >= 1) otherCommits.push({ at: performance.now() - actualDuration, ms: actualDuration });
  let entry = react.get(id);
  if (!entry) {
    entry = { tick: { commits: 0, ms: 0 }, key: { commits: 0, ms: 0 }, other: { commits: 0, ms: 0 } };
    react.set(id, entry);
  }
  entry[cause].commits += 1;
  entry[cause].ms += actualDuration;
};
const profiled = (id: string, children: ReactNode) => (
  <Profiler id={id} onRender={onRender}>
    {children}
  </Profiler>
);

const shownChars = () => {
  const last = useChatStore.getState().messages.at(-1);
  return last?.role === 'assistant' ? last.content.length : 0;
};

document.addEventListener(
  'keydown',
  (event) => {
    if (!measuring) return;
    keys.push({
      stamp: event.timeStamp,
      handled: performance.now(),
      trusted: event.isTrusted,
      changed: false,
      toFrame: NaN,
      toPaint: NaN,
    });
  },
  true,
);
document.addEventListener(
  'input',
  () => {
    cause = 'key';
    const key = keys.at(-1);
    if (!measuring || !key || key.changed) return;
    key.changed = true;
    requestAnimationFrame(() => {
      key.toFrame = performance.now() - key.stamp;
      setTimeout(() => {
        key.toPaint = performance.now() - key.stamp;
      }, 0);
    });
  },
  true,
);
window.addEventListener('input', () => queueMicrotask(() => (cause = 'other')));

// Every frame while measuring: its interval, and the reveal's backlog (text received but not shown).
let received = 0;
let lastFrame = 0;
function onFrame(time: number) {
  if (!measuring) return;
  if (lastFrame > 0) frameIntervals.push({ at: time, ms: time - lastFrame });
  lastFrame = time;
  afterUpdate.port2.postMessage(frameStartedAt);
  if (streamed) backlog.push({ at: performance.now(), chars: received - shownChars() });
  requestAnimationFrame(onFrame);
}

// --- the host's side of the stream ---------------------------------------------------------

// The streamed answer (see streamedAnswerFragments), each fragment as the proxy's chunk line.
const pieces = streamedAnswerFragments(prose).map((fragment) => ({
  line: JSON.stringify({
    id: 'chatcmpl-bench',
    object: 'chat.completion.chunk',
    choices: [{ index: 0, delta: { content: fragment } }],
  }),
  chars: fragment.length,
}));

let stream: { call: StreamCall; started: number; stop(): Promise<number> } | null = null;
let delivered = 0;
let deliveredAtEnd = 0;

// Chunks at `rate` per second, each delivered in a task of its own, as the host's events arrive.
function feed(call: StreamCall) {
  call.headers({ 'content-type': 'text/event-stream' });
  const started = performance.now();
  const channel = new MessageChannel();
  let finished: (at: number) => void = () => {};
  const deliver = (index: number) => {
    const piece = pieces[index % pieces.length];
    if (!piece) return;
    call.data(piece.line);
    received += piece.chars;
    delivered += 1;
  };
  channel.port1.onmessage = (event: MessageEvent<number>) => {
    const index = event.data;
    if (index < 0) {
      call.finish();
      finished(performance.now());
      return;
    }
    const start = performance.now();
    deliver(index);
    if (measuring) spent.chunks += performance.now() - start;
  };
  let sent = 0;
  const timer = nativeSetInterval(() => {
    const due = Math.floor(((performance.now() - started) / 1000) * rate);
    if (batched) {
      const start = performance.now();
      for (; sent < due; ++sent) deliver(sent);
      if (measuring) spent.chunks += performance.now() - start;
    } else {
      for (; sent < due; ++sent) channel.port2.postMessage(sent);
    }
  }, 4);
  stream = {
    call,
    started,
    stop: () => {
      clearInterval(timer);
      return new Promise<number>((resolve) => {
        finished = resolve;
        channel.port2.postMessage(-1);
      });
    },
  };
}

function installHost() {
  installChatHost();
  const handler = (window as unknown as { webkit: { messageHandlers: { tvq: { postMessage(m: string): Promise<unknown> } } } })
    .webkit.messageHandlers.tvq;
  const host = handler.postMessage;
  // The SQL plug-in: every statement succeeds and every query answers no rows. With no signed-in
  // user in the settings table the chat keeps its messages in memory; the database is not on the
  // path measured here.
  handler.postMessage = async (message: string) => {
    const { cmd, args } = JSON.parse(message) as { cmd: string; args: Record<string, unknown> };
    if (cmd === 'plugin:sql|load') return JSON.stringify(args.db);
    if (cmd === 'plugin:sql|execute') return JSON.stringify([0, 0]);
    if (cmd === 'plugin:sql|select') return JSON.stringify([]);
    if (cmd === 'plugin:sql|close') return JSON.stringify(true);
    return host(message);
  };
}

// --- the page --------------------------------------------------------------------------------

function ListPart() {
  const messages = useChatStore((s) => s.messages);
  return messages.length > 0 ? profiled('list', <MessageList messages={messages} />) : null;
}

function Split() {
  return (
    <div className="flex h-full min-h-0 bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <section className="relative flex min-h-0 min-w-0 flex-1 flex-col">
        <ListPart />
        {profiled('input', <InputBar />)}
      </section>
    </div>
  );
}

// A long finished answer and its question, last in the conversation (long=N).
function longExchange(convId: string, chars: number, after: number): Message[] {
  const block = [
    '## Section heading',
    'A paragraph of plain prose with **bold words** and an inline formula \\(a^2 + b^2 = c^2\\), then more text.',
    'Another line of the same paragraph, long enough to wrap inside the bubble at the usual width of the window.',
    '```ts',
    'const total = items.reduce((sum, item) => sum + item.price, 0);',
    '```',
    '$$\\int_0^1 x^2 \\, dx = \\frac{1}{3}$$',
    '',
  ].join('\n');
  const base = { convId, tokensSaved: 0, recallCount: 0 };
  const ts = (i: number) => new Date(Date.UTC(2026, 0, 1) + (after + i) * 60_000).toISOString();
  return [
    { ...base, id: `${convId}-long-q`, role: 'user', content: 'Write me a very long answer', ts: ts(0) },
    { ...base, id: `${convId}-long-a`, role: 'assistant', content: block.repeat(Math.ceil(chars / (block.length + 1))), ts: ts(1) },
  ];
}

function openConversation() {
  const messages = mixedConversation(count, 1);
  if (longChars > 0) messages.push(...longExchange(messages[0]?.convId ?? 'bench-1', longChars, messages.length));
  const convId = messages[0]?.convId ?? 'bench-1';
  const at = new Date().toISOString();
  useChatStore.getState().addConversation({ id: convId, title: 'Bench', createdAt: at, updatedAt: at });
  useChatStore.setState({ activeConversationId: convId, messages });
}

// Keeps the input usable while an answer streams (hold=1).
function holdEnabled(input: HTMLTextAreaElement) {
  new MutationObserver(() => {
    if (!input.disabled) return;
    input.disabled = false;
    if (document.activeElement !== input) input.focus();
  }).observe(input, { attributes: true, attributeFilter: ['disabled'] });
}

// What a reveal tick spends on reading the answer, at the answer's final length: the growing answer
// read a tick's worth of text at a time as the bubble reads it (marker lines, fenced blocks, the
// last text block), and for comparison the whole answer read afresh once, as a stored answer is
// when its conversation opens. The clock of the page counts whole milliseconds, so each figure is
// an average over many calls.
function perTickReading() {
  const answer = useChatStore.getState().messages.at(-1);
  if (!streamed || answer?.role !== 'assistant') return null;
  const full = answer.content;
  // The page's own messages are put back at the end, before the page renders again.
  const shown = useChatStore.getState().messages;
  // The answer grown as the store grows it, a tick's text at a time, and read by the bubble's
  // reader from what was appended.
  const read = () => {
    const id = 'bench-reading';
    const reader = new AnswerReader(true);
    let added = 0;
    return (end: number) => {
      const store = useChatStore.getState();
      if (added === 0) store.setMessages([{ ...answer, id, content: '' }]);
      store.updateMessageContent(id, full.slice(added, end));
      added = end;
      const message = useChatStore.getState().messages[0];
      if (message) reader.read(message.content, contentGrowth(message));
      reader.segments(true);
    };
  };
  const step = 400;
  const ticks = Math.max(0, Math.min(250, Math.floor(full.length / step) - 1));
  const from = full.length - ticks * step;
  const growing = read();
  growing(from);
  const started = performance.now();
  for (let i = 1; i <= ticks; i++) growing(from + i * step);
  const tickMs = ticks > 0 ? (performance.now() - started) / ticks : 0;
  let whole = 0;
  let n = 0;
  const wholeStarted = performance.now();
  while (performance.now() - wholeStarted < 300 || n === 0) {
    read()(full.length);
    n += 1;
  }
  whole = (performance.now() - wholeStarted) / n;
  useChatStore.setState({ messages: shown });
  return {
    chars: full.length,
    segments: segmentContent(stripQuarnTags(full)).length,
    tickChars: step,
    tickMs: round(tickMs),
    wholeMs: round(whole),
  };
}

// The slowest ticks and the longest stalls of the main thread, each with what ran in it.
function spikes() {
  const r = (v: number) => Math.round(v);
  const inside = <T extends { at: number; ms: number }>(list: T[], from: number, to: number) =>
    list.filter((e) => e.at < to && e.at + e.ms > from);
  const sum = (list: { ms: number }[]) => r(list.reduce((total, e) => total + e.ms, 0));
  const tickLine = (t: Tick) => ({
    at: r(t.at - measureStart),
    ms: r(t.ms),
    react: r(t.react),
    reading: r(t.reading),
    tex: r(t.tex),
    formulas: t.formulas,
    chars: t.chars,
    layout: r(t.layout),
    html: r(t.html),
  });
  const slowTicks = [...ticks].sort((a, b) => b.ms - a.ms).slice(0, 12).map(tickLine);
  const longStalls = [...stalls]
    .sort((a, b) => b.ms - a.ms)
    .slice(0, 12)
    .map((stall) => {
      const to = stall.at + stall.ms;
      const inTicks = inside(ticks, stall.at, to);
      return {
        at: r(stall.at - measureStart),
        ms: r(stall.ms),
        ticks: inTicks.map(tickLine),
        otherReact: sum(inside(otherCommits, stall.at, to)),
        renderingUpdates: sum(inside(updates, stall.at, to)),
        json: sum(inside(slowJson, stall.at, to)),
      };
    });
  const over = (ms: number) => ticks.filter((t) => t.ms > ms);
  const mean = (list: Tick[], part: (t: Tick) => number) => (list.length ? round(list.reduce((a, t) => a + part(t), 0) / list.length) : 0);
  const slow = over(20);
  return {
    stalls: { over30: stalls.length, over50: stalls.filter((s) => s.ms > 50).length, over80: stalls.filter((s) => s.ms > 80).length },
    slowTickMean: {
      n: slow.length,
      ms: mean(slow, (t) => t.ms),
      react: mean(slow, (t) => t.react),
      reading: mean(slow, (t) => t.reading),
      tex: mean(slow, (t) => t.tex),
      formulas: mean(slow, (t) => t.formulas),
      chars: mean(slow, (t) => t.chars),
      layout: mean(slow, (t) => t.layout),
      html: mean(slow, (t) => t.html),
    },
    allTickMean: {
      n: ticks.length,
      ms: mean(ticks, (t) => t.ms),
      react: mean(ticks, (t) => t.react),
      reading: mean(ticks, (t) => t.reading),
      tex: mean(ticks, (t) => t.tex),
      formulas: mean(ticks, (t) => t.formulas),
      chars: mean(ticks, (t) => t.chars),
      layout: mean(ticks, (t) => t.layout),
      html: mean(ticks, (t) => t.html),
    },
    slowJson: { n: slowJson.length, ms: sum(slowJson), max: r(Math.max(0, ...slowJson.map((c) => c.ms))) },
    otherCommits: { n: otherCommits.length, ms: sum(otherCommits), max: r(Math.max(0, ...otherCommits.map((c) => c.ms))) },
    // The streaming answer's groups on the page, and how many of them stand in as boxes.
    groups: document.querySelectorAll('.tvq-message .tvq-group').length,
    boxes: document.querySelectorAll('.tvq-message .tvq-group[data-box]').length,
    slowTicks,
    longStalls,
  };
}

function results() {
  const span = measureEnd - measureStart;
  const changed = keys.filter((k) => k.changed);
  const quarters = (values: { at: number; ms: number }[]) =>
    [0, 1, 2, 3].map((q) => {
      const from = measureStart + (q * span) / 4;
      const part = values.filter((v) => v.at >= from && v.at < from + span / 4).map((v) => v.ms);
      return { median: stats(part).median, p95: stats(part).p95 };
    });
  const worst = (from: number, to: number) =>
    Math.max(0, ...backlog.filter((b) => b.at >= measureStart + from * span && b.at < measureStart + to * span).map((b) => b.chars));
  const charsPerSec = streamed && stream ? received / ((measureEnd - stream.started) / 1000) : 0;
  const firstHalf = worst(0, 0.5);
  const secondHalf = worst(0.5, 1);
  return {
    ready: true,
    stream: streamed,
    hold,
    view,
    count,
    rate,
    measuredMs: Math.round(span),
    keys: {
      typed: keys.length,
      changedInput: changed.length,
      trusted: keys.filter((k) => k.trusted).length,
    },
    keyToFrameMs: stats(changed.map((k) => k.toFrame).filter(Number.isFinite)),
    keyToPaintMs: stats(changed.map((k) => k.toPaint).filter(Number.isFinite)),
    keyDispatchMs: stats(keys.map((k) => k.handled - k.stamp)),
    keyToFrameByQuarter: quarters(changed.map((k) => ({ at: k.handled, ms: k.toFrame }))),
    frameMs: stats(frameIntervals.map((f) => f.ms)),
    lateFrames: round((100 * frameIntervals.filter((f) => f.ms > 25).length) / Math.max(1, frameIntervals.length)),
    frameByQuarter: quarters(frameIntervals),
    tickMs: stats(ticks.map((t) => t.ms)),
    ticksPerSec: round(ticks.length / (span / 1000)),
    tickByQuarter: quarters(ticks),
    chunks: {
      delivered: deliveredAtEnd,
      perSec: streamed && stream ? Math.round(deliveredAtEnd / ((measureEnd - stream.started) / 1000)) : 0,
      charsPerSec: Math.round(charsPerSec),
    },
    backlog: {
      firstHalf,
      secondHalf,
      msOfText: charsPerSec > 0 ? Math.round((secondHalf / charsPerSec) * 1000) : 0,
      keepsPace: secondHalf <= firstHalf * 1.25 + 200,
    },
    renderingUpdateMs: stats(updates.map((u) => u.ms)),
    renderingUpdateByQuarter: quarters(updates),
    spikes: spikes(),
    perTickReading: perTickReading(),
    // Shares of the measured time, in per cent.
    mainThread: {
      busy: round((100 * blocked) / span),
      chunks: round((100 * spent.chunks) / span),
      revealTicks: round((100 * ticks.reduce((sum, t) => sum + t.ms, 0)) / span),
      frameCallbacks: round((100 * spent.frameCallbacks) / span),
      resizeObservers: round((100 * spent.resizeObservers) / span),
      renderingUpdates: round((100 * spent.renderingUpdates) / span),
    },
    answerChars: shownChars(),
    drainMs: 0,
    react: Object.fromEntries(
      [...react].map(([id, byCause]) => [
        id,
        Object.fromEntries(Object.entries(byCause).map(([c, r]) => [c, { commits: r.commits, ms: Math.round(r.ms) }])),
      ]),
    ),
  };
}

const page = window as unknown as {
  __TYPING__?: { state: string; arm(delayMs: number): void; elapsed(): number; finish(): void };
  __BENCH__?: unknown;
};

async function run() {
  const container = document.getElementById('root');
  if (!container) return;
  installHost();
  useSettingsStore.setState({
    ...DEFAULT_SETTINGS,
    isConnectedToOmbrix: true,
    tarvoApiKey: 'tk-bench-key-0001',
    creditBalance: 50,
  });
  useModelStore.setState({
    ...INITIAL_MODEL_STATE,
    isLoaded: true,
    models: [
      {
        id: 'gpt-4o-mini',
        name: 'GPT-4o mini',
        provider: 'OpenAI',
        providerKey: 'openai',
        inputPricePer1k: 0,
        outputPricePer1k: 0,
        available: true,
      },
    ],
  });
  openConversation();
  // What the chat page has once it has shown (and a stream once the send path is here): the code
  // blocks and tool cards, and the incremental reader of a streaming answer.
  await Promise.all([loadFencedBlocks(), loadIncrementalReader()]);
  createRoot(container).render(
    <MemoryRouter initialEntries={['/chat']}>{view === 'split' ? <Split /> : profiled('chat', <ChatView />)}</MemoryRouter>,
  );
  await document.fonts.ready;
  await frames(10);
  const input = document.querySelector('textarea');
  if (!input) throw new Error('no input on the page');
  if (hold) holdEnabled(input);

  const control = {
    state: 'ready',
    arm(delayMs: number) {
      setTimeout(() => {
        keys.length = 0;
        react.clear();
        if (params.get('follow') === '0') {
          const list = document.querySelector<HTMLElement>('[data-testid="message-list"]');
          if (list) list.scrollTop = 0;
        }
        measuring = true;
        measureStart = performance.now();
        requestAnimationFrame(onFrame);
        control.state = 'measuring';
      }, delayMs);
    },
    elapsed: () => (measuring ? performance.now() - measureStart : 0),
    finish() {
      measuring = false;
      measureEnd = performance.now();
      deliveredAtEnd = delivered;
      control.state = 'finishing';
      // A stream measured must still be running at the end: one that ended early (a key that
      // reached the stop button, say) would make the page look lighter than it is.
      if (streamed && !useChatStore.getState().isLoading) {
        page.__BENCH__ = { ready: true, error: 'the answer ended before the measuring did' };
        return;
      }
      void (async () => {
        const figures = results();
        if (stream) {
          const lastChunk = await stream.stop();
          while (useChatStore.getState().isLoading) await frames(1);
          figures.drainMs = Math.round(performance.now() - lastChunk);
        }
        control.state = 'done';
        page.__BENCH__ = figures;
      })();
    },
  };
  chatHost.onStream = (call) => {
    feed(call);
    control.state = 'streaming';
    if (autoSeconds > 0) {
      control.arm(1000);
      setTimeout(() => control.finish(), 1000 + autoSeconds * 1000);
    }
  };
  page.__TYPING__ = control;
  if (streamed && autoSeconds > 0) useChatStore.getState().setPendingSeedPrompt({ text: 'write a long answer', autoSend: true });
}

run().catch((error: unknown) => {
  page.__BENCH__ = { ready: true, error: String(error) };
});
