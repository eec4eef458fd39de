// The steady reveal of a streamed answer: text received is queued, and every 16 ms a share of the
// queue that grows with its length is shown, so a burst drains in proportion to its size while a
// slow stream still moves at least two characters a tick. The answer (and the store) is touched
// once per tick, never once per chunk, and the timer runs only while text is queued.
//
// The pace is one of time: when the page was too busy for the timer to fire on time, the tick that
// comes late also takes the shares of the ticks it missed (each a share of what was left), so a
// busy page does not stretch the reveal, nor the wait for it after the stop, by the page's
// slowness.

export const REVEAL_TICK_MS = 16;

// At most this many missed ticks (a second's worth) are made up for in one late tick.
const MAX_MISSED_TICKS = 62;

// Characters shown by one tick with `queued` characters waiting: a thirtieth of the queue, at
// least 2, never more than there is.
export function revealCount(queued: number): number {
  if (!(queued > 0)) return 0;
  return Math.min(queued, Math.max(2, Math.ceil(queued / 30)));
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

export class RevealQueue {
  private pending = '';
  private timer: ReturnType<typeof setInterval> | null = null;
  // When the next tick is due.
  private due = 0;
  private waiters: (() => void)[] = [];

  // `show` receives the text of each tick, in order.
  constructor(private readonly show: (text: string) => void) {}

  get queued(): number {
    return this.pending.length;
  }

  push(text: string): void {
    if (text === '') return;
    this.pending += text;
    if (this.timer === null) {
      this.due = Date.now() + REVEAL_TICK_MS;
      this.timer = setInterval(() => this.tick(), REVEAL_TICK_MS);
    }
  }

  // Takes everything still queued at once and stops the timer; the caller shows it.
  takeAll(): string {
    const rest = this.pending;
    this.pending = '';
    this.stopTimer();
    this.release();
    return rest;
  }

  // Resolves once everything queued has been shown at the normal pace.
  drained(): Promise<void> {
    if (this.pending === '') return Promise.resolve();
    return new Promise((resolve) => this.waiters.push(resolve));
  }

  private tick(): void {
    if (this.pending === '') {
      this.stopTimer();
      return;
    }
    const now = Date.now();
    const missed = Math.min(MAX_MISSED_TICKS, Math.max(0, Math.floor((now - this.due) / REVEAL_TICK_MS)));
    this.due = missed === MAX_MISSED_TICKS ? now + REVEAL_TICK_MS : this.due + (missed + 1) * REVEAL_TICK_MS;
    let n = 0;
    for (let ticks = 0; ticks <= missed && n < this.pending.length; ++ticks) n += revealCount(this.pending.length - n);
    // A character outside the basic plane is never cut in two between ticks.
    if (n < this.pending.length && isHighSurrogate(this.pending.charCodeAt(n - 1))) n += 1;
    const next = this.pending.slice(0, n);
    this.pending = this.pending.slice(n);
    this.show(next);
    if (this.pending === '') this.release();
  }

  private stopTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  private release(): void {
    const waiters = this.waiters;
    this.waiters = [];
    for (const resolve of waiters) resolve();
  }
}
