// The interface's general HTTP call through the host, its JSON reading and header merging.
import { hostHttpRequest, type HttpResult } from '../shell/http';

export type { HttpResult };

export interface HttpRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  // Absent, null or empty: no body.
  body?: string | null;
}

// The rejections of `http_request` that mean the host ran the command: it refused the address
// (its guard), or it made the exchange and the exchange failed (or answered something unreadable).
// The guard must never be worked around; after the others the request may already have reached
// the server, so it is not sent a second time. Any other rejection (no command channel, an unknown
// or refused command, arguments it could not decode) means the command never ran.
const HOST_RAN_PREFIXES = [
  'Refusing request to unapproved host: ',
  'Request failed: ',
  'Read body failed: ',
  'http_request: malformed answer',
] as const;

function hostRanCommand(rejection: unknown): boolean {
  const text =
    typeof rejection === 'string' ? rejection : rejection instanceof Error ? rejection.message : '';
  return HOST_RAN_PREFIXES.some((prefix) => text.startsWith(prefix));
}

// `http_request` first; when the command itself could not run, the same request once through the
// page's own fetch, which the content-security policy lets reach only the portal and the proxy.
// Answers whatever status came back; throws the host's rejection when the host refused or its
// exchange failed, and the fetch's failure when the fallback fails.
export async function httpRequest(
  url: string,
  options: HttpRequestOptions = {},
): Promise<HttpResult> {
  const method = options.method ?? 'GET';
  const headers = options.headers ?? {};
  const body =
    options.body === undefined || options.body === null || options.body === ''
      ? null
      : options.body;
  try {
    return await hostHttpRequest({ url, method, headers, body });
  } catch (rejection) {
    if (hostRanCommand(rejection)) throw rejection;
  }
  const withoutBody = /^(GET|HEAD)$/i.test(method);
  const response = await fetch(url, {
    method,
    headers,
    ...(body !== null && !withoutBody ? { body } : {}),
  });
  const responseHeaders: Record<string, string> = {};
  response.headers.forEach((value, name) => {
    responseHeaders[name.toLowerCase()] = value;
  });
  return { status: response.status, body: await response.text(), headers: responseHeaders };
}

export interface JsonError {
  error: { message: string };
}

// The first `count` characters (code points, so a pair is never cut in two).
function firstChars(text: string, count: number): string {
  let out = '';
  let n = 0;
  for (const ch of text) {
    if (n === count) break;
    out += ch;
    n += 1;
  }
  return out;
}

// The body parsed as JSON when it parses, whatever the status; otherwise an error object whose
// message says what came back.
export function parseJsonOrError(body: string, status: number): unknown {
  try {
    return JSON.parse(body) as unknown;
  } catch {
    // Not JSON: described below.
  }
  if (status >= 400) {
    const text = firstChars(body, 200)
      .replace(/<[^>]*>/g, '')
      .trim();
    return {
      error: { message: `HTTP ${status}: ${text === '' ? 'Server error' : text}` },
    } satisfies JsonError;
  }
  return {
    error: { message: `Unexpected response (not JSON): ${firstChars(body, 100)}` },
  } satisfies JsonError;
}

// Later entries replace earlier ones of the same name, whatever the case of the name.
export function mergeHeaders(...groups: Readonly<Record<string, string>>[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const group of groups) {
    for (const [name, value] of Object.entries(group)) {
      for (const existing of Object.keys(out)) {
        if (existing.toLowerCase() === name.toLowerCase()) delete out[existing];
      }
      out[name] = value;
    }
  }
  return out;
}
