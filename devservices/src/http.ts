// The small HTTP layer both stand-ins share: a request context, replies as values (so faults can
// replace or spoil them before anything is written) and a path router.
import type { IncomingHttpHeaders, IncomingMessage, ServerResponse } from 'node:http';
import type { StreamFaults } from './faults';

export type ServerName = 'portal' | 'proxy' | 'provider';

/** A reply that is complete before it is sent. */
export interface Reply {
  kind: 'reply';
  status: number;
  headers: Record<string, string | string[]>;
  body: Buffer;
}

/** A reply whose body is written over time (server-sent events, an upstream being relayed). */
export interface StreamReply {
  kind: 'stream';
  status: number;
  headers: Record<string, string | string[]>;
  /** Writes the body and ends the response; `signal` fires when the client has gone. */
  write: (res: ServerResponse, signal: AbortSignal) => Promise<void>;
}

export type AnyReply = Reply | StreamReply;

export interface Ctx {
  server: ServerName;
  method: string;
  /** Path without the query, percent-decoding left to the routes. */
  path: string;
  query: URLSearchParams;
  headers: IncomingHttpHeaders;
  body: Buffer;
  req: IncomingMessage;
  /** Fires when the client disconnects or the services shut down. */
  signal: AbortSignal;
  /** Notes the routes leave for the request log (never secrets). */
  note: Record<string, unknown>;
  /** Stream faults of a test switch that applies to this request (empty when none). */
  streamFaults: StreamFaults;
}

export type Handler = (ctx: Ctx, params: Record<string, string>) => AnyReply | Promise<AnyReply>;

export function reply(
  status: number,
  body: string | Buffer = '',
  headers: Record<string, string | string[]> = {},
): Reply {
  return {
    kind: 'reply',
    status,
    headers,
    body: typeof body === 'string' ? Buffer.from(body, 'utf8') : body,
  };
}

export function json(
  status: number,
  value: unknown,
  headers: Record<string, string | string[]> = {},
): Reply {
  return reply(status, JSON.stringify(value), {
    'Content-Type': 'application/json; charset=utf-8',
    ...headers,
  });
}

export function html(
  status: number,
  page: string,
  headers: Record<string, string | string[]> = {},
): Reply {
  return reply(status, page, { 'Content-Type': 'text/html; charset=utf-8', ...headers });
}

export function noContent(headers: Record<string, string | string[]> = {}): Reply {
  return reply(204, '', headers);
}

/** OpenAI-style error object, the form the proxy and the portal's API answer errors in. */
export function apiError(status: number, message: string, type: string, code?: string): Reply {
  return json(status, { error: { message, type, ...(code === undefined ? {} : { code }) } });
}

export class BadRequest extends Error {}

/** The body as JSON; throws BadRequest (answered as 400) when it is not. */
export function bodyJson(ctx: Ctx): unknown {
  const text = ctx.body.toString('utf8');
  if (text.trim() === '') throw new BadRequest('request body must be JSON');
  try {
    return JSON.parse(text) as unknown;
  } catch {
    throw new BadRequest('request body is not valid JSON');
  }
}

export function bodyObject(ctx: Ctx): Record<string, unknown> {
  const v = bodyJson(ctx);
  if (typeof v !== 'object' || v === null || Array.isArray(v))
    throw new BadRequest('request body must be a JSON object');
  return v as Record<string, unknown>;
}

export function bodyForm(ctx: Ctx): URLSearchParams {
  const type = headerValue(ctx.headers, 'content-type').split(';')[0]?.trim().toLowerCase();
  if (type !== 'application/x-www-form-urlencoded') {
    throw new BadRequest('Content-Type must be application/x-www-form-urlencoded');
  }
  return new URLSearchParams(ctx.body.toString('utf8'));
}

export function headerValue(headers: IncomingHttpHeaders, name: string): string {
  const v = headers[name.toLowerCase()];
  if (Array.isArray(v)) return v.join(', ');
  return v ?? '';
}

export function bearerToken(headers: IncomingHttpHeaders): string | null {
  const m = /^Bearer[ \t]+(\S+)\s*$/i.exec(headerValue(headers, 'authorization'));
  return m?.[1] ?? null;
}

interface Route {
  method: string;
  segments: string[];
  handler: Handler;
}

/**
 * Routes by method and path. Patterns are paths whose segments may be ":name" (one segment,
 * percent-decoded into params). A path that matches with another method answers 405.
 */
export class Router {
  private readonly routes: Route[] = [];

  add(method: string, pattern: string, handler: Handler): this {
    this.routes.push({ method: method.toUpperCase(), segments: split(pattern), handler });
    return this;
  }

  find(
    method: string,
    path: string,
  ): { handler: Handler; params: Record<string, string> } | { allow: string[] } | null {
    const segs = split(path);
    const allow: string[] = [];
    for (const r of this.routes) {
      const params = match(r.segments, segs);
      if (params === null) continue;
      if (r.method === method || (method === 'HEAD' && r.method === 'GET'))
        return { handler: r.handler, params };
      allow.push(r.method);
    }
    return allow.length > 0 ? { allow } : null;
  }
}

function split(path: string): string[] {
  return path.split('/').filter((s) => s !== '');
}

function match(pattern: string[], segs: string[]): Record<string, string> | null {
  if (pattern.length !== segs.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const p = pattern[i] as string;
    const s = segs[i] as string;
    if (p.startsWith(':')) {
      try {
        params[p.slice(1)] = decodeURIComponent(s);
      } catch {
        return null;
      }
    } else if (p.toLowerCase() !== s.toLowerCase()) {
      return null;
    }
  }
  return params;
}

export function escapeHtml(s: string): string {
  return s.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
