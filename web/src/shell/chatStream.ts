// The host's streamed chat request and its four events. `streamChatRequest` answers once the
// stream has ended (after its last event), or rejects with the host's text when the request was
// refused or could not be sent, in which case no event was emitted. The events reach every window
// and carry nothing that tells one stream from another.
import { invoke } from './core';
import { listen, type UnlistenFn } from './event';
import type { ApiRequest } from './http';

export type { ApiRequest, UnlistenFn };

export const CHAT_STREAM_CHUNK = 'chat-stream-chunk';
export const CHAT_STREAM_HEADERS = 'chat-stream-headers';
export const CHAT_STREAM_ERROR = 'chat-stream-error';
export const CHAT_STREAM_DONE = 'chat-stream-done';

export async function streamChatRequest(req: ApiRequest): Promise<void> {
  await invoke<null>('stream_chat_request', { req });
}

// Asks every running stream to stop; answers at once, without waiting for the streams to end.
export async function abortChatStream(): Promise<void> {
  await invoke<null>('abort_chat_stream');
}

// The text after "data: " of one body line.
export function listenChatChunk(handler: (data: string) => void): Promise<UnlistenFn> {
  return listen<unknown>(CHAT_STREAM_CHUNK, (e) => {
    if (typeof e.payload === 'string') handler(e.payload);
  });
}

// The response headers by lower-case name (2xx answers only, before the first chunk).
export function listenChatHeaders(
  handler: (headers: Record<string, string>) => void,
): Promise<UnlistenFn> {
  return listen<unknown>(CHAT_STREAM_HEADERS, (e) => {
    const headers: Record<string, string> = {};
    if (typeof e.payload === 'object' && e.payload !== null && !Array.isArray(e.payload)) {
      for (const [name, value] of Object.entries(e.payload)) {
        if (typeof value === 'string') headers[name.toLowerCase()] = value;
      }
    }
    handler(headers);
  });
}

// A text holding the JSON object {body, status} or {detail, kind: "stream_io"}.
export function listenChatError(handler: (payload: string) => void): Promise<UnlistenFn> {
  return listen<unknown>(CHAT_STREAM_ERROR, (e) => {
    handler(typeof e.payload === 'string' ? e.payload : JSON.stringify(e.payload ?? null));
  });
}

// Always the last event of a stream that was sent.
export function listenChatDone(handler: () => void): Promise<UnlistenFn> {
  return listen<unknown>(CHAT_STREAM_DONE, () => handler());
}
