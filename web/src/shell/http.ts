// The host's HTTP command: one exchange with an approved API host, answered as an `HttpResult`
// whatever the status; a request the host could not make rejects with its text.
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

function decodeHttpResult(raw: unknown): HttpResult {
  if (typeof raw !== 'object' || raw === null) throw 'http_request: malformed answer';
  const value = raw as Record<string, unknown>;
  if (typeof value.status !== 'number' || typeof value.body !== 'string') {
    throw 'http_request: malformed answer';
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
