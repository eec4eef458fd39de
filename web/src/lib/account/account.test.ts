import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { consoleLines as linesOf, silenceConsole } from '../../test/console';
import { createTestDb, failOnce, type TestDb } from '../../test/dbFixture';
import { answering, fakeHost } from '../../test/fakeHost';
import {
  carryForwardHistoryOnLogin,
  fetchProfile,
  fetchTarvoKey,
  readSecretsFromKeychain,
  readUserProfile,
  syncUserIdFromIdToken,
  type UserProfile,
} from './account';
import { probeProfileEndpoint, probeTarvoKeyEndpoint } from './accountProbes';
import { getPortalBaseUrl } from '../portalAddress';

// Both carry "secret", which no console line may show, not even in part.
const TOKEN = 'tvqat_secret-access-token';
const KEY = 'tvqk_secret-proxy-key-0123456789';

// The edges: the host's command channel and the sign-in service (built elsewhere).
vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());
const auth = vi.hoisted(() => ({
  token: null as string | null,
  authenticated: true,
  claims: null as unknown,
}));
vi.mock('../auth/auth', () => ({
  getAccessToken: async () => auth.token,
  isAuthenticated: async () => auth.authenticated,
  getIdTokenClaims: async () => auth.claims,
}));
// The credential store's entries, by name.
const credentials = new Map<string, string>();

let testDb: TestDb;

const consoleLines = () => linesOf('log', 'info', 'warn', 'error');

beforeEach(async () => {
  silenceConsole('log', 'info', 'warn', 'error');
  fakeHost.reset();
  fakeHost.route = () => Promise.reject('not scripted');
  fakeHost.commands.set('get_credential', (args) => credentials.get(args.key as string) ?? null);
  credentials.clear();
  auth.token = TOKEN;
  auth.authenticated = true;
  auth.claims = null;
  testDb = createTestDb();
  await testDb.open();
});

afterEach(() => {
  const lines = consoleLines();
  testDb.close();
  vi.useRealTimers();
  vi.restoreAllMocks();
  // No console line of any test shows a token or a key.
  for (const line of lines) expect(line).not.toContain('secret');
});

