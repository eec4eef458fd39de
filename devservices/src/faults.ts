// Test switches that act on single requests: "for the next N calls of this path, wait, answer
// this status and body, spoil the JSON, or misbehave while streaming". Rules are checked in the
// order they were added; the first that matches and has calls left applies and uses one up.
import { isRecord } from './config';
import { BadRequest, json, type Reply, type ServerName } from './http';

/** How a streamed chat answer misbehaves. */
export interface StreamFaults {
  /** Pause before every event. */
  chunkDelayMs?: number;
  /** Write every event in two pieces cut inside its "data: " line. */
  splitLines?: boolean;
  /** Cut every event that holds a multi-byte UTF-8 character inside that character. */
  splitUtf8?: boolean;
  /** Pause between the pieces of a cut event, so they reach the client in separate reads. */
  pieceDelayMs?: number;
  /** Lines end in CR LF instead of LF. */
  crlf?: boolean;
  /** Interleave lines a client must ignore: comments, event/id/retry fields, a bare "data:". */
  noise?: boolean;
  /** After this many content events send nothing more and keep the connection open. */
  stallAfter?: number;
  /** After this many content events drop the connection (the body stays incomplete). */
  cutAfter?: number;
  /** End with a content line that has no line feed, and no "[DONE]". */
  tailWithoutLf?: boolean;
  /** Keep sending content events (every chunkDelayMs, 1000 ms unless given) for this long. */
  durationMs?: number;
  /** The answer's text instead of the generated one. */
  text?: string;
  /** Content events at this pace (a few at a time, as a fast upstream's reads deliver them). */
  chunksPerSecond?: number;
  /** Pieces of this many characters instead of a few words each. */
  pieceChars?: number;
}

export interface FaultRule {
  id: string;
  server?: ServerName;
  method?: string;
  /** Path without query; a final "*" matches any path with that beginning. */
  path: string;
  /** Calls left; null: until cleared. */
  times: number | null;
  delayMs?: number;
  /** Never answer: the connection stays open until the client gives up or the listener closes. */
  hang?: boolean;
  status?: number;
  body?: unknown;
  headers?: Record<string, string>;
  /** Answer the route's reply (or the given body) with its JSON cut in the middle. */
  malformed?: boolean;
  stream?: StreamFaults;
  /** Applied so far (for the control route's listing). */
  used: number;
}

const PRESETS = [
  'invalid_tarvo_key',
  'session_expired',
  'insufficient_balance',
  'rate_limit',
] as const;
type Preset = (typeof PRESETS)[number];

const MAX_DELAY_MS = 10 * 60 * 1000;
const MAX_RATE = 1_000_000;

/** The status, body and headers of the proxy's well-known refusals. */
export function presetReply(
  preset: Preset,
  retryAfter = 30,
  retryAfterIn: 'body' | 'header' | 'both' = 'body',
): Reply {
  switch (preset) {
    case 'invalid_tarvo_key':
      return json(401, {
        error: {
          message: 'Invalid Tarvo API key',
          type: 'authentication_error',
          code: 'invalid_tarvo_key',
        },
      });
    case 'session_expired':
      return json(
        401,
        {
          error: {
            message: 'The access token has expired',
            type: 'authentication_error',
            code: 'invalid_token',
          },
        },
        { 'WWW-Authenticate': 'Bearer error="invalid_token"' },
      );
    case 'insufficient_balance':
      return json(402, {
        error: {
          message: 'Insufficient balance. Top up your credits at the portal.',
          type: 'insufficient_balance',
          code: 'insufficient_balance',
        },
      });
    case 'rate_limit': {
      const body: Record<string, unknown> = {
        error: {
          message: 'Rate limit reached for your tier',
          type: 'rate_limit_error',
          code: 'rate_limited',
        },
      };
      if (retryAfterIn !== 'header') body['retry_after'] = retryAfter;
      const headers: Record<string, string> =
        retryAfterIn === 'body'
          ? {}
          : { 'Retry-After': String(Math.max(0, Math.ceil(retryAfter))) };
      return json(429, body, headers);
    }
  }
}

