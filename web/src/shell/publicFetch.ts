// The host's GET of a public web page: https to public addresses only, redirects held to the same
// test, 20 s in all and at most 10 MiB, read as UTF-8. Any status is an answer; a refused address
// or a failed transfer rejects with the host's text.
import { invoke } from './core';
import type { HttpResult } from './http';

export async function fetchPublicUrl(url: string): Promise<HttpResult> {
  const raw = await invoke<unknown>('fetch_public_url', { url });
  if (typeof raw !== 'object' || raw === null) throw 'fetch_public_url: malformed answer';
  const value = raw as Record<string, unknown>;
  if (typeof value.status !== 'number' || typeof value.body !== 'string') {
    throw 'fetch_public_url: malformed answer';
  }
  const headers: Record<string, string> = {};
  if (typeof value.headers === 'object' && value.headers !== null) {
    for (const [name, text] of Object.entries(value.headers)) {
      if (typeof text === 'string') headers[name] = text;
    }
  }
  return { status: value.status, body: value.body, headers };
}