describe('reading "api/me"', () => {
  const defaults: UserProfile = {
    email: '',
    name: '',
    userId: '',
    creditBalance: 0,
    bonusRemainingUsd: 0,
    totalAvailableUsd: 0,
    lowBalanceLevel: null,
    enterpriseDiscountPct: null,
    enterpriseDiscountReason: null,
    enterpriseDiscountSetAt: null,
    firstPurchaseAt: null,
    preferredLanguage: null,
    preferredCurrency: 'auto',
    isAgent: false,
    ownAgentCode: null,
    agentApplicationStatus: 'none',
  };

  test.each<{ what: string; reply: Record<string, unknown>; fields: Partial<UserProfile> }>([
    { what: 'an empty reply', reply: {}, fields: {} },
    {
      what: 'a balance without a total',
      reply: { credits: { balance: 12.5 } },
      fields: { creditBalance: 12.5, totalAvailableUsd: 12.5 },
    },
    {
      what: 'credits of the wrong types',
      reply: {
        credits: { balance: '5', bonusRemainingUsd: '1', usdToNokRate: '10', lowBalanceLevel: 'WARN' },
      },
      fields: {},
    },
    {
      what: 'a rate of 0 and a known level',
      reply: { credits: { balance: 3, totalAvailableUsd: 4, usdToNokRate: 0, lowBalanceLevel: 'warn' } },
      fields: { creditBalance: 3, totalAvailableUsd: 4, lowBalanceLevel: 'warn' },
    },
    { what: 'credits that are not an object', reply: { credits: 7 }, fields: {} },
    {
      what: 'an empty name, a numeric id',
      reply: { name: '', displayName: 'Kari', id: 42, userId: 'u-2' },
      fields: { name: 'Kari', userId: 'u-2' },
    },
    {
      what: 'an empty top-level agent id and a string agent',
      reply: { agentId: '', agent: 'A-1', assignedAgent: { id: 'A-2', code: 'C-2' } },
      fields: { agentId: 'A-2', agentCode: 'C-2' },
    },
    {
      what: 'PascalCase members and the agent profile',
      reply: { AgentId: 'A-3', agentProfile: { AgentCode: 'C-3' }, CreatedAt: '2024-02-01' },
      fields: { agentId: 'A-3', agentCode: 'C-3', memberSince: '2024-02-01' },
    },
    {
      what: 'snake_case agent members before the agent object',
      reply: { agent_id: 'A-4', agent_code: 'C-4', agent: { id: 'A-x', code: 'C-x' } },
      fields: { agentId: 'A-4', agentCode: 'C-4' },
    },
    {
      what: 'a camelCase discount of 0 and snake_case members',
      reply: {
        enterpriseDiscountPct: 0,
        enterprise_discount_pct: 12,
        enterpriseDiscountReason: 5,
        enterprise_discount_reason: 'volume',
        enterprise_discount_set_at: '2025-01-01',
        first_purchase_at: '2025-02-02',
      },
      fields: {
        enterpriseDiscountPct: 12,
        enterpriseDiscountReason: 'volume',
        enterpriseDiscountSetAt: '2025-01-01',
        firstPurchaseAt: '2025-02-02',
      },
    },
    { what: 'a discount given as text', reply: { enterpriseDiscountPct: '10' }, fields: {} },
    { what: 'culture nb-NO', reply: { preferredCulture: 'nb-NO' }, fields: { preferredLanguage: 'nb' } },
    { what: 'snake_case culture en', reply: { preferred_culture: 'en' }, fields: { preferredLanguage: 'en' } },
    { what: 'an unknown culture', reply: { preferredCulture: 'sv-SE' }, fields: {} },
    {
      what: 'a numeric culture before a snake_case one',
      reply: { preferredCulture: 1, preferred_culture: 'nb' },
      fields: { preferredLanguage: 'nb' },
    },
    { what: 'currency nok in lower case', reply: { preferredCurrency: 'nok' }, fields: { preferredCurrency: 'nok' } },
    { what: 'an empty currency', reply: { preferredCurrency: '' }, fields: { preferredCurrency: 'auto' } },
    { what: 'pounds sterling', reply: { preferred_currency: 'GBP' }, fields: { preferredCurrency: null } },
    {
      what: 'a null currency before a snake_case one',
      reply: { preferredCurrency: null, preferred_currency: 'EUR' },
      fields: { preferredCurrency: 'eur' },
    },
    { what: 'a numeric currency', reply: { preferredCurrency: 42 }, fields: { preferredCurrency: null } },
    {
      what: 'agent status of the wrong forms',
      reply: { isAgent: 'true', ownAgentCode: '', agentApplicationStatus: 'APPROVED', hasActiveTarvoKey: 'yes' },
      fields: {},
    },
    {
      what: 'an approved agent',
      reply: { isAgent: true, ownAgentCode: 'OWN', agentApplicationStatus: 'approved', hasActiveTarvoKey: false },
      fields: { isAgent: true, ownAgentCode: 'OWN', agentApplicationStatus: 'approved', hasActiveTarvoKey: false },
    },
  ])('$what', ({ reply, fields }) => {
    expect(readUserProfile(reply)).toEqual({ ...defaults, ...fields });
  });

  test('a rate above 0 is taken', () => {
    expect(readUserProfile({ credits: { usdToNokRate: 10.5 } }).usdToNokRate).toBe(10.5);
  });
});

