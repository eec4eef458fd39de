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

export async function hostHttpRequest(req: ApiRequest): Promise<HttpResult> {
  return decodeHttpResult(await invoke<unknown>('http_request', { req }));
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
