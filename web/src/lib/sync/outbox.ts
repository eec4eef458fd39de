// The queue of portal writes that must survive a network or portal outage: rows of `outbox`. A
// write is either tried at once and queued only when its failure is worth retrying
// (`sendOrEnqueue`), or queued first and sent by the next drain (`enqueueOutbox`). A drain sends
// the due items oldest first, each with its id as "Idempotency-Key", deletes what succeeded or can
// never succeed, and reschedules the rest with growing delays until the sixth failure gives up.
//
// Both windows share the table. One drain pass runs at a time in a window (a flag) and across the
// windows (a Web Lock, which ends with the program, so a killed run holds nothing back; a lease
// row in `settings` where Web Locks are missing), so an item is not sent twice at once and the
// items go out in the order they were queued; conversation writes keep that order across retries
// too, so a conversation is created at the portal before its messages. Every queued request goes
// to the portal origin only; a row naming any other address is dropped unsent.
import { hostHttpRequest } from '../../shell/http';
import { withCrossWindowLock, type CrossWindowLock, type LeaseStore } from '../crossWindowLock';
import { getAccessToken } from '../auth/auth';
import { getDb } from '../persistence/db';
import { getPortalOrigin } from '../portalAddress';
import { mergeHeaders } from '../transport';
import { newOutboxId } from './outboxId';

// A write to the portal as the outbox takes it.
export interface OutboxRequest {
  // An absolute "http://" or "https://" address, or a path on the portal.
  endpoint: string;
  method: string;
  // A value that is not text is sent as its JSON text; absent or null sends no body.
  body?: unknown;
  headers?: Record<string, string>;
  kind: string;
  // With `kind`, marks queued requests that replace one another.
  dedupeKey?: string;
}

// One queued request, as a row of `outbox` holds it.
export interface OutboxItem {
  id: string;
  endpoint: string;
  method: string;
  body: string | null;
  headers: Record<string, string>;
  createdAt: string;
  attempts: number;
  nextRetryAt: string;
  lastError: string | null;
  kind: string;
  dedupeKey: string | null;
}

// The delay after the 1st to 5th failed attempt; the 6th gives up.
export const OUTBOX_BACKOFF_MS: readonly number[] = [
  60_000,
  5 * 60_000,
  15 * 60_000,
  60 * 60_000,
  240 * 60_000,
];
export const OUTBOX_MAX_ATTEMPTS = 6;
export const OUTBOX_WORKER_INTERVAL_MS = 60_000;

// How long a window's claim on draining lasts without being renewed; it is renewed before each
// item, so only a window that stopped in the middle of a pass (closed, crashed, or stuck in one
// exchange) lets it run out, after which another window may drain.
export const OUTBOX_DRAIN_LEASE_MS = 120_000;
export const OUTBOX_DRAIN_LEASE_KEY = 'outbox_drain_lease';

interface OutboxRow {
  id: string;
  endpoint: string;
  method: string;
  body: string | null;
  headers: string | null;
  created_at: string;
  attempts: number;
  next_retry_at: string;
  last_error: string | null;
  kind: string;
  dedupe_key: string | null;
}

type Outcome = 'sent' | 'retry' | 'gave-up';

const ABSOLUTE = /^https?:\/\//i;
const FAILURE_BODY_CHARS = 200;

function nowIso(): string {
  return new Date().toISOString();
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

// A failure text as it may be stored and logged: never with the bearer token in it.
function withoutToken(text: string, token: string | null): string {
  return token ? text.split(token).join('[redacted]') : text;
}

// An absolute "http://" or "https://" endpoint as it is; a path on the portal origin otherwise.
export function resolveOutboxUrl(endpoint: string): string {
  if (ABSOLUTE.test(endpoint)) return endpoint;
  return `${getPortalOrigin()}${endpoint.startsWith('/') ? '' : '/'}${endpoint}`;
}

// True when the address lies on the portal origin: the only place a queued write may go, since it
// carries the user's bearer token.
function isPortalUrl(url: string): boolean {
  try {
    return new URL(url).origin === new URL(getPortalOrigin()).origin;
  } catch {
    return false;
  }
}

function bodyText(body: unknown): string | null {
  if (body === undefined || body === null) return null;
  if (typeof body === 'string') return body;
  return JSON.stringify(body) ?? null;
}

function hasHeader(headers: Record<string, string>, name: string): boolean {
  const wanted = name.toLowerCase();
  return Object.keys(headers).some((key) => key.toLowerCase() === wanted);
}

function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}