describe('fetchProfile', () => {
  const agentId = () => testDb.raw().prepare("SELECT value FROM settings WHERE key = 'AGENT_ID'").pluck().get();

  test('asks "api/me" with the bearer token', async () => {
    fakeHost.route = answering(200, { email: 'kari@example.test' });
    expect((await fetchProfile())?.email).toBe('kari@example.test');
    expect(fakeHost.requests).toEqual([
      {
        url: `${getPortalBaseUrl()}api/me`,
        method: 'GET',
        headers: { Authorization: `Bearer ${TOKEN}`, Accept: 'application/json' },
        body: null,
      },
    ]);
  });

  test.each([
    { what: 'no token', token: null, http: answering(200, {}), log: null, requests: 0 },
    { what: 'status 500', token: TOKEN, http: answering(500, 'boom'), log: '[auth] fetchProfile /api/me returned 500: boom', requests: 1 },
    { what: 'a body that is not JSON', token: TOKEN, http: answering(200, `{"x": "${KEY}"`), log: '[auth] fetchProfile failed:', requests: 1 },
    { what: 'a JSON array', token: TOKEN, http: answering(200, [1]), log: '[auth] fetchProfile failed:', requests: 1 },
    { what: 'a rejected command', token: TOKEN, http: () => Promise.reject('offline'), log: '[auth] fetchProfile failed: offline', requests: 1 },
  ])('$what answers null', async ({ token, http, log, requests }) => {
    auth.token = token;
    fakeHost.route = http;
    expect(await fetchProfile()).toBeNull();
    expect(fakeHost.requests).toHaveLength(requests);
    if (log) expect(consoleLines().some((line) => line.startsWith(log))).toBe(true);
  });

  test('gives up after 10 seconds', async () => {
    vi.useFakeTimers();
    // The portal holds the read past the time limit; it answers only once the test is over, so
    // no later read joins it.
    let answerLate = () => {};
    fakeHost.route = () => new Promise((resolve) => (answerLate = () => resolve({ status: 500, body: '', headers: {} })));
    const result = fetchProfile();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await result).toBeNull();
    expect(consoleLines()).toContain('[auth] fetchProfile failed: Error: fetchProfile timeout');
    answerLate();
  });

  test.each([
    { what: 'code and id', reply: { agentId: 'A-1', agentCode: 'C-1' }, authenticated: true, stored: 'C-1', log: '[auth] fetchProfile: agentId="A-1" agentCode="C-1"' },
    { what: 'id only', reply: { agent: { id: 'A-2' } }, authenticated: true, stored: 'A-2', log: '[auth] fetchProfile: agentId="A-2" agentCode=""' },
    { what: 'no agent member', reply: { email: 'x@example.test' }, authenticated: true, stored: '', log: '[auth] fetchProfile: no agent fields found in /api/me response' },
    { what: 'signed out meanwhile', reply: { agentCode: 'C-3' }, authenticated: false, stored: 'before', log: null },
  ])('AGENT_ID with $what', async ({ reply, authenticated, stored, log }) => {
    testDb.raw().prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('AGENT_ID', 'before')").run();
    auth.authenticated = authenticated;
    fakeHost.route = answering(200, reply);
    expect(await fetchProfile()).not.toBeNull();
    expect(agentId()).toBe(stored);
    if (log) expect(consoleLines()).toContain(log);
  });
});

describe('fetchTarvoKey', () => {
  test.each([
    { what: 'no token', token: null, http: answering(200, { tarvoKey: KEY }), key: null, log: '[auth] fetchTarvoKey: no access token available' },
    { what: 'a key', token: TOKEN, http: answering(200, { tarvoKey: KEY }), key: KEY, log: null },
    { what: 'an empty key', token: TOKEN, http: answering(200, { tarvoKey: '' }), key: null, log: null },
    { what: 'a numeric key', token: TOKEN, http: answering(200, { tarvoKey: 5 }), key: null, log: null },
    { what: 'a JSON list', token: TOKEN, http: answering(200, [KEY]), key: null, log: null },
    { what: 'a broken reply holding the key', token: TOKEN, http: answering(200, `{"tarvoKey": ${KEY}}`), key: null, log: '[auth] fetchTarvoKey failed:' },
    { what: 'status 403', token: TOKEN, http: answering(403, { tarvoKey: KEY }), key: null, log: '[auth] fetchTarvoKey returned 403' },
    { what: 'a rejected command', token: TOKEN, http: () => Promise.reject('refused'), key: null, log: '[auth] fetchTarvoKey failed: refused' },
  ])('$what', async ({ token, http, key, log }) => {
    auth.token = token;
    fakeHost.route = http;
    expect(await fetchTarvoKey()).toBe(key);
    if (token) expect(fakeHost.requests[0]?.url).toBe(`${getPortalBaseUrl()}api/account/tarvo-key?app=tvq`);
    else expect(fakeHost.requests).toHaveLength(0);
    if (log) expect(consoleLines().some((line) => line.startsWith(log))).toBe(true);
  });
});