let ruleCounter = 0;

/** Checks a rule as the control route receives it; presets become status, body and headers. */
export function parseRule(v: unknown): FaultRule {
  if (!isRecord(v)) throw new BadRequest('a fault rule must be an object');
  const path = v['path'];
  if (typeof path !== 'string' || !path.startsWith('/'))
    throw new BadRequest('rule.path must be a path beginning with "/"');
  const rule: FaultRule = { id: `f${++ruleCounter}`, path, times: 1, used: 0 };

  const server = v['server'];
  if (server !== undefined) {
    if (server !== 'portal' && server !== 'proxy' && server !== 'provider')
      throw new BadRequest('rule.server must be "portal", "proxy" or "provider"');
    rule.server = server;
  }
  const method = v['method'];
  if (method !== undefined) {
    if (typeof method !== 'string' || !/^[A-Za-z]+$/.test(method))
      throw new BadRequest('rule.method must be a method name');
    rule.method = method.toUpperCase();
  }
  const times = v['times'];
  if (times === null) rule.times = null;
  else if (times !== undefined) {
    if (!isCount(times) || times < 1)
      throw new BadRequest('rule.times must be a whole number of at least 1, or null');
    rule.times = times;
  }
  const delay = v['delayMs'];
  if (delay !== undefined) {
    if (!isCount(delay) || delay > MAX_DELAY_MS)
      throw new BadRequest(`rule.delayMs must be 0 to ${MAX_DELAY_MS}`);
    rule.delayMs = delay;
  }

  const preset = v['preset'];
  if (preset !== undefined) {
    if (!PRESETS.includes(preset as Preset))
      throw new BadRequest(`rule.preset must be one of ${PRESETS.join(', ')}`);
    const retryAfter = v['retryAfter'] ?? 30;
    const retryAfterIn = v['retryAfterIn'] ?? 'body';
    if (typeof retryAfter !== 'number' || !Number.isFinite(retryAfter))
      throw new BadRequest('rule.retryAfter must be a number');
    if (retryAfterIn !== 'body' && retryAfterIn !== 'header' && retryAfterIn !== 'both') {
      throw new BadRequest('rule.retryAfterIn must be "body", "header" or "both"');
    }
    const r = presetReply(preset as Preset, retryAfter, retryAfterIn);
    rule.status = r.status;
    rule.body = JSON.parse(r.body.toString('utf8')) as unknown;
    rule.headers = Object.fromEntries(Object.entries(r.headers).map(([k, x]) => [k, String(x)]));
  }

  const status = v['status'];
  if (status !== undefined) {
    if (!isCount(status) || status < 100 || status > 599)
      throw new BadRequest('rule.status must be an HTTP status');
    rule.status = status;
  }
  if ('body' in v) rule.body = v['body'];
  const headers = v['headers'];
  if (headers !== undefined) {
    if (!isRecord(headers) || !Object.values(headers).every((x) => typeof x === 'string')) {
      throw new BadRequest('rule.headers must map names to texts');
    }
    rule.headers = { ...(rule.headers ?? {}), ...(headers as Record<string, string>) };
  }
  if (v['hang'] !== undefined) {
    if (typeof v['hang'] !== 'boolean') throw new BadRequest('rule.hang must be a boolean');
    rule.hang = v['hang'];
  }
  if (v['malformed'] !== undefined) {
    if (typeof v['malformed'] !== 'boolean')
      throw new BadRequest('rule.malformed must be a boolean');
    rule.malformed = v['malformed'];
  }
  if (v['stream'] !== undefined) rule.stream = parseStreamFaults(v['stream']);
  return rule;
}

