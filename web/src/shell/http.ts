// The host's HTTP commands: one exchange with an approved API host, or one file uploaded to one,
// answered as an `HttpResult` whatever the status; a request the host could not make rejects with
// its text.
import { invoke } from './core';

export interface ApiRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export interface HttpResult {
  status: number;
  body: string;
  // By lower-case name.
  headers: Record<string, string>;
}

function decodeHttpResult(raw: unknown, command = 'http_request'): HttpResult {
  if (typeof raw !== 'object' || raw === null) throw `${command}: malformed answer`;
  const value = raw as Record<string, unknown>;
  if (typeof value.status !== 'number' || typeof value.body !== 'string') {
    throw `${command}: malformed answer`;
  }
  const headers: Record<string, string> = {};
  if (typeof value.headers === 'object' && value.headers !== null) {
    for (const [name, text] of Object.entries(value.headers)) {
      if (typeof text === 'string') headers[name.toLowerCase()] = text;
    }
  }
  return { status: value.status, body: value.body, headers };
}

async function sendHttpRequest(req: ApiRequest): Promise<HttpResult> {
  return decodeHttpResult(await invoke<unknown>('http_request', { req }));
}

// The reads under way, by address and headers. A read is what the host sends as a GET (every
// method but PUT, POST, DELETE and PATCH) without a body: asking for the same one again while it
// is under way joins it, so a server that does not answer never has more than one of each
// waiting, however often a timer or a page asks. Writes are never joined.
const readsUnderWay = new Map<string, Promise<HttpResult>>();

function readKey(req: ApiRequest): string | null {
  if (req.body !== null || /^(put|post|delete|patch)$/i.test(req.method)) return null;
  const headers = Object.entries(req.headers).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return JSON.stringify([req.url, headers]);
}

// A test's fake host starts with no read under way.
export function forgetReadsUnderWay(): void {
  readsUnderWay.clear();
}

export async function hostHttpRequest(req: ApiRequest): Promise<HttpResult> {
  const key = readKey(req);
  if (key === null) return sendHttpRequest(req);
  let underWay = readsUnderWay.get(key);
  if (underWay === undefined) {
    underWay = sendHttpRequest(req).finally(() => readsUnderWay.delete(key));
    readsUnderWay.set(key, underWay);
  }
  const result = await underWay;
  // Each caller gets a copy of its own to change.
  return { ...result, headers: { ...result.headers } };
}

export interface AttachmentUpload {
  url: string;
  // Bearer token; empty for none.
  token: string;
  filename: string;
  data: Uint8Array;
}

// One file posted as the multipart part "file", answered as an `HttpResult` whatever the status.
export async function hostUploadAttachment(upload: AttachmentUpload): Promise<HttpResult> {
  const raw = await invoke<unknown>('upload_attachment', {
    url: upload.url,
    token: upload.token,
    filename: upload.filename,
    data: Array.from(upload.data),
  });
  return decodeHttpResult(raw, 'upload_attachment');
}