describe('probes', () => {
  test('the key probe shows the prefix only', async () => {
    fakeHost.route = answering(200, { tarvoKey: KEY });
    expect(await probeTarvoKeyEndpoint()).toEqual({
      url: `${getPortalBaseUrl()}api/account/tarvo-key?app=tvq`,
      hasToken: true,
      status: 200,
      bodyPreview: '',
      parsedTarvoKeyPrefix: 'tvqk_sec…',
    });
  });

  test.each([
    { what: 'no token', token: null, http: answering(200, {}), status: 0, error: 'no access token' },
    { what: 'a rejected command', token: TOKEN, http: () => Promise.reject(new Error('down')), status: 0, error: 'down' },
  ])('the key probe with $what', async ({ token, http, status, error }) => {
    auth.token = token;
    fakeHost.route = http;
    expect(await probeTarvoKeyEndpoint()).toMatchObject({ hasToken: token !== null, status, error, parsedTarvoKeyPrefix: null });
  });

  test.each([
    {
      what: 'agent members at the top',
      body: JSON.stringify({ email: 'x', agent_id: 'A-1', AgentCode: 'C-1' }),
      found: { topLevelKeys: ['email', 'agent_id', 'AgentCode'], agentIdFound: 'A-1', agentCodeFound: 'C-1' },
    },
    {
      what: 'agent objects',
      body: JSON.stringify({ assignedAgent: { id: 'A-2' }, agentProfile: { agentCode: 'C-2' } }),
      found: { agentIdFound: 'A-2', agentCodeFound: 'C-2' },
    },
    { what: 'a body that is not JSON', body: 'x'.repeat(900), found: { topLevelKeys: [], agentIdFound: '', bodyPreview: 'x'.repeat(800) } },
  ])('the profile probe with $what', async ({ body, found }) => {
    fakeHost.route = answering(200, body);
    expect(await probeProfileEndpoint()).toMatchObject({ hasToken: true, status: 200, ...found });
  });
});

