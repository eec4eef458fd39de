// The message list's reader: a message read whole needs nothing but the one-shot readers and reads
// as the incremental reader does; a growing answer is read by the incremental reader, which comes
// with the send path. Each test starts from a fresh copy of the module, as a window does.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { stripQuarnTags } from '../stores/chatStore';
import { silenceConsole } from '../test/console';
import { trickyTexts } from '../test/messageReading';
import { parseTextBlock, segmentContent } from './segmentMessage';
import type { ShownSegment } from './streamedText';

beforeEach(() => {
  vi.resetModules();
});

afterEach(() => {
  vi.doUnmock('./streamedText');
  vi.restoreAllMocks();
});

function readWhole(shown: string) {
  return segmentContent(shown).map((segment) =>
    segment.kind === 'text' ? { kind: 'text', items: parseTextBlock(segment.value) } : segment,
  );
}

const LONG_PARAGRAPH = Array.from({ length: 400 }, (_, i) => `line ${i} with **bold** and \\(x_${i}\\)`).join('\n');
const OPEN_FENCE = 'Here it is:\n```ts\nconst a = 1;\n';

describe('a message read whole', () => {
  test('needs no incremental reader, and reads as the incremental reader reads it', async () => {
    vi.doMock('./streamedText', () => {
      throw new Error('not to be loaded');
    });
    const { AnswerReader } = await import('./messageReader');
    vi.doUnmock('./streamedText');
    vi.resetModules();
    const incremental = await import('./streamedText');
    const texts = [...trickyTexts(300, 11), LONG_PARAGRAPH, OPEN_FENCE, '[CTX] routed\n\n\n\nAnswer', ''];
    for (const strip of [true, false]) {
      for (const text of texts) {
        const reader = new AnswerReader(strip);
        const whole = new incremental.AnswerReader(strip);
        expect(reader.read(text)).toBe(true);
        whole.read(text);
        const shown = strip ? stripQuarnTags(text) : text;
        const segments = reader.segments(false);
        expect(segments, JSON.stringify(text)).toEqual(readWhole(shown));
        expect(segments, JSON.stringify(text)).toEqual(comparable(incremental, whole.segments(false)));
        expect(reader.empty).toBe(whole.empty);
        expect(reader.waiting).toBe(false);
        // The same text again is no news; another text is read afresh.
        expect(reader.read(text)).toBe(false);
        expect(reader.read(`${text}!`)).toBe(true);
      }
    }
  });
});

describe('a growing answer', () => {
  test('is read by the incremental reader once the send path has brought it', async () => {
    const { loadSendPath } = await import('./chatModules');
    const { AnswerReader } = await import('./messageReader');
    await loadSendPath();
    const reader = new AnswerReader(true);
    reader.read(OPEN_FENCE, undefined, 16);
    expect(reader.waiting).toBe(true);
    reader.takeWaiting(Infinity);
    expect(reader.waiting).toBe(false);
    // Streaming, the fence whose closer has not come shows as its block.
    expect(reader.segments(true).at(-1)).toEqual({ kind: 'code', value: 'const a = 1;', language: 'ts' });
  });

  test('before the reader arrived, shows whole; a failed load is reported and the next read loads it', async () => {
    const { warn } = silenceConsole('warn');
    let fail = true;
    vi.doMock('./streamedText', async (original) => {
      if (fail) throw new Error('the module did not arrive');
      return original();
    });
    const { AnswerReader, loadIncrementalReader } = await import('./messageReader');
    const reader = new AnswerReader(true);
    reader.read(OPEN_FENCE, undefined, 16);
    // The whole text shows at once (never nothing), read as a settled text.
    expect(reader.waiting).toBe(false);
    expect(reader.segments(true)).toEqual(readWhole(stripQuarnTags(OPEN_FENCE)));
    await expect(loadIncrementalReader()).rejects.toThrow();
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith('[chat] the answer reader failed to load:', expect.any(Error)));

    fail = false;
    reader.read(`${OPEN_FENCE}const b = 2;\n`, undefined, 16);
    await loadIncrementalReader();
    reader.read(`${OPEN_FENCE}const b = 2;\nconst c = 3;\n`, undefined, 16);
    expect(reader.waiting).toBe(true);
    reader.takeWaiting(Infinity);
    expect(reader.segments(true).at(-1)).toEqual({ kind: 'code', value: 'const a = 1;\nconst b = 2;\nconst c = 3;', language: 'ts' });
  });
});

// The incremental reader's segments as one reading of the whole text gives them.
function comparable(incremental: typeof import('./streamedText'), segments: readonly ShownSegment[]) {
  return segments.map((segment) => {
    if (segment.kind === 'text') return { kind: 'text', items: incremental.joinParagraphParts(segment.items) };
    if (segment.kind === 'tool') return segment;
    const value = incremental.codeOf(segment);
    return segment.language ? { kind: 'code', value, language: segment.language } : { kind: 'code', value };
  });
}
