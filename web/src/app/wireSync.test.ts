import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { pullDelta } from '../lib/sync/aiSync';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { getPortalOrigin } from '../lib/portalAddress';
import { countPendingOutbox, drainOutbox } from '../lib/sync/outbox';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { testConversation } from '../test/chatRecords';
import { silenceConsole } from '../test/console';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { fakeHost } from '../test/fakeHost';
import { wireSync } from './wireSync';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

const BASE = '/api/ai/conversations';
const initialSettings = useSettingsStore.getState();
let testDb: TestDb;
const chat = () => useChatStore.getState();
const sent = () =>
  fakeHost.requests.map((r) => `${r.method} ${r.url.slice(getPortalOrigin().length)}`);

beforeEach(async () => {
  silenceConsole('warn', 'debug');
  useSettingsStore.setState({ ...initialSettings, isConnectedToOmbrix: true }, true);
  useChatStore.setState(initialChatState());
  fakeHost.reset();
  fakeHost.commands.set('get_credential', (args) =>
    args.key === 'AUTH_TOKEN' ? 'tvqat_token' : null,
  );
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
  testDb = await openUserDb('alice');
  wireSync();
});

afterEach(() => {
  testDb.close();
  localStorage.clear();
  vi.restoreAllMocks();
});

test('a new conversation and its first message reach the portal in that order', async () => {
  // The portal refuses a message for a conversation it does not have.
  const created = new Set<string>();
  fakeHost.route = (req) => {
    const path = req.url.slice(getPortalOrigin().length);
    if (req.method === 'POST' && path === BASE) {
      created.add((JSON.parse(req.body ?? '{}') as { id: string }).id);
      return { status: 201, body: '{}', headers: {} };
    }
    const message = /^\/api\/ai\/conversations\/([^/]+)\/messages$/.exec(path);
    if (req.method === 'POST' && message) {
      return { status: created.has(message[1] ?? '') ? 200 : 404, body: '{}', headers: {} };
    }
    return { status: 404, body: '', headers: {} };
  };
  chat().addConversation(testConversation('c1'));
  chat().addMessage({
    id: 'm1',
    convId: 'c1',
    role: 'user',
    content: 'Hello',
    ts: '2025-03-01T10:00:01.000Z',
    tokensSaved: 0,
    recallCount: 0,
  });
  // The pushes drain by themselves; what a pass did not list goes with the next (the badge's click).
  await vi.waitFor(async () => {
    await drainOutbox();
    expect(sent()).toHaveLength(2);
    expect(await countPendingOutbox()).toBe(0);
  });
  expect(sent()).toEqual([`POST ${BASE}`, `POST ${BASE}/c1/messages`]);
  expect(fakeHost.requests.map((r) => r.headers.Authorization)).toEqual([
    'Bearer tvqat_token',
    'Bearer tvqat_token',
  ]);
});

test('start-up pulls the portal’s changes, and opening a conversation shows its pulled messages', async () => {
  fakeHost.route = (req) => {
    const path = req.url.slice(getPortalOrigin().length);
    if (path === `${BASE}?sinceSeq=0`)
      return {
        status: 200,
        body: JSON.stringify({ items: [{ id: 'c1', title: 'Remote', seq: 1 }] }),
        headers: {},
      };
    if (path === `${BASE}/c1/messages?sinceSeq=0`) return { status: 200, body: '[]', headers: {} };
    if (path === `${BASE}/c1/messages?sinceSeq=1`) return { status: 200, body: '[]', headers: {} };
    return { status: 404, body: '', headers: {} };
  };
  expect(await pullDelta()).toBe(true);
  expect(testDb.raw().prepare('SELECT title FROM conversations').pluck().all()).toEqual(['Remote']);

  // Meanwhile the portal got a message; opening the conversation brings it in.
  const route = fakeHost.route;
  fakeHost.route = (req) =>
    req.url.endsWith(`${BASE}/c1/messages?sinceSeq=0`)
      ? {
          status: 200,
          body: JSON.stringify([
            { id: 'm9', role: 'assistant', content: 'From elsewhere', seq: 2 },
          ]),
          headers: {},
        }
      : route(req);
  chat().setActiveConversation('c1');
  await vi.waitFor(() => expect(chat().messages.map((m) => m.content)).toEqual(['From elsewhere']));
});

test('the offline probe finding the portal again sends what waits, without its back-off', async () => {
  const later = new Date(Date.now() + 3_600_000).toISOString();
  testDb
    .raw()
    .prepare(
      `INSERT INTO outbox (id, endpoint, method, body, headers, created_at, attempts,
       next_retry_at, last_error, kind, dedupe_key)
       VALUES ('waiting', '/api/me/theme', 'PUT', '{"theme":"dark"}', '{}', $now, 2, $later,
       'Request failed: connection refused', 'theme', 'theme')`,
    )
    .run({ now: new Date().toISOString(), later });
  fakeHost.route = () => ({ status: 204, body: '', headers: {} });
  useSettingsStore.getState().setUlvirReachable(false);
  useSettingsStore.getState().setUlvirReachable(false);
  expect(fakeHost.requests).toEqual([]);
  useSettingsStore.getState().setUlvirReachable(true);
  await vi.waitFor(async () => expect(await countPendingOutbox()).toBe(0));
  expect(sent()).toEqual(['PUT /api/me/theme']);
  expect(fakeHost.requests[0]?.headers['Idempotency-Key']).toBe('waiting');
  // Staying reachable is no reconnection.
  useSettingsStore.getState().setUlvirReachable(true);
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(fakeHost.requests).toHaveLength(1);
});