describe('owner of the local rows', () => {
  const OWNED = ['conversations', 'messages', 'knowledge_docs', 'lab_results', 'analytics_events'];

  function seed(storedId: string, storedEmail: string): void {
    const raw = testDb.raw();
    const setting = raw.prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)');
    setting.run('USER_ID', storedId);
    setting.run('USER_EMAIL', storedEmail);
    for (const [suffix, owner] of [['old', 'old-id'], ['other', 'other-id']] as const) {
      raw.prepare("INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES (?, 't', 'x', 'x', ?)").run(`c-${suffix}`, owner);
      raw.prepare("INSERT INTO messages (id, conv_id, role, content, ts, user_id) VALUES (?, ?, 'user', 'hi', 'x', ?)").run(`m-${suffix}`, `c-${suffix}`, owner);
      raw.prepare("INSERT INTO knowledge_docs (id, filename, content, created_at, user_id) VALUES (?, 'f', 'c', 'x', ?)").run(`k-${suffix}`, owner);
      raw.prepare("INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES (?, 't', 'x', '{}', ?)").run(`l-${suffix}`, owner);
      raw.prepare("INSERT INTO analytics_events (id, event_type, ts, user_id) VALUES (?, 'e', 'x', ?)").run(`a-${suffix}`, owner);
      raw.prepare("INSERT INTO audit_log (id, user_id, category, action, ts) VALUES (?, ?, 'auth', 'a', 'x')").run(`au-${suffix}`, owner);
    }
  }

  // The owner of each table's "old" row, and of the rows that must never move.
  function owners(): Record<string, string> {
    const raw = testDb.raw();
    const result: Record<string, string> = {};
    for (const table of OWNED) {
      const prefix = table === 'knowledge_docs' ? 'k' : table === 'analytics_events' ? 'a' : table[0];
      result[table] = raw.prepare(`SELECT user_id FROM ${table} WHERE id = ?`).pluck().get(`${prefix}-old`) as string;
      expect(raw.prepare(`SELECT user_id FROM ${table} WHERE id = ?`).pluck().get(`${prefix}-other`)).toBe('other-id');
    }
    expect(raw.prepare("SELECT user_id FROM audit_log WHERE id = 'au-old'").pluck().get()).toBe('old-id');
    return result;
  }

  const setting = (key: string) => testDb.raw().prepare('SELECT value FROM settings WHERE key = ?').pluck().get(key);
  const all = (owner: string) => Object.fromEntries(OWNED.map((table) => [table, owner]));

  test.each([
    { what: 'the same e-mail in another case', storedId: 'old-id', storedEmail: 'Kari@Example.test', newId: 'new-id', email: 'kari@example.TEST', owner: 'new-id' },
    { what: 'another e-mail', storedId: 'old-id', storedEmail: 'kari@example.test', newId: 'new-id', email: 'ola@example.test', owner: 'old-id' },
    { what: 'no stored e-mail', storedId: 'old-id', storedEmail: '', newId: 'new-id', email: 'kari@example.test', owner: 'old-id' },
    { what: 'no given e-mail', storedId: 'old-id', storedEmail: 'kari@example.test', newId: 'new-id', email: '', owner: 'old-id' },
    { what: 'no new id', storedId: 'old-id', storedEmail: 'kari@example.test', newId: '', email: 'kari@example.test', owner: 'old-id' },
    { what: 'no current owner', storedId: '', storedEmail: 'kari@example.test', newId: 'new-id', email: 'kari@example.test', owner: 'old-id' },
  ])('carryForwardHistoryOnLogin: $what', async ({ storedId, storedEmail, newId, email, owner }) => {
    seed(storedId, storedEmail);
    await carryForwardHistoryOnLogin(newId, email);
    expect(owners()).toEqual(all(owner));
    // The sign-in page writes the new owner itself.
    expect(setting('USER_ID')).toBe(storedId);
  });

  test.each([
    { what: 'the same e-mail', claims: { sub: 'new-id', email: 'KARI@example.test' }, owner: 'new-id', userId: 'new-id', email: 'KARI@example.test' },
    { what: 'the same preferred_username', claims: { sub: 'new-id', preferred_username: 'kari@example.test' }, owner: 'new-id', userId: 'new-id', email: 'kari@example.test' },
    { what: 'another person', claims: { sub: 'new-id', email: 'ola@example.test' }, owner: 'old-id', userId: 'new-id', email: 'ola@example.test' },
    { what: 'no e-mail claim', claims: { sub: 'new-id' }, owner: 'old-id', userId: 'new-id', email: '' },
    { what: 'the same subject', claims: { sub: 'old-id', email: 'ola@example.test' }, owner: 'old-id', userId: 'old-id', email: 'kari@example.test' },
    { what: 'no subject', claims: { email: 'kari@example.test' }, owner: 'old-id', userId: 'old-id', email: 'kari@example.test' },
    { what: 'no ID token', claims: null, owner: 'old-id', userId: 'old-id', email: 'kari@example.test' },
  ])('syncUserIdFromIdToken: $what', async ({ claims, owner, userId, email }) => {
    seed('old-id', 'kari@example.test');
    auth.claims = claims;
    await syncUserIdFromIdToken();
    expect(owners()).toEqual(all(owner));
    expect(setting('USER_ID')).toBe(userId);
    expect(setting('USER_EMAIL')).toBe(email);
  });

  test('another person signing in later cannot take the rows left behind', async () => {
    seed('old-id', 'kari@example.test');
    auth.claims = { sub: 'ola-id', email: 'ola@example.test' };
    await syncUserIdFromIdToken();
    // Kari's rows stayed under her id; Ola's would have to carry his e-mail to move.
    await carryForwardHistoryOnLogin('kari-new', 'kari@example.test');
    expect(owners()).toEqual(all('old-id'));
  });

  test('syncUserIdFromIdToken without a stored owner only writes the subject', async () => {
    seed('', '');
    auth.claims = { sub: 'new-id', email: 'kari@example.test' };
    await syncUserIdFromIdToken();
    expect(owners()).toEqual(all('old-id'));
    expect(setting('USER_ID')).toBe('new-id');
  });

  test('a failed statement leaves the done steps and the old owner in place', async () => {
    seed('old-id', 'kari@example.test');
    testDb.start({}, (db) => failOnce(db, 'UPDATE messages', 'database is locked'));
    auth.claims = { sub: 'new-id', email: 'kari@example.test' };
    await syncUserIdFromIdToken();
    expect(owners()).toEqual({ ...all('old-id'), conversations: 'new-id' });
    expect(setting('USER_ID')).toBe('old-id');
    expect(consoleLines()).toContain('[auth] syncUserIdFromIdToken failed: database is locked');
  });
});

describe('readSecretsFromKeychain', () => {
  test.each([
    { what: 'nothing stored', stored: {}, tarvoApiKey: '', providerKeys: [] },
    {
      what: 'an old bare key and an inactive entry',
      stored: {
        TARVO_API_KEY: KEY,
        PROVIDER_API_KEY_OPENAI: '{"k":"sk-open","a":false}',
        PROVIDER_API_KEY_ANTHROPIC: 'sk-ant-bare',
      },
      tarvoApiKey: KEY,
      providerKeys: [
        { provider: 'anthropic', key: 'sk-ant-bare', active: true },
        { provider: 'openai', key: 'sk-open', active: false },
      ],
    },
    {
      what: 'an entry without a key',
      stored: { PROVIDER_API_KEY_OPENAI: '{"a":true}' },
      tarvoApiKey: '',
      providerKeys: [],
    },
  ])('$what', async ({ stored, tarvoApiKey, providerKeys }) => {
    for (const [name, value] of Object.entries(stored)) credentials.set(name, value);
    expect(await readSecretsFromKeychain()).toEqual({ tarvoApiKey, providerKeys });
  });
});