// A refusal that no retry will change. 401 (the token may be renewed), 408, 425 and 429 are worth
// another try, as is every status outside 400 to 499.
function isNonRetryable(status: number): boolean {
  return status >= 400 && status <= 499 && ![401, 408, 425, 429].includes(status);
}

// A failure that says the portal itself could not be reached or is down, not that it refused
// this one request: the command failed, or a gateway or the portal answered it is unavailable.
function isOutage(status: number | null): boolean {
  return status === null || status === 502 || status === 503 || status === 504;
}

// --- resuming after an outage -----------------------------------------------------------------

// Set when a write of this window met an outage, cleared by the next write the portal accepts.
let outageSeen = false;
// A resume asked for while a pass was running, to run once that pass ends.
let resumeAfterPass = false;

function noteOutage(): void {
  outageSeen = true;
}

// The portal accepted a write: when writes of this window had met an outage, the ones waiting
// for their retry go now rather than at the end of their back-off.
function notePortalAccepted(): void {
  if (!outageSeen) return;
  outageSeen = false;
  resumeInBackground();
}

function resumeInBackground(): void {
  resumeOutbox().catch((error: unknown) => console.warn('[outbox] drain failed:', error));
}

// --- queueing ---------------------------------------------------------------------------------

// Queues the request, due at once, replacing every queued request of the same kind and dedupe
// key. Answers the new item's id; a database failure, or an address off the portal, rejects. With
// `id` given (a write a stored row owes, queued under the id the row holds), an item of that id
// already queued stays as it is and nothing is added.
export async function enqueueOutbox(request: OutboxRequest, id = newOutboxId()): Promise<string> {
  const url = resolveOutboxUrl(request.endpoint);
  if (!isPortalUrl(url)) {
    throw new Error(`[outbox] refusing to queue ${request.kind}: ${url} is not on the portal`);
  }
  const now = nowIso();
  const dedupeKey = request.dedupeKey ? request.dedupeKey : null;
  const db = await getDb();
  if (dedupeKey !== null) {
    await db.execute('DELETE FROM outbox WHERE kind = $1 AND dedupe_key = $2', [
      request.kind,
      dedupeKey,
    ]);
  }
  await db.execute(
    `INSERT OR IGNORE INTO outbox (id, endpoint, method, body, headers, created_at, attempts,
       next_retry_at, last_error, kind, dedupe_key)
     VALUES ($1, $2, $3, $4, $5, $6, 0, $7, NULL, $8, $9)`,
    [
      id,
      request.endpoint,
      request.method,
      bodyText(request.body),
      JSON.stringify(request.headers ?? {}),
      now,
      now,
      request.kind,
      dedupeKey,
    ],
  );
  return id;
}

function topLevelKeys(text: string | null): string[] | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? Object.keys(value)
      : null;
  } catch {
    return null;
  }
}

// After a write went through directly, a queued write of the same kind and dedupe key that sets
// no field the new one did not set is out of date: left in the queue, it would later overwrite
// the newer value at the portal. A queued write of other fields of the same kind (a queued
// `apiMode` behind an accepted `useProxy`) still has to go out and stays.
async function dropSupersededItems(request: OutboxRequest, body: string | null): Promise<void> {
  if (!request.dedupeKey) return;
  const db = await getDb();
  const rows = await db.select<Pick<OutboxRow, 'id' | 'body'>[]>(
    'SELECT id, body FROM outbox WHERE kind = $1 AND dedupe_key = $2',
    [request.kind, request.dedupeKey],
  );
  const accepted = topLevelKeys(body);
  for (const row of rows) {
    const queued = topLevelKeys(row.body);
    const covered =
      queued === null || accepted === null || queued.every((key) => accepted.includes(key));
    if (covered) await db.execute('DELETE FROM outbox WHERE id = $1', [row.id]);
  }
}

