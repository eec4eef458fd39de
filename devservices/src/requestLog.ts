// The log of every request the stand-ins answer: an in-memory ring that tests read through the
// control route, and optionally a JSON-lines file. Secrets never reach either: credentials in
// headers, token-like members of bodies and queries, and anything shaped like one of our tokens
// are replaced by "[redacted]" before an entry is built.
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';
import type { IncomingHttpHeaders } from 'node:http';
import type { ServerName } from './http';

export interface LogEntry {
  seq: number;
  time: string;
  server: ServerName;
  method: string;
  host: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  /** Parsed JSON or form body with secrets redacted, else text (cut at 4096 characters). */
  body?: unknown;
  status: number;
  durationMs: number;
  /** What the routes noted: the user, how the caller authenticated, a fault that applied, ... */
  note: Record<string, unknown>;
}

export const REDACTED = '[redacted]';

const SECRET_HEADER = /authorization|cookie|token|secret|password|api-key|^x-tarvo-key$/i;
const SECRET_MEMBER =
  /^(code|code_verifier|key|tarvokey|apikey|api_key|client_secret|password|assertion)$|token$|secret$|password$/i;
/** Our own token forms and JWTs, wherever they appear in a logged text. */
const SECRET_TEXT =
  /\b(?:tvqat|tvqrt|tvqac|tvqho|tvqk)_[A-Za-z0-9_-]{8,}|\beyJ[A-Za-z0-9_-]+\.eyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*/g;
const MAX_BODY_TEXT = 4096;

export function redactText(s: string): string {
  return s.replace(SECRET_TEXT, REDACTED);
}

export function redactHeaders(headers: IncomingHttpHeaders): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, v] of Object.entries(headers)) {
    if (v === undefined) continue;
    const value = Array.isArray(v) ? v.join(', ') : v;
    if (SECRET_HEADER.test(name)) {
      const scheme = /^(Bearer|Basic)\s/i.exec(value)?.[1];
      out[name] = scheme !== undefined ? `${scheme} ${REDACTED}` : REDACTED;
    } else {
      out[name] = redactText(value);
    }
  }
  return out;
}

export function redactValue(v: unknown, depth = 0): unknown {
  if (typeof v === 'string') {
    const t = redactText(v);
    return t.length > MAX_BODY_TEXT ? `${t.slice(0, MAX_BODY_TEXT)}…` : t;
  }
  if (depth > 20 || typeof v !== 'object' || v === null) return v;
  if (Array.isArray(v)) return v.map((x) => redactValue(x, depth + 1));
  const out: Record<string, unknown> = {};
  for (const [k, x] of Object.entries(v)) {
    out[k] = SECRET_MEMBER.test(k) && x !== null && x !== '' ? REDACTED : redactValue(x, depth + 1);
  }
  return out;
}

export function redactParams(params: URLSearchParams): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of params)
    out[k] = SECRET_MEMBER.test(k) && v !== '' ? REDACTED : redactText(v);
  return out;
}

export function summariseBody(contentType: string, body: Buffer): unknown {
  if (body.length === 0) return undefined;
  const type = contentType.split(';')[0]?.trim().toLowerCase() ?? '';
  const text = body.toString('utf8');
  if (type === 'application/x-www-form-urlencoded') return redactParams(new URLSearchParams(text));
  if (type === 'application/json' || type.endsWith('+json') || /^\s*[[{]/.test(text)) {
    try {
      return redactValue(JSON.parse(text));
    } catch {
      // not JSON after all: logged as text
    }
  }
  if (type.startsWith('multipart/')) return `[${body.length} bytes of ${type}]`;
  return redactValue(text);
}

export class RequestLog {
  private entries: LogEntry[] = [];
  private nextSeq = 1;
  private fileOpen = false;

  constructor(
    private readonly capacity = 2000,
    private readonly file: string | null = null,
  ) {}

  /** Starts the file afresh; until then entries go to the ring only. */
  openFile(): void {
    if (this.file === null) return;
    mkdirSync(dirname(this.file), { recursive: true, mode: 0o700 });
    writeFileSync(this.file, '', { mode: 0o600 });
    this.fileOpen = true;
  }

  add(entry: Omit<LogEntry, 'seq'>): LogEntry {
    const full: LogEntry = { seq: this.nextSeq++, ...entry };
    this.entries.push(full);
    if (this.entries.length > this.capacity)
      this.entries.splice(0, this.entries.length - this.capacity);
    if (this.file !== null && this.fileOpen) {
      try {
        appendFileSync(this.file, `${JSON.stringify(full)}\n`);
      } catch {
        // A full disk must not take the stand-ins down; the ring still has the entry.
      }
    }
    return full;
  }

  /** Entries after `since` (a seq), oldest first, optionally narrowed. */
  list(
    filter: { since?: number; server?: string; path?: string; method?: string } = {},
  ): LogEntry[] {
    return this.entries.filter(
      (e) =>
        e.seq > (filter.since ?? 0) &&
        (filter.server === undefined || e.server === filter.server) &&
        (filter.path === undefined || e.path === filter.path) &&
        (filter.method === undefined || e.method === filter.method.toUpperCase()),
    );
  }

  /** Empties the ring; sequence numbers keep counting so a reader's cursor stays valid. */
  clear(): void {
    this.entries = [];
  }

  get lastSeq(): number {
    return this.nextSeq - 1;
  }
}
