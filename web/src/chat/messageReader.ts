// The reader of a message's text as the message list holds it. A message read whole (every message
// of a conversation as it opens) is read with the one-shot readers; the incremental reader of an
// answer that grows while it streams (streamedText) is a module of its own, loaded with the send
// path (see chatModules), and takes over from the first read of a growing text. Both give the same
// segments for the same text.
import { loadOnce } from '../lib/loadOnce';
import { stripQuarnTags } from '../stores/chatStore';
import { parseTextBlock, segmentContent } from './segmentMessage';
import type { AnswerReader as IncrementalReader, ShownSegment, TextGrowth } from './streamedText';

export type { ShownSegment, TextGrowth } from './streamedText';

let incremental: typeof import('./streamedText') | null = null;

// Loads the incremental reader once; a failed load is tried again by the next call.
export const loadIncrementalReader = loadOnce(() =>
  import('./streamedText').then((module) => {
    incremental = module;
  }),
);

function readWhole(text: string): ShownSegment[] {
  return segmentContent(text).map((segment) =>
    segment.kind === 'text' ? { kind: 'text', items: parseTextBlock(segment.value) } : segment,
  );
}

export class AnswerReader {
  readonly strips: boolean;
  private growing: IncrementalReader | null = null;
  private content: string | null = null;
  private shown = '';
  private whole: readonly ShownSegment[] = [];

  // `strip`: the text is an answer, shown without the engine's marker lines.
  constructor(strip: boolean) {
    this.strips = strip;
  }

  // As the incremental reader's `read`: the message holds `content` now, which grew by `growth`
  // when that is given; `budget` is how many of the characters received are taken now. Answers
  // whether text arrived.
  read(content: string, growth?: TextGrowth, budget = Infinity): boolean {
    if (this.growing === null && (growth !== undefined || budget !== Infinity)) {
      if (incremental) this.growing = new incremental.AnswerReader(this.strips);
      // Only the send path grows a text, and it comes with the incremental reader; until that has
      // arrived, the text is read whole.
      else loadIncrementalReader().catch((error: unknown) => console.warn('[chat] the answer reader failed to load:', error));
    }
    if (this.growing) return this.growing.read(content, growth, budget);
    if (content === this.content) return false;
    this.content = content;
    this.shown = this.strips ? stripQuarnTags(content) : content;
    this.whole = readWhole(this.shown);
    return true;
  }

  // Characters received and not yet taken (a text read whole is taken at once).
  get waiting(): boolean {
    return this.growing?.waiting ?? false;
  }

  takeWaiting(budget: number): void {
    this.growing?.takeWaiting(budget);
  }

  // Nothing shows (yet).
  get empty(): boolean {
    return this.growing ? this.growing.empty : this.shown === '';
  }

  // The segments to show; `streaming`: the answer is still arriving (see the incremental reader).
  segments(streaming: boolean): readonly ShownSegment[] {
    return this.growing ? this.growing.segments(streaming) : this.whole;
  }
}