// Tries the request once and queues it when the failure is worth retrying. True when the portal
// accepted it; false when it refused it for good or it was queued.
export async function sendOrEnqueue(request: OutboxRequest): Promise<boolean> {
  const url = resolveOutboxUrl(request.endpoint);
  const { kind, method } = request;
  if (!isPortalUrl(url)) {
    console.warn(`[outbox] ${kind} ${method} ${url} is not on the portal, NOT sending`);
    return false;
  }
  const token = await getAccessToken();
  const body = bodyText(request.body);
  const headers = mergeHeaders({ Accept: 'application/json' }, request.headers ?? {});
  if (body !== null && !hasHeader(headers, 'content-type')) {
    headers['Content-Type'] = 'application/json';
  }
  const sent = token ? mergeHeaders(headers, { Authorization: `Bearer ${token}` }) : headers;
  try {
    const reply = await hostHttpRequest({ url, method, headers: sent, body });
    if (isSuccess(reply.status)) {
      try {
        await dropSupersededItems(request, body);
      } catch (error) {
        console.warn(`[outbox] ${kind} clean-up of older queued writes failed:`, error);
      }
      notePortalAccepted();
      return true;
    }
    if (isNonRetryable(reply.status)) {
      console.warn(`[outbox] ${kind} ${method} → ${reply.status}, NOT enqueuing (non-retryable)`);
      return false;
    }
    if (isOutage(reply.status)) noteOutage();
  } catch (error) {
    noteOutage();
    console.warn(
      `[outbox] ${kind} direct attempt threw, falling back to queue:`,
      withoutToken(errorText(error), token),
    );
  }
  await enqueueOutbox(request);
  return false;
}

// --- counts -----------------------------------------------------------------------------------

async function countWhere(condition: string): Promise<number> {
  const db = await getDb();
  const rows = await db.select<{ n: number }[]>(
    `SELECT COUNT(*) AS n FROM outbox WHERE ${condition}`,
    [OUTBOX_MAX_ATTEMPTS],
  );
  return rows[0]?.n ?? 0;
}

export function countPendingOutbox(): Promise<number> {
  return countWhere('attempts < $1');
}

export function countGaveUpOutbox(): Promise<number> {
  return countWhere('attempts >= $1');
}

// --- the drain lease --------------------------------------------------------------------------

// The lease's value starts with its expiry, so that "expired" is a text comparison with now.
function leaseValue(owner: string, leaseMs: number): string {
  return `${new Date(Date.now() + leaseMs).toISOString()} ${owner}`;
}

// The drain lease as a row in `settings`, which every window's database connection sees. Each
// statement is atomic in SQLite, so of two windows asking together exactly one gets the lease:
// the insert when there is none, or the update of one that ran out. A lease running out later
// than any lease could (written before the clock was set back) counts as run out too.
function drainLeaseRow(): LeaseStore {
  // The row's value for each owner this window holds it as.
  const held = new Map<string, string>();
  return {
    async take(owner, leaseMs) {
      const value = leaseValue(owner, leaseMs);
      const db = await getDb();
      const inserted = await db.execute(
        'INSERT OR IGNORE INTO settings (key, value) VALUES ($1, $2)',
        [OUTBOX_DRAIN_LEASE_KEY, value],
      );
      if (inserted.rowsAffected !== 1) {
        const latest = new Date(Date.now() + leaseMs + 1000).toISOString();
        const taken = await db.execute(
          'UPDATE settings SET value = $2 WHERE key = $1 AND (value < $3 OR value > $4)',
          [OUTBOX_DRAIN_LEASE_KEY, value, nowIso(), latest],
        );
        if (taken.rowsAffected !== 1) return false;
      }
      held.set(owner, value);
      return true;
    },
    async renew(owner, leaseMs) {
      const value = held.get(owner);
      if (value === undefined) return false;
      const next = leaseValue(owner, leaseMs);
      const renewed = await (
        await getDb()
      ).execute('UPDATE settings SET value = $2 WHERE key = $1 AND value = $3', [
        OUTBOX_DRAIN_LEASE_KEY,
        next,
        value,
      ]);
      if (renewed.rowsAffected !== 1) return false;
      held.set(owner, next);
      return true;
    },
    async release(owner) {
      const value = held.get(owner);
      held.delete(owner);
      if (value === undefined) return;
      await (
        await getDb()
      ).execute('DELETE FROM settings WHERE key = $1 AND value = $2', [
        OUTBOX_DRAIN_LEASE_KEY,
        value,
      ]);
    },
  };
}