function parseStreamFaults(v: unknown): StreamFaults {
  if (!isRecord(v)) throw new BadRequest('rule.stream must be an object');
  const out: StreamFaults = {};
  for (const [k, x] of Object.entries(v)) {
    switch (k) {
      case 'chunkDelayMs':
      case 'pieceDelayMs':
      case 'durationMs':
        if (!isCount(x) || x > MAX_DELAY_MS)
          throw new BadRequest(`rule.stream.${k} must be 0 to ${MAX_DELAY_MS}`);
        out[k] = x;
        break;
      case 'stallAfter':
      case 'cutAfter':
        if (!isCount(x)) throw new BadRequest(`rule.stream.${k} must be a whole number`);
        out[k] = x;
        break;
      case 'chunksPerSecond':
      case 'pieceChars':
        if (!isCount(x) || x < 1 || x > MAX_RATE)
          throw new BadRequest(`rule.stream.${k} must be 1 to ${MAX_RATE}`);
        out[k] = x;
        break;
      case 'splitLines':
      case 'splitUtf8':
      case 'crlf':
      case 'noise':
      case 'tailWithoutLf':
        if (typeof x !== 'boolean') throw new BadRequest(`rule.stream.${k} must be a boolean`);
        out[k] = x;
        break;
      case 'text':
        if (typeof x !== 'string' || x === '')
          throw new BadRequest('rule.stream.text must be a non-empty text');
        out.text = x;
        break;
      default:
        throw new BadRequest(`unknown stream fault "${k}"`);
    }
  }
  return out;
}

function isCount(v: unknown): v is number {
  return typeof v === 'number' && Number.isInteger(v) && v >= 0;
}

export class Faults {
  private rules: FaultRule[] = [];

  add(rule: FaultRule): void {
    this.rules.push(rule);
  }

  list(): FaultRule[] {
    return this.rules.map((r) => ({ ...r }));
  }

  remove(id: string): boolean {
    const n = this.rules.length;
    this.rules = this.rules.filter((r) => r.id !== id);
    return this.rules.length !== n;
  }

  clear(): void {
    this.rules = [];
  }

  /** The first rule for this request with calls left, with one call used up. */
  take(server: ServerName, method: string, path: string): FaultRule | null {
    for (const r of this.rules) {
      if (r.server !== undefined && r.server !== server) continue;
      if (r.method !== undefined && r.method !== method) continue;
      if (!pathMatches(r.path, path)) continue;
      r.used += 1;
      if (r.times !== null) {
        r.times -= 1;
        if (r.times === 0) this.rules = this.rules.filter((x) => x !== r);
      }
      return { ...r };
    }
    return null;
  }
}

function pathMatches(pattern: string, path: string): boolean {
  const p = pattern.toLowerCase();
  const q = path.toLowerCase();
  return p.endsWith('*') ? q.startsWith(p.slice(0, -1)) : p === q;
}

/** The reply a rule with a status gives instead of the route's. */
export function ruleReply(rule: FaultRule): Reply {
  const status = rule.status ?? 200;
  const headers: Record<string, string> = { ...(rule.headers ?? {}) };
  if (rule.body === undefined) return { kind: 'reply', status, headers, body: Buffer.alloc(0) };
  if (typeof rule.body === 'string') {
    if (!Object.keys(headers).some((h) => h.toLowerCase() === 'content-type')) {
      headers['Content-Type'] = 'text/plain; charset=utf-8';
    }
    return { kind: 'reply', status, headers, body: Buffer.from(rule.body, 'utf8') };
  }
  return {
    ...json(status, rule.body),
    headers: { 'Content-Type': 'application/json; charset=utf-8', ...headers },
  };
}

/** The same reply with its body cut in the middle, so it is no longer valid JSON. */
export function spoil(r: Reply): Reply {
  const text = r.body.toString('utf8');
  const cut = text.length > 1 ? text.slice(0, Math.max(1, Math.floor(text.length / 2))) : '{"';
  return { ...r, body: Buffer.from(cut, 'utf8') };
}
