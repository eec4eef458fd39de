// The stream floor page: the typing benchmark's answer (the same fragments, at the same chunk rate,
// each delivered in a task of its own) appended as plain pre-wrapped text to one text node at the
// end of a scrolled box that follows it, and a plain text box to type into. No framework, no
// reading of the answer, no reveal: what this renderer costs a page that grows by the same bytes
// at the same pace. It speaks the typing page's control protocol (window.__TYPING__, the figures
// in window.__BENCH__), so bench/render/typing.ts drives both pages alike.
//
// Query: rate=N (chunks per second, default 6000), answer=prose (see typing.tsx).
import './pageErrors';
import { streamedAnswerFragments } from './conversation';
import { stats } from './measure';

const params = new URLSearchParams(location.search);
const rate = Number(params.get('rate') ?? 6000);
const fragments = streamedAnswerFragments(params.get('answer') === 'prose');

const log = document.getElementById('log') as HTMLDivElement;
const answer = document.getElementById('answer') as HTMLDivElement;
const input = document.getElementById('input') as HTMLTextAreaElement;
const text = document.createTextNode('');
answer.append(text);

type State = 'ready' | 'streaming' | 'measuring' | 'done';
let state: State = 'ready';
let measuring = false;
let measureStart = 0;
let measureEnd = 0;
let delivered = 0;
let timer = 0;
const frameIntervals: number[] = [];
const keys: { stamp: number; trusted: boolean; changed: boolean; toFrame: number }[] = [];

// Follows the end of the answer once a frame, as the chat's list does.
let lastFrame = 0;
function onFrame(time: number) {
  log.scrollTop = log.scrollHeight;
  if (measuring && lastFrame > 0) frameIntervals.push(time - lastFrame);
  lastFrame = time;
  if (state !== 'done') requestAnimationFrame(onFrame);
}

function startStream() {
  const started = performance.now();
  const channel = new MessageChannel();
  channel.port1.onmessage = (event: MessageEvent<number>) => {
    text.appendData(fragments[event.data % fragments.length] ?? '');
    delivered += 1;
  };
  let sent = 0;
  timer = window.setInterval(() => {
    const due = Math.floor(((performance.now() - started) / 1000) * rate);
    for (; sent < due; ++sent) channel.port2.postMessage(sent);
  }, 4);
  state = 'streaming';
  requestAnimationFrame(onFrame);
}

input.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && state === 'ready') {
    event.preventDefault();
    input.value = '';
    startStream();
    return;
  }
  if (measuring) keys.push({ stamp: event.timeStamp, trusted: event.isTrusted, changed: false, toFrame: NaN });
});
input.addEventListener('input', () => {
  const key = keys.at(-1);
  if (!measuring || !key || key.changed) return;
  key.changed = true;
  requestAnimationFrame(() => (key.toFrame = performance.now() - key.stamp));
});

const control = {
  get state() {
    return state;
  },
  arm(delayMs: number) {
    setTimeout(() => {
      measuring = true;
      measureStart = performance.now();
      delivered = 0;
      state = 'measuring';
    }, delayMs);
  },
  elapsed: () => performance.now() - measureStart,
  finish() {
    measuring = false;
    measureEnd = performance.now();
    clearInterval(timer);
    state = 'done';
    const measuredMs = measureEnd - measureStart;
    const changed = keys.filter((k) => k.changed);
    (window as unknown as { __BENCH__: unknown }).__BENCH__ = {
      stream: true,
      hold: true,
      view: 'floor',
      measuredMs,
      keys: { typed: keys.length, changedInput: changed.length, trusted: keys.filter((k) => k.trusted).length },
      keyToFrameMs: stats(changed.map((k) => k.toFrame).filter(Number.isFinite)),
      frameMs: stats(frameIntervals),
      lateFrames: Math.round((100 * frameIntervals.filter((ms) => ms > 25).length) / Math.max(1, frameIntervals.length)),
      tickMs: stats([]),
      chunks: { delivered, perSec: Math.round((delivered * 1000) / measuredMs), charsPerSec: 0 },
      backlog: { firstHalf: 0, secondHalf: 0, msOfText: 0, keepsPace: true },
      answerChars: text.length,
    };
  },
};
(window as unknown as { __TYPING__: typeof control }).__TYPING__ = control;
input.focus();