// A window that finds the other draining leaves the pass to it; a database failure rejects.
const DRAIN_LOCK: CrossWindowLock = {
  webLockName: 'tvq-outbox-drain',
  leaseStore: drainLeaseRow(),
  leaseMs: OUTBOX_DRAIN_LEASE_MS,
  waitMs: 0,
  onStoreFailure: 'reject',
};

// --- draining ---------------------------------------------------------------------------------

// The stored headers (entries that are not text left out); throws when they are not a JSON
// object.
function parseHeaders(stored: string | null): Record<string, string> {
  if (stored === null || stored === '') return {};
  const value: unknown = JSON.parse(stored);
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error('headers are not a JSON object');
  }
  const headers: Record<string, string> = {};
  for (const [name, text] of Object.entries(value)) {
    if (typeof text === 'string') headers[name] = text;
  }
  return headers;
}

async function deleteItem(id: string): Promise<void> {
  await (await getDb()).execute('DELETE FROM outbox WHERE id = $1', [id]);
}

async function sendOutboxItem(row: OutboxRow, stored: Record<string, string>): Promise<Outcome> {
  const url = resolveOutboxUrl(row.endpoint);
  if (!isPortalUrl(url)) {
    await deleteItem(row.id);
    console.warn(`[outbox] ${row.kind} ${row.method} ${url} is not on the portal, dropping`);
    return 'sent';
  }
  const token = await getAccessToken();
  const headers = mergeHeaders({ Accept: 'application/json' }, stored);
  if (row.body !== null && !hasHeader(headers, 'content-type')) {
    headers['Content-Type'] = 'application/json';
  }
  if (token && !hasHeader(headers, 'authorization')) headers.Authorization = `Bearer ${token}`;
  const sent = mergeHeaders(headers, { 'Idempotency-Key': row.id });

  let failure: string;
  try {
    const reply = await hostHttpRequest({ url, method: row.method, headers: sent, body: row.body });
    if (isSuccess(reply.status)) {
      await deleteItem(row.id);
      notePortalAccepted();
      return 'sent';
    }
    if (isNonRetryable(reply.status)) {
      await deleteItem(row.id);
      console.warn(
        `[outbox] ${row.kind} ${row.method} ${url} → ${reply.status}, dropping (non-retryable)`,
      );
      return 'sent';
    }
    failure = `HTTP ${reply.status}: ${reply.body.slice(0, FAILURE_BODY_CHARS)}`;
    if (isOutage(reply.status)) noteOutage();
  } catch (error) {
    failure = errorText(error);
    noteOutage();
  }
  failure = withoutToken(failure, token);

  const attempts = row.attempts + 1;
  const db = await getDb();
  if (attempts >= OUTBOX_MAX_ATTEMPTS) {
    await db.execute('UPDATE outbox SET attempts = $1, last_error = $2 WHERE id = $3', [
      attempts,
      failure,
      row.id,
    ]);
    console.warn(`[outbox] ${row.kind} gave up after ${attempts} attempts:`, failure);
    return 'gave-up';
  }
  const delay = OUTBOX_BACKOFF_MS[attempts - 1] ?? 0;
  await db.execute(
    'UPDATE outbox SET attempts = $1, last_error = $2, next_retry_at = $3 WHERE id = $4',
    [attempts, failure, new Date(Date.now() + delay).toISOString(), row.id],
  );
  return 'retry';
}

// The row as it is now, provided it is still pending and due: a row replaced, sent or
// rescheduled since the pass listed it is not sent again from the stale list.
async function readDueRow(id: string): Promise<OutboxRow | null> {
  const rows = await (
    await getDb()
  ).select<OutboxRow[]>(
    'SELECT * FROM outbox WHERE id = $1 AND attempts < $2 AND next_retry_at <= $3',
    [id, OUTBOX_MAX_ATTEMPTS, nowIso()],
  );
  return rows[0] ?? null;
}

