import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { consoleLines, silenceConsole } from '../../test/console';
import { createTestDb, failOnce, type TestDb } from '../../test/dbFixture';
import { fakeHost, type Route, type SentRequest } from '../../test/fakeHost';
import { SqliteDatabase } from '../../test/sqliteDatabase';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';
import {
  OUTBOX_DRAIN_LEASE_KEY,
  countGaveUpOutbox,
  countPendingOutbox,
  drainOutbox,
  enqueueOutbox,
  sendOrEnqueue,
  type OutboxRequest,
} from './outbox';
import { getPortalOrigin } from '../portalAddress';

// The host's channel is the edge. The module is kept across `vi.resetModules`, so that a second
// window's modules reach the same scripted host.
const kept = vi.hoisted(() => ({ core: undefined as unknown }));
vi.mock('../../shell/core', async () => {
  kept.core ??= (await import('../../test/fakeHost')).fakeCoreModule();
  return kept.core;
});

const TOKEN = 'tvqat_secret-access-token';
const T0 = new Date('2025-03-01T12:00:00.000Z');
const MINUTE = 60_000;

let testDb: TestDb;
let origin: string;
const windows: { close(): void }[] = [];

interface Row {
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

const rows = (): Row[] =>
  testDb.raw().prepare('SELECT * FROM outbox ORDER BY rowid').all() as Row[];

// A row written behind the module's back, as an older version or another window left it.
function insertRow(fields: Partial<Row> & { id: string }): void {
  const row: Row = {
    endpoint: '/api/me/theme',
    method: 'PUT',
    body: null,
    headers: '{}',
    created_at: T0.toISOString(),
    attempts: 0,
    next_retry_at: T0.toISOString(),
    last_error: null,
    kind: 'theme',
    dedupe_key: null,
    ...fields,
  };
  testDb
    .raw()
    .prepare(
      `INSERT INTO outbox VALUES (@id, @endpoint, @method, @body, @headers, @created_at, @attempts,
       @next_retry_at, @last_error, @kind, @dedupe_key)`,
    )
    .run(row);
}

const status =
  (code: number, body = ''): Route =>
  () => ({ status: code, body, headers: {} });

// A route whose first answer waits until the test lets it go; later ones answer at once.
function heldRoute(code = 200) {
  let release: () => void = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  let arrived: () => void = () => {};
  const firstArrival = new Promise<void>((resolve) => (arrived = resolve));
  let first = true;
  const route: Route = async () => {
    if (first) {
      first = false;
      arrived();
      await released;
    }
    return { status: code, body: '', headers: {} };
  };
  return { route, release, firstArrival };
}

const theme = (value: string): OutboxRequest => ({
  endpoint: '/api/me/theme',
  method: 'PUT',
  body: { theme: value },
  kind: 'theme',
  dedupeKey: 'theme',
});

const keysSent = () => fakeHost.requests.map((r) => r.headers['Idempotency-Key']);

// Another window: its own modules (outbox, database handle, settings, sign-in) over its own
// connection to the same database file.
async function openWindow(): Promise<typeof import('./outbox')> {
  vi.resetModules();
  const outbox = await import('./outbox');
  const db = await import('../persistence/db');
  const connection = new SqliteDatabase(testDb.file);
  db.setDatabaseLoader(async () => connection);
  windows.push({
    close: () => {
      db.setDatabaseLoader(null);
      connection.close();
    },
  });
  return outbox;
}

beforeEach(async () => {
  silenceConsole('warn', 'debug');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
  fakeHost.reset();
  fakeHost.route = status(200);
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? TOKEN : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
  testDb = createTestDb();
  await testDb.open();
  origin = getPortalOrigin();
});

afterEach(() => {
  const lines = consoleLines('warn', 'debug');
  for (const w of windows.splice(0)) w.close();
  testDb.close();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
  for (const line of lines) expect(line).not.toContain('secret');
});

describe('enqueueOutbox', () => {
  test.each<{ what: string; queued: Partial<Row>[]; request: OutboxRequest; bodies: string[] }>([
    {
      what: 'a second theme replaces the first',
      queued: [{ kind: 'theme', dedupe_key: 'theme', body: '{"theme":"dark"}' }],
      request: theme('light'),
      bodies: ['{"theme":"light"}'],
    },
    {
      what: 'a given-up theme is replaced too',
      queued: [{ kind: 'theme', dedupe_key: 'theme', body: '{"theme":"dark"}', attempts: 6 }],
      request: theme('light'),
      bodies: ['{"theme":"light"}'],
    },
    {
      what: 'the same dedupe key of another kind stays',
      queued: [{ kind: 'language', dedupe_key: 'theme', body: '{"culture":"nb"}' }],
      request: theme('light'),
      bodies: ['{"culture":"nb"}', '{"theme":"light"}'],
    },
    {
      what: 'without a dedupe key nothing is replaced',
      queued: [{ kind: 'ai-msg', body: '"first"' }],
      request: {
        endpoint: '/api/ai/conversations/c/messages',
        method: 'POST',
        body: 'second',
        kind: 'ai-msg',
      },
      bodies: ['"first"', 'second'],
    },
  ])('$what', async ({ queued, request, bodies }) => {
    queued.forEach((fields, i) => insertRow({ id: `old-${i}`, ...fields }));
    await enqueueOutbox(request);
    expect(rows().map((r) => r.body)).toEqual(bodies);
  });

  test('the new row is due at once with no attempts, its headers as JSON', async () => {
    const id = await enqueueOutbox({
      endpoint: 'api/me/culture',
      method: 'PUT',
      body: { culture: 'nb' },
      headers: { 'X-Trace': '1' },
      kind: 'language',
    });
    expect(rows()).toEqual([
      {
        id,
        endpoint: 'api/me/culture',
        method: 'PUT',
        body: '{"culture":"nb"}',
        headers: '{"X-Trace":"1"}',
        created_at: T0.toISOString(),
        attempts: 0,
        next_retry_at: T0.toISOString(),
        last_error: null,
        kind: 'language',
        dedupe_key: null,
      },
    ]);
  });

  test.each(['https://elsewhere.example/collect', 'http://127.0.0.1:8080/api/me/theme'])(
    'refuses an address off the portal: %s',
    async (endpoint) => {
      await expect(enqueueOutbox({ ...theme('dark'), endpoint })).rejects.toThrow(
        /not on the portal/,
      );
      expect(rows()).toEqual([]);
    },
  );
});

describe('drainOutbox: what one item sends', () => {
  test.each<{ what: string; row: Partial<Row>; url: string; headers: Record<string, string> }>([
    {
      what: 'a path without its leading slash goes to the portal origin',
      row: { endpoint: 'api/me/theme', body: '{"theme":"dark"}' },
      url: '/api/me/theme',
      headers: {
        Accept: 'application/json',
        'Content-Type': 'application/json',
        Authorization: `Bearer ${TOKEN}`,
        'Idempotency-Key': 'item-1',
      },
    },
    {
      what: 'no body, no content type',
      row: { endpoint: '/api/ai/conversations/c1', method: 'DELETE' },
      url: '/api/ai/conversations/c1',
      headers: {
        Accept: 'application/json',
        Authorization: `Bearer ${TOKEN}`,
        'Idempotency-Key': 'item-1',
      },
    },
    {
      what: 'stored headers override the defaults but never the idempotency key',
      row: {
        body: 'x',
        headers: JSON.stringify({
          accept: 'text/plain',
          'content-type': 'text/plain',
          authorization: 'Bearer other',
          'idempotency-key': 'forged',
        }),
      },
      url: '/api/me/theme',
      headers: {
        accept: 'text/plain',
        'content-type': 'text/plain',
        authorization: 'Bearer other',
        'Idempotency-Key': 'item-1',
      },
    },
  ])('$what', async ({ row, url, headers }) => {
    insertRow({ id: 'item-1', ...row });
    await drainOutbox();
    expect(fakeHost.requests).toEqual<SentRequest[]>([
      { url: origin + url, method: row.method ?? 'PUT', headers, body: row.body ?? null },
    ]);
    expect(rows()).toEqual([]);
  });

  test.each([
    ['another host', 'https://elsewhere.example/api/me/theme'],
    [
      'the portal host over plain http',
      getPortalOrigin().replace(/^https:/, 'http:') + '/api/me/theme',
    ],
    ['a look-alike host', `${getPortalOrigin()}.elsewhere.example/api/me/theme`],
  ])('a stored address on %s is dropped unsent', async (_what, endpoint) => {
    insertRow({ id: 'stray', endpoint, created_at: '2025-03-01T11:00:00.000Z' });
    insertRow({ id: 'fine' });
    await drainOutbox();
    expect(fakeHost.requests.map((r) => r.url)).toEqual([`${origin}/api/me/theme`]);
    expect(rows()).toEqual([]);
  });

  test('corrupt stored headers drop that row and the pass goes on', async () => {
    insertRow({ id: 'corrupt', headers: '{not json', created_at: '2025-03-01T11:00:00.000Z' });
    insertRow({ id: 'fine' });
    await drainOutbox();
    expect(keysSent()).toEqual(['fine']);
    expect(rows()).toEqual([]);
    expect(consoleLines('warn')).toContainEqual(
      expect.stringContaining('[outbox] parseRow: corrupt headers for corrupt, dropping row:'),
    );
  });
});

describe('drainOutbox: outcomes', () => {
  // Two due items, the older first; the first one's answer decides what happens to both.
  test.each<{ answer: number | 'rejects'; first: 'deleted' | 'rescheduled'; secondSent: boolean }>([
    { answer: 201, first: 'deleted', secondSent: true },
    { answer: 204, first: 'deleted', secondSent: true },
    { answer: 404, first: 'deleted', secondSent: true },
    { answer: 422, first: 'deleted', secondSent: true },
    { answer: 401, first: 'rescheduled', secondSent: false },
    { answer: 408, first: 'rescheduled', secondSent: false },
    { answer: 425, first: 'rescheduled', secondSent: false },
    { answer: 429, first: 'rescheduled', secondSent: false },
    { answer: 500, first: 'rescheduled', secondSent: false },
    { answer: 503, first: 'rescheduled', secondSent: false },
    { answer: 'rejects', first: 'rescheduled', secondSent: false },
  ])(
    'older answered $answer: $first, younger sent: $secondSent',
    async ({ answer, first, secondSent }) => {
      insertRow({ id: 'older', created_at: '2025-03-01T11:00:00.000Z' });
      insertRow({ id: 'younger' });
      fakeHost.route = (req) => {
        if (req.headers['Idempotency-Key'] !== 'older')
          return { status: 200, body: '', headers: {} };
        if (answer === 'rejects') throw 'Request failed: connection refused';
        return { status: answer, body: '', headers: {} };
      };
      await drainOutbox();
      expect(keysSent()).toEqual(secondSent ? ['older', 'younger'] : ['older']);
      const left = rows().map((r) => [r.id, r.attempts, r.next_retry_at]);
      expect(left).toEqual(
        first === 'deleted'
          ? []
          : [
              ['older', 1, new Date(T0.getTime() + MINUTE).toISOString()],
              ['younger', 0, T0.toISOString()],
            ],
      );
    },
  );

  test('a conversation write waiting for its retry holds back younger conversation writes, not other kinds', async () => {
    const create = await enqueueOutbox({
      endpoint: '/api/ai/conversations',
      method: 'POST',
      body: { id: 'c' },
      kind: 'ai-conv-create',
    });
    const message = await enqueueOutbox({
      endpoint: '/api/ai/conversations/c/messages',
      method: 'POST',
      body: {},
      kind: 'ai-msg',
    });
    const other = await enqueueOutbox(theme('dark'));
    let down = true;
    fakeHost.route = () => ({ status: down ? 503 : 200, body: '', headers: {} });
    await drainOutbox();
    down = false;
    // Half a minute on, the message is due but its conversation is not yet there.
    vi.setSystemTime(T0.getTime() + MINUTE / 2);
    await drainOutbox();
    expect(keysSent()).toEqual([create, other]);
    vi.setSystemTime(T0.getTime() + MINUTE);
    await drainOutbox();
    expect(keysSent()).toEqual([create, other, create, message]);
  });

  test('items queued in the same millisecond go out in the order they were queued', async () => {
    const ids = [];
    for (const n of [1, 2, 3, 4, 5]) {
      ids.push(
        await enqueueOutbox({ endpoint: `/api/x/${n}`, method: 'POST', body: {}, kind: 'ai-msg' }),
      );
    }
    await drainOutbox();
    expect(keysSent()).toEqual(ids);
  });

  test('an item failing every time is tried at once, then 1, 5, 15, 60 and 240 minutes later, then given up', async () => {
    await enqueueOutbox(theme('dark'));
    fakeHost.route = status(503, `busy ${'x'.repeat(300)} ${TOKEN}`);
    const attemptsAt: string[] = [];
    let at = T0.getTime();
    for (const wait of [0, 1, 5, 15, 60, 240].map((m) => m * MINUTE)) {
      // Not a moment early.
      vi.setSystemTime(at + wait - 1);
      await drainOutbox();
      expect(fakeHost.requests).toHaveLength(attemptsAt.length);
      vi.setSystemTime(at + wait);
      await drainOutbox();
      attemptsAt.push(new Date(at + wait).toISOString());
      expect(fakeHost.requests).toHaveLength(attemptsAt.length);
      at += wait;
    }
    const [row] = rows();
    expect(row?.attempts).toBe(6);
    // The time of the fifth failure's schedule stays.
    expect(row?.next_retry_at).toBe(attemptsAt[5]);
    expect(row?.last_error).toBe(`HTTP 503: busy ${'x'.repeat(195)}`);
    expect([await countPendingOutbox(), await countGaveUpOutbox()]).toEqual([0, 1]);
    expect(consoleLines('warn')).toContainEqual(
      expect.stringContaining('[outbox] theme gave up after 6 attempts: HTTP 503: busy'),
    );

    vi.setSystemTime(at + 365 * 24 * 60 * MINUTE);
    await drainOutbox();
    expect(fakeHost.requests).toHaveLength(6);
  });

  test('a failure text never keeps the token', async () => {
    await enqueueOutbox(theme('dark'));
    fakeHost.route = () => {
      throw `Request failed: upstream said Bearer ${TOKEN} is fine`;
    };
    await drainOutbox();
    expect(rows()[0]?.last_error).toBe('Request failed: upstream said Bearer [redacted] is fine');
  });

  test('a database failure rejects the drain and the next drain runs normally', async () => {
    testDb.start({}, (db) => failOnce(db, 'UPDATE outbox SET attempts', 'disk I/O error'));
    await enqueueOutbox(theme('dark'));
    fakeHost.route = status(500);
    await expect(drainOutbox()).rejects.toBe('disk I/O error');
    await drainOutbox();
    expect(fakeHost.requests).toHaveLength(2);
    expect(rows()[0]?.attempts).toBe(1);
  });
});

describe('one pass at a time', () => {
  test('a drain started during a pass returns at once, and the pass goes on', async () => {
    await enqueueOutbox(theme('dark'));
    const held = heldRoute();
    fakeHost.route = held.route;
    const first = drainOutbox();
    await held.firstArrival;
    await drainOutbox();
    expect(fakeHost.requests).toHaveLength(1);
    held.release();
    await first;
    expect(rows()).toEqual([]);
  });

  test('an item replaced while the pass waits is not sent from the stale list', async () => {
    await enqueueOutbox({
      endpoint: '/api/me/culture',
      method: 'PUT',
      body: { culture: 'nb' },
      kind: 'language',
    });
    await enqueueOutbox(theme('dark'));
    const held = heldRoute();
    fakeHost.route = held.route;
    const pass = drainOutbox();
    await held.firstArrival;
    await enqueueOutbox(theme('light'));
    held.release();
    await pass;
    await drainOutbox();
    expect(fakeHost.requests.map((r) => r.body)).toEqual(['{"culture":"nb"}', '{"theme":"light"}']);
  });

  test('two windows draining together send each item once, in order', async () => {
    const other = await openWindow();
    const ids = [
      await enqueueOutbox({
        endpoint: '/api/ai/conversations',
        method: 'POST',
        body: {},
        kind: 'ai-conv-create',
      }),
      await enqueueOutbox({
        endpoint: '/api/ai/conversations/c/messages',
        method: 'POST',
        body: {},
        kind: 'ai-msg',
      }),
      await enqueueOutbox(theme('dark')),
    ];
    const held = heldRoute();
    fakeHost.route = held.route;
    const here = drainOutbox();
    await held.firstArrival;
    // The other window finds this one draining and leaves the queue alone.
    await other.drainOutbox();
    held.release();
    await here;
    await other.drainOutbox();
    expect(keysSent()).toEqual(ids);
    expect(rows()).toEqual([]);
  });

  test('the other window drains once this one is done', async () => {
    const other = await openWindow();
    await enqueueOutbox(theme('dark'));
    fakeHost.route = status(503);
    await drainOutbox();
    vi.setSystemTime(T0.getTime() + MINUTE);
    fakeHost.route = status(200);
    await other.drainOutbox();
    expect(fakeHost.requests).toHaveLength(2);
    expect(rows()).toEqual([]);
  });

  test.each<{ what: string; expires: number; drains: boolean }>([
    { what: 'a window that is still draining keeps the queue', expires: MINUTE, drains: false },
    {
      what: 'a window gone in mid-pass is taken over once its claim runs out',
      expires: -1,
      drains: true,
    },
    {
      what: 'a claim dated later than any lease could run (the clock was set back) is taken over',
      expires: 24 * 60 * MINUTE,
      drains: true,
    },
  ])('$what', async ({ expires, drains }) => {
    const claim = `${new Date(T0.getTime() + expires).toISOString()} other-window`;
    testDb
      .raw()
      .prepare('INSERT INTO settings (key, value) VALUES (?, ?)')
      .run(OUTBOX_DRAIN_LEASE_KEY, claim);
    await enqueueOutbox(theme('dark'));
    await drainOutbox();
    expect(fakeHost.requests).toHaveLength(drains ? 1 : 0);
  });
});

describe('sendOrEnqueue', () => {
  test.each<{ answer: number | 'rejects'; result: boolean; queued: boolean }>([
    { answer: 200, result: true, queued: false },
    { answer: 201, result: true, queued: false },
    { answer: 204, result: true, queued: false },
    { answer: 404, result: false, queued: false },
    { answer: 400, result: false, queued: false },
    { answer: 401, result: false, queued: true },
    { answer: 429, result: false, queued: true },
    { answer: 500, result: false, queued: true },
    { answer: 'rejects', result: false, queued: true },
  ])('answered $answer: $result, queued: $queued', async ({ answer, result, queued }) => {
    fakeHost.route = () => {
      if (answer === 'rejects') throw 'Request failed: timed out';
      return { status: answer, body: '', headers: {} };
    };
    expect(await sendOrEnqueue(theme('dark'))).toBe(result);
    expect(rows().map((r) => [r.body, r.attempts, r.next_retry_at])).toEqual(
      queued ? [['{"theme":"dark"}', 0, T0.toISOString()]] : [],
    );
  });

  test('sends the bearer token always and no idempotency key; a queued request is sent later with one', async () => {
    fakeHost.route = status(500);
    await sendOrEnqueue({ ...theme('dark'), headers: { Authorization: 'Bearer stale' } });
    const queuedId = rows()[0]?.id;
    fakeHost.route = status(200);
    await drainOutbox();
    const [direct, later] = fakeHost.requests;
    expect(direct?.headers).toEqual({
      Accept: 'application/json',
      'Content-Type': 'application/json',
      Authorization: `Bearer ${TOKEN}`,
    });
    expect(later?.headers['Idempotency-Key']).toBe(queuedId);
    expect(later?.body).toBe('{"theme":"dark"}');
    expect(rows()).toEqual([]);
  });

  test('refuses an address off the portal without sending or queueing', async () => {
    expect(await sendOrEnqueue({ ...theme('dark'), endpoint: 'https://elsewhere.example/x' })).toBe(
      false,
    );
    expect(fakeHost.requests).toEqual([]);
    expect(rows()).toEqual([]);
  });

  // A queued write that the accepted one makes stale would otherwise overwrite it at the portal.
  test.each<{ what: string; queued: Partial<Row>; request: OutboxRequest; left: string[] }>([
    {
      what: 'a queued theme is dropped once a newer theme is accepted',
      queued: { kind: 'theme', dedupe_key: 'theme', body: '{"theme":"dark"}' },
      request: theme('light'),
      left: [],
    },
    {
      what: 'a queued apiMode stays when useProxy is accepted',
      queued: { kind: 'api-settings', dedupe_key: 'api-settings', body: '{"apiMode":"own-key"}' },
      request: {
        endpoint: '/api/me/api-settings',
        method: 'PUT',
        body: { useProxy: true },
        kind: 'api-settings',
        dedupeKey: 'api-settings',
      },
      left: ['{"apiMode":"own-key"}'],
    },
  ])('$what', async ({ queued, request, left }) => {
    insertRow({ id: 'queued', ...queued });
    expect(await sendOrEnqueue(request)).toBe(true);
    expect(rows().map((r) => r.body)).toEqual(left);
  });
});

describe('resuming after an outage', () => {
  const AN_HOUR_LATER = new Date(T0.getTime() + 60 * MINUTE).toISOString();
  const sentKeys = () => fakeHost.requests.map((r) => r.headers['Idempotency-Key'] ?? 'direct');

  test('resumeOutbox sends every pending item now, whatever its back-off, and keeps the given-up ones', async () => {
    const outbox = await openWindow();
    insertRow({ id: 'waiting', attempts: 2, next_retry_at: AN_HOUR_LATER, created_at: '2025-03-01T11:00:00.000Z' });
    // (The retention at open keeps a given-up row until a week after its last retry.)
    const farAhead = '2999-01-01T00:00:00.000Z';
    insertRow({ id: 'gave-up', attempts: 6, next_retry_at: farAhead });
    insertRow({ id: 'failing', attempts: 3, next_retry_at: AN_HOUR_LATER });
    fakeHost.route = (req) =>
      req.headers['Idempotency-Key'] === 'failing'
        ? { status: 503, body: '', headers: {} }
        : { status: 200, body: '', headers: {} };
    await outbox.resumeOutbox();
    expect(keysSent()).toEqual(['waiting', 'failing']);
    // The failed one counts its attempt and waits its back-off again.
    expect(rows().map((r) => [r.id, r.attempts, r.next_retry_at])).toEqual([
      ['gave-up', 6, farAhead],
      ['failing', 4, new Date(T0.getTime() + 60 * MINUTE).toISOString()],
    ]);
  });

  test.each<{ outage: number | 'rejects' | null; resumed: boolean }>([
    { outage: 'rejects', resumed: true },
    { outage: 503, resumed: true },
    { outage: 502, resumed: true },
    { outage: 504, resumed: true },
    { outage: 500, resumed: false },
    { outage: 429, resumed: false },
    { outage: null, resumed: false },
  ])(
    'after a write that met $outage, the next one the portal accepts resumes the queue: $resumed',
    async ({ outage, resumed }) => {
      const outbox = await openWindow();
      insertRow({ id: 'waiting', attempts: 1, next_retry_at: AN_HOUR_LATER });
      if (outage !== null) {
        fakeHost.route = () => {
          if (outage === 'rejects') throw 'Request failed: connection refused';
          return { status: outage, body: '', headers: {} };
        };
        expect(await outbox.sendOrEnqueue({ ...theme('dark'), dedupeKey: 'first' })).toBe(false);
      }
      fakeHost.route = status(200);
      expect(await outbox.sendOrEnqueue({ ...theme('light'), dedupeKey: 'second' })).toBe(true);
      if (resumed) {
        await vi.waitFor(() => expect(rows().find((r) => r.id === 'waiting')).toBeUndefined());
        expect(sentKeys().filter((key) => key === 'waiting')).toHaveLength(1);
      } else {
        await new Promise((resolve) => setTimeout(resolve, 50));
        expect(sentKeys()).not.toContain('waiting');
        expect(rows().find((r) => r.id === 'waiting')?.next_retry_at).toBe(AN_HOUR_LATER);
      }
    },
  );

  test('a drained item accepted after an outage resumes the rest once its pass has ended', async () => {
    const outbox = await openWindow();
    insertRow({ id: 'due', created_at: '2025-03-01T11:00:00.000Z' });
    fakeHost.route = () => {
      throw 'Request failed: connection refused';
    };
    await outbox.drainOutbox();
    expect(rows().map((r) => [r.id, r.attempts])).toEqual([['due', 1]]);
    insertRow({ id: 'later', attempts: 1, next_retry_at: AN_HOUR_LATER });
    // The portal is back; the minute timer's drain finds 'due' due again.
    vi.setSystemTime(new Date(T0.getTime() + MINUTE));
    fakeHost.requests.length = 0;
    fakeHost.route = status(200);
    await outbox.drainOutbox();
    await vi.waitFor(() => expect(rows()).toEqual([]));
    expect(keysSent()).toEqual(['due', 'later']);
  });

  test('a resume asked for during a pass runs when the pass ends', async () => {
    const outbox = await openWindow();
    insertRow({ id: 'due' });
    const held = heldRoute();
    fakeHost.route = held.route;
    const pass = outbox.drainOutbox();
    await held.firstArrival;
    insertRow({ id: 'waiting', attempts: 2, next_retry_at: AN_HOUR_LATER });
    await outbox.resumeOutbox();
    expect(keysSent()).toEqual(['due']);
    held.release();
    await pass;
    await vi.waitFor(() => expect(rows()).toEqual([]));
    expect(keysSent()).toEqual(['due', 'waiting']);
  });
});

describe('startOutboxWorker', () => {
  test('drains at once, every minute, and on focus or visibility while visible; once per window', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
    const window2 = await openWindow();
    const drains = () => fakeHost.requests.length;
    // Each drain finds one due item.
    const queueOne = () => enqueueOutbox(theme('dark'));
    let visibility: DocumentVisibilityState = 'visible';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);

    await queueOne();
    await window2.startOutboxWorker();
    await window2.startOutboxWorker();
    await vi.advanceTimersByTimeAsync(0);
    expect(drains()).toBe(1);

    await queueOne();
    await vi.advanceTimersByTimeAsync(MINUTE - 1);
    expect(drains()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(drains()).toBe(2);

    await queueOne();
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(drains()).toBe(3);

    await queueOne();
    visibility = 'hidden';
    document.dispatchEvent(new Event('visibilitychange'));
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(drains()).toBe(3);
    visibility = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(0);
    expect(drains()).toBe(4);
  });
});
