import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { consoleLines, silenceConsole } from '../../test/console';
import { createTestDb, type TestDb } from '../../test/dbFixture';
import { fakeHost, jsonAnswer, type Route } from '../../test/fakeHost';
import { fetchAutoTopup, readAutoTopup, saveAutoTopup } from './autoTopup';
import { drainOutbox } from '../sync/outbox';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

const TOKEN = 'tvqat_topup-secret';
let signedIn = true;
let testDb: TestDb;

interface QueuedRow {
  id: string;
  endpoint: string;
  method: string;
  body: string;
  kind: string;
  dedupe_key: string;
}
const queued = () =>
  testDb.raw().prepare('SELECT id, endpoint, method, body, kind, dedupe_key FROM outbox').all() as QueuedRow[];

beforeEach(async () => {
  silenceConsole('warn', 'debug', 'log');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-05-01T10:00:00.000Z'));
  fakeHost.reset();
  signedIn = true;
  fakeHost.commands.set('get_credential', (args) => (signedIn && args.key === 'AUTH_TOKEN' ? TOKEN : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
  testDb = createTestDb();
  await testDb.open();
});
afterEach(() => {
  for (const line of consoleLines('warn', 'debug', 'log')) expect(line).not.toContain(TOKEN);
  testDb.close();
  localStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('reading auto top-up', () => {
  test.each([
    { reply: { enabled: true, trigger_usd: 5, last_purchase_usd: 15 }, info: { enabled: true, triggerUsd: 5, lastPurchaseUsd: 15 } },
    { reply: { Enabled: false, TriggerUsd: 2.5, LastPurchaseUsd: 'x' }, info: { enabled: false, triggerUsd: 2.5, lastPurchaseUsd: null } },
    { reply: {}, info: { enabled: false, triggerUsd: 0, lastPurchaseUsd: null } },
    // Only a JSON true is on: a text, a number or null is not.
    { reply: { enabled: 'false' }, info: { enabled: false, triggerUsd: 0, lastPurchaseUsd: null } },
    { reply: { Enabled: 'true' }, info: { enabled: false, triggerUsd: 0, lastPurchaseUsd: null } },
    { reply: { enabled: 1 }, info: { enabled: false, triggerUsd: 0, lastPurchaseUsd: null } },
    { reply: { enabled: null, Enabled: true }, info: { enabled: true, triggerUsd: 0, lastPurchaseUsd: null } },
  ])('$reply', ({ reply, info }) => {
    expect(readAutoTopup(reply)).toEqual(info);
  });

  test.each([
    { name: '404', route: (() => ({ status: 404, body: '', headers: {} })) as Route },
    {
      name: 'a rejected command',
      route: (() => {
        throw 'offline';
      }) as Route,
    },
  ])('a portal without auto top-up ($name) answers null', async ({ route }) => {
    fakeHost.route = route;
    expect(await fetchAutoTopup()).toBeNull();
  });
});

describe('saving auto top-up', () => {
  test.each([
    { name: '200', route: (() => jsonAnswer(200, { enabled: true })) as Route, result: { ok: true, status: 200 }, queued: 0 },
    { name: '204', route: (() => ({ status: 204, body: '', headers: {} })) as Route, result: { ok: true, status: 204 }, queued: 0 },
    {
      name: '400 with a code and a message',
      route: (() => jsonAnswer(400, { error: 'no_prior_purchase', message: 'Buy first' })) as Route,
      result: { ok: false, status: 400, error: 'no_prior_purchase', message: 'Buy first' },
      queued: 0,
    },
    {
      name: '404 in PascalCase',
      route: (() => jsonAnswer(404, { Error: 'missing', Message: 'No such path' })) as Route,
      result: { ok: false, status: 404, error: 'missing', message: 'No such path' },
      queued: 0,
    },
    { name: '503 without a body', route: (() => ({ status: 503, body: '', headers: {} })) as Route, result: { ok: false, status: 503 }, queued: 1 },
    { name: '408', route: (() => ({ status: 408, body: 'timeout', headers: {} })) as Route, result: { ok: false, status: 408 }, queued: 1 },
    { name: '429', route: (() => jsonAnswer(429, { error: 'rate' })) as Route, result: { ok: false, status: 429, error: 'rate' }, queued: 1 },
    {
      name: 'a rejected command',
      route: (() => {
        throw 'connection reset';
      }) as Route,
      result: { ok: false, status: 0, error: 'network_queued' },
      queued: 1,
    },
  ])('$name', async ({ route, result, queued: count }) => {
    fakeHost.route = route;
    expect(await saveAutoTopup(true, 'key-1')).toEqual(result);
    const sent = fakeHost.requests[0]!;
    expect(sent).toMatchObject({ method: 'PUT', body: '{"enabled":true}' });
    expect(sent.url).toMatch(/\/api\/me\/autotopup$/);
    expect(sent.headers).toMatchObject({
      Authorization: `Bearer ${TOKEN}`,
      'Content-Type': 'application/json',
      'Idempotency-Key': 'key-1',
    });
    const rows = queued();
    expect(rows).toHaveLength(count);
    if (count === 1) {
      expect(rows[0]).toEqual({
        id: 'key-1',
        endpoint: '/api/me/autotopup',
        method: 'PUT',
        body: '{"enabled":true}',
        kind: 'autotopup',
        dedupe_key: 'autotopup',
      });
    }
  });

  test('without a token nothing is sent or queued', async () => {
    signedIn = false;
    expect(await saveAutoTopup(false)).toEqual({ ok: false, status: 0, error: 'no_token' });
    expect(fakeHost.requests).toEqual([]);
    expect(queued()).toEqual([]);
  });

  test('a newer failed change replaces the queued one, and the retry carries its action\u2019s key', async () => {
    fakeHost.route = () => ({ status: 503, body: '', headers: {} });
    await saveAutoTopup(true, 'first-action');
    await saveAutoTopup(false, 'second-action');
    expect(queued().map((row) => [row.id, row.body])).toEqual([['second-action', '{"enabled":false}']]);

    fakeHost.requests.length = 0;
    fakeHost.route = () => jsonAnswer(200, { enabled: false });
    await drainOutbox();
    expect(fakeHost.requests.map((r) => [r.headers['Idempotency-Key'], r.body])).toEqual([
      ['second-action', '{"enabled":false}'],
    ]);
    expect(queued()).toEqual([]);
  });

  test('each action without a key of its own gets a fresh one', async () => {
    fakeHost.route = () => jsonAnswer(200, {});
    await saveAutoTopup(true);
    await saveAutoTopup(true);
    const [a, b] = fakeHost.requests.map((r) => r.headers['Idempotency-Key']);
    expect(a).toBeTruthy();
    expect(a).not.toBe(b);
  });
});
