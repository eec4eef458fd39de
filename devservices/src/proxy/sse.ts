// Writes a chat answer as server-sent events ("data: {chunk}" lines, a blank line after each,
// "data: [DONE]" last), with the stream faults a test asked for.
import type { ServerResponse } from 'node:http';
import { setImmediate as nextTurn, setTimeout as sleep } from 'node:timers/promises';
import type { StreamFaults } from '../faults';

export interface ChunkSource {
  /** The opening chunk (the assistant role), then one per piece of text. */
  first(): unknown;
  content(text: string): unknown;
  /** The closing chunk (finish reason, usage). */
  last(): unknown;
}

/** The chunks of an OpenAI-style streamed completion: the role first, then the text, then the
 *  finish reason with the usage. */
export function completionChunks(id: string, created: number, model: string, usage: unknown): ChunkSource {
  const chunk = (delta: Record<string, unknown>, finish: string | null, extra: Record<string, unknown> = {}) => ({
    id,
    object: 'chat.completion.chunk',
    created,
    model,
    choices: [{ index: 0, delta, finish_reason: finish }],
    ...extra,
  });
  return {
    first: () => chunk({ role: 'assistant', content: '' }, null),
    content: (text) => chunk({ content: text }, null),
    last: () => chunk({}, 'stop', { usage }),
  };
}

/** Cuts a text into pieces of a few words each, blanks kept with the word before them. */
export function textPieces(text: string, wordsPerPiece = 3): string[] {
  const words = text.match(/\S+\s*|\s+/g) ?? [];
  const out: string[] = [];
  for (let i = 0; i < words.length; i += wordsPerPiece)
    out.push(words.slice(i, i + wordsPerPiece).join(''));
  return out;
}

/** Cuts a text into pieces of `size` characters (a character outside the basic plane stays whole). */
export function fixedPieces(text: string, size: number): string[] {
  const out: string[] = [];
  let at = 0;
  while (at < text.length) {
    let end = Math.min(text.length, at + size);
    const code = text.charCodeAt(end - 1);
    if (end < text.length && code >= 0xd800 && code <= 0xdbff) end += 1;
    out.push(text.slice(at, end));
    at = end;
  }
  return out;
}

/** Where to cut an event: inside its first multi-byte character, or in the middle of its line. */
export function cutPoint(event: Buffer, insideUtf8: boolean): number {
  if (insideUtf8) {
    for (let i = 0; i < event.length; i++) {
      const b = event[i] as number;
      if (b >= 0xc0) return i + 1; // after the lead byte, before its continuation bytes
    }
  }
  const lineEnd = event.indexOf(0x0a);
  let cut = Math.max(1, Math.floor((lineEnd > 0 ? lineEnd : event.length) / 2));
  // A plain line split stays on a character boundary.
  while (cut > 1 && ((event[cut] as number) & 0xc0) === 0x80) cut -= 1;
  return cut;
}

/** Resolves when the client has gone or the pause is over; false when it has gone. */
async function pause(ms: number, signal: AbortSignal): Promise<boolean> {
  if (signal.aborted) return false;
  if (ms <= 0) return true;
  try {
    await sleep(ms, undefined, { signal });
    return true;
  } catch {
    return false;
  }
}

function waitForAbort(signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    if (signal.aborted) resolve();
    else signal.addEventListener('abort', () => resolve(), { once: true });
  });
}

/** Drops the connection once what was written so far has gone out: the body stays incomplete. */
async function cutConnection(res: ServerResponse): Promise<void> {
  const socket = res.socket;
  if (socket === null) return;
  await new Promise<void>((resolve) => socket.write('', () => resolve()));
  socket.destroy();
}

const NOISE = [': stand-in proxy keep-alive', 'event: completion', 'id: 7', 'retry: 1500', 'data:'];

export async function writeSse(
  res: ServerResponse,
  text: string,
  chunks: ChunkSource,
  faults: StreamFaults,
  signal: AbortSignal,
): Promise<void> {
  const eol = faults.crlf === true ? '\r\n' : '\n';
  const split = faults.splitLines === true || faults.splitUtf8 === true;
  const pieceDelay = faults.pieceDelayMs ?? (split ? 20 : 0);
  const eventDelay = faults.chunkDelayMs ?? (faults.durationMs !== undefined ? 1000 : 0);
  let noiseAt = 0;

  const send = async (line: string, terminated = true): Promise<boolean> => {
    const block = Buffer.from(terminated ? `${line}${eol}${eol}` : line, 'utf8');
    if (!split) {
      res.write(block);
      return true;
    }
    const cut = cutPoint(block, faults.splitUtf8 === true);
    res.write(block.subarray(0, cut));
    // Without a pause the first piece still goes out as a chunk of its own: newer Node.js sends
    // the writes of one turn of the event loop as one chunk.
    if (pieceDelay <= 0) await nextTurn();
    if (!(await pause(pieceDelay, signal))) return false;
    res.write(block.subarray(cut));
    return true;
  };
  // With a pace, events go out a few at a time: a pause only once they are a few milliseconds
  // ahead of it, as timers cannot wait a sixth of a millisecond.
  const rate = faults.chunksPerSecond;
  let paced = 0;
  let pacedFrom = 0;
  const keepPace = async (): Promise<boolean> => {
    if (rate === undefined) return true;
    if (paced === 0) pacedFrom = Date.now();
    const ahead = pacedFrom + (paced * 1000) / rate - Date.now();
    paced += 1;
    return ahead < 4 || pause(ahead, signal);
  };
  const event = async (chunk: unknown): Promise<boolean> => {
    if (!(await pause(eventDelay, signal))) return false;
    if (!(await keepPace())) return false;
    if (faults.noise === true) {
      res.write(`${NOISE[noiseAt % NOISE.length]}${eol}`);
      noiseAt += 1;
    }
    return send(`data: ${JSON.stringify(chunk)}`);
  };

  if (!(await event(chunks.first()))) return;
  const pieces = faults.pieceChars !== undefined ? fixedPieces(text, faults.pieceChars) : textPieces(text);
  const started = Date.now();
  let sent = 0;
  for (let i = 0; ; i++) {
    const more =
      faults.durationMs !== undefined
        ? Date.now() - started < faults.durationMs
        : i < pieces.length;
    if (!more || pieces.length === 0) break;
    if (faults.stallAfter !== undefined && sent >= faults.stallAfter) {
      await waitForAbort(signal);
      return;
    }
    if (faults.cutAfter !== undefined && sent >= faults.cutAfter) {
      await cutConnection(res);
      return;
    }
    if (!(await event(chunks.content(pieces[i % pieces.length] as string)))) return;
    sent += 1;
  }
  if (faults.stallAfter !== undefined && sent >= faults.stallAfter) {
    await waitForAbort(signal);
    return;
  }
  if (faults.cutAfter !== undefined && sent >= faults.cutAfter) {
    await cutConnection(res);
    return;
  }
  if (faults.tailWithoutLf === true) {
    await send(`data: ${JSON.stringify(chunks.content(' [unterminated last line]'))}`, false);
    res.end();
    return;
  }
  if (!(await event(chunks.last()))) return;
  if (!(await pause(eventDelay, signal))) return;
  await send('data: [DONE]');
  res.end();
}