// Conversation writes depend on one another: a message or a title change is refused by the portal
// until the conversation exists there, and a refusal of that kind drops the item. So they go out
// strictly in queue order: one waiting for its retry holds back every younger one, which would
// otherwise be due first and be dropped. Other kinds do not wait for one another.
function isConversationWrite(kind: string): boolean {
  return kind.startsWith('ai-');
}

// The due items, oldest first, without the conversation writes held back behind one that is not
// due yet.
async function listDueItems(): Promise<string[]> {
  const pending = await (
    await getDb()
  ).select<Pick<OutboxRow, 'id' | 'kind' | 'next_retry_at'>[]>(
    // rowid keeps the order of queueing among items queued within the same millisecond.
    `SELECT id, kind, next_retry_at FROM outbox WHERE attempts < $1
     ORDER BY created_at ASC, rowid ASC`,
    [OUTBOX_MAX_ATTEMPTS],
  );
  const now = nowIso();
  let conversationsHeld = false;
  const due: string[] = [];
  for (const item of pending) {
    const ordered = isConversationWrite(item.kind);
    if (ordered && conversationsHeld) continue;
    if (item.next_retry_at <= now) due.push(item.id);
    else if (ordered) conversationsHeld = true;
  }
  return due;
}

async function runPass(): Promise<void> {
  // Not run when the other window is draining.
  await withCrossWindowLock(DRAIN_LOCK, async (lease) => {
    for (const id of await listDueItems()) {
      if (!(await lease.renew())) return;
      const row = await readDueRow(id);
      if (row === null) continue;
      let headers: Record<string, string>;
      try {
        headers = parseHeaders(row.headers);
      } catch (error) {
        console.warn(`[outbox] parseRow: corrupt headers for ${row.id}, dropping row:`, error);
        await deleteItem(row.id);
        continue;
      }
      // A retry ends the pass: what was queued after the failed item waits behind it.
      if ((await sendOutboxItem(row, headers)) === 'retry') return;
    }
  });
}

let passRunning = false;

// One pass over the due items. Resolves when the pass ends, or at once when a pass is already
// running in this window or the other window is draining. A database failure ends the pass and
// rejects.
export async function drainOutbox(): Promise<void> {
  if (passRunning) return;
  passRunning = true;
  try {
    await runPass();
  } finally {
    passRunning = false;
    if (resumeAfterPass) {
      resumeAfterPass = false;
      resumeInBackground();
    }
  }
}

// The portal can be reached again (the offline probe found it, or it accepted a write after an
// outage): every pending item becomes due now, keeping its attempts, and a pass sends them. During
// a pass of this window, that happens once the pass has ended.
export async function resumeOutbox(): Promise<void> {
  if (passRunning) {
    resumeAfterPass = true;
    return;
  }
  const now = nowIso();
  await (
    await getDb()
  ).execute('UPDATE outbox SET next_retry_at = $1 WHERE attempts < $2 AND next_retry_at > $1', [
    now,
    OUTBOX_MAX_ATTEMPTS,
  ]);
  await drainOutbox();
}

// --- the worker -------------------------------------------------------------------------------

let workerStarted = false;

function drainInBackground(): void {
  drainOutbox().catch((error: unknown) => console.warn('[outbox] drain failed:', error));
}

// The first call in a window drains at once, then every minute and whenever the window gains
// focus or becomes visible. Later calls do nothing. The worker runs as long as the window. (When
// the portal comes back after an outage, `resumeOutbox` sends what waits without the back-off.)
export async function startOutboxWorker(): Promise<void> {
  if (workerStarted) return;
  workerStarted = true;
  drainInBackground();
  setInterval(drainInBackground, OUTBOX_WORKER_INTERVAL_MS);
  const whenVisible = () => {
    if (document.visibilityState === 'visible') drainInBackground();
  };
  window.addEventListener('focus', whenVisible);
  document.addEventListener('visibilitychange', whenVisible);
}
