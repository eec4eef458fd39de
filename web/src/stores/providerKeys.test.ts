// The window's provider keys through the settings store's actions: what each change leaves in
// memory, in the credential store and at the portal, and the merge with the portal's list.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { decodeProviderKeyEntry, encodeProviderKeyEntry } from '../lib/providers/providerKeyEntry';
import { fakeHost, jsonAnswer, type SentRequest } from '../test/fakeHost';
import { useSettingsStore, type ProviderKey } from './settingsStore';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

const TOKEN = 'tvqat_provider_keys';
const credentials = new Map<string, string>();

// A signed-in window: the access token in the credential store, good for long.
beforeEach(() => {
  fakeHost.reset();
  credentials.clear();
  credentials.set('AUTH_TOKEN', TOKEN);
  localStorage.setItem('tvq_auth_expires_at', String(Date.UTC(2100, 0, 1)));
  fakeHost.commands.set('get_credential', (a) => credentials.get(String(a.key)) ?? null);
  fakeHost.commands.set('store_credential', (a) => void credentials.set(String(a.key), String(a.value)));
  fakeHost.commands.set('delete_credential', (a) => void credentials.delete(String(a.key)));
  useSettingsStore.setState({ providerKeys: [] });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const portalCalls = () =>
  fakeHost.requests
    .filter((r) => r.url.includes('/api/me/provider-keys'))
    .map((r) => [r.method, new URL(r.url).pathname, r.body === null ? null : JSON.parse(r.body)]);

// Lets the background writes of the actions finish.
async function settled(): Promise<void> {
  await vi.waitFor(() => expect(fakeHost.requests.length).toBeGreaterThan(0));
  await new Promise((resolve) => setTimeout(resolve, 0));
}

const remote = (provider: string, extra: Record<string, unknown> = {}) => ({
  provider,
  keyPrefix: `${provider.slice(0, 3)}-portal…`,
  active: true,
  lastTestedAt: '2025-06-01T10:00:00.000Z',
  lastTestStatus: 'ok',
  createdAt: '2025-05-01T10:00:00.000Z',
  updatedAt: '2025-05-01T10:00:00.000Z',
  ...extra,
});

describe('the store actions', () => {
  test('an OpenAI key: added, deactivated, replaced and removed, mirrored to its entry and the portal', async () => {
    fakeHost.route = async (req) => jsonAnswer(req.method === 'DELETE' ? 204 : 200, remote('openai'));
    const s = useSettingsStore.getState();

    s.addProviderKey('openai', 'sk-first-key-0001');
    expect(useSettingsStore.getState().providerKeys).toEqual([
      { provider: 'openai', key: 'sk-first-key-0001', active: true, keyPrefix: 'sk-first…' },
    ]);
    await vi.waitFor(() =>
      expect(credentials.get('PROVIDER_API_KEY_OPENAI')).toBe('{"k":"sk-first-key-0001","a":true}'),
    );

    s.toggleProviderKeyActive('openai');
    await vi.waitFor(() =>
      expect(decodeProviderKeyEntry(credentials.get('PROVIDER_API_KEY_OPENAI') ?? '')).toEqual({
        key: 'sk-first-key-0001',
        active: false,
      }),
    );
    s.updateProviderKey('openai', 'sk-second-key-002');
    await vi.waitFor(() =>
      expect(credentials.get('PROVIDER_API_KEY_OPENAI')).toBe('{"k":"sk-second-key-002","a":false}'),
    );
    expect(useSettingsStore.getState().providerKeys).toEqual([
      { provider: 'openai', key: 'sk-second-key-002', active: false, keyPrefix: 'sk-secon…' },
    ]);

    s.removeProviderKey('openai');
    expect(useSettingsStore.getState().providerKeys).toEqual([]);
    await vi.waitFor(() => expect(credentials.has('PROVIDER_API_KEY_OPENAI')).toBe(false));
    await vi.waitFor(() => expect(portalCalls()).toHaveLength(4));
    expect(portalCalls()).toEqual([
      ['POST', '/api/me/provider-keys', { provider: 'openai', key: 'sk-first-key-0001' }],
      ['PUT', '/api/me/provider-keys/openai', { active: false }],
      ['PUT', '/api/me/provider-keys/openai', { key: 'sk-second-key-002' }],
      ['DELETE', '/api/me/provider-keys/openai', null],
    ]);
    // Only to the portal's own address, with the access token.
    for (const req of fakeHost.requests) {
      expect(new URL(req.url).origin).toBe(__TVQ_BUILD__.siteOrigin);
      expect(req.headers.Authorization).toBe(`Bearer ${TOKEN}`);
    }
  });

  test('a Google key goes to the portal and to no credential entry', async () => {
    fakeHost.route = async () => jsonAnswer(201, remote('google'));
    useSettingsStore.getState().addProviderKey('google', 'AIzaSyGoogleKey000');
    await settled();
    expect([...credentials.keys()]).toEqual(['AUTH_TOKEN']);
    expect(portalCalls()).toEqual([
      ['POST', '/api/me/provider-keys', { provider: 'google', key: 'AIzaSyGoogleKey000' }],
    ]);
  });

  test('an add the portal refuses is sent again as a change of the key, active', async () => {
    fakeHost.route = async (req) =>
      req.method === 'POST' ? jsonAnswer(409, { error: 'conflict' }) : jsonAnswer(200, remote('anthropic'));
    useSettingsStore.getState().addProviderKey('anthropic', 'sk-ant-again-0001');
    await vi.waitFor(() => expect(portalCalls()).toHaveLength(2));
    expect(portalCalls()[1]).toEqual([
      'PUT',
      '/api/me/provider-keys/anthropic',
      { key: 'sk-ant-again-0001', active: true },
    ]);
  });

  test('signed out, nothing goes to the portal; the entry is still written', async () => {
    credentials.delete('AUTH_TOKEN');
    useSettingsStore.getState().addProviderKey('anthropic', 'sk-ant-offline-01');
    await vi.waitFor(() => expect(credentials.has('PROVIDER_API_KEY_ANTHROPIC')).toBe(true));
    expect(fakeHost.requests).toEqual([]);
  });
});

interface MergeCase {
  what: string;
  local: ProviderKey[];
  portal: unknown;
  // The portal's answer to an upload of a missing key, by provider (absent: refused).
  uploads?: Record<string, unknown>;
  answer: boolean;
  keys: ProviderKey[];
  uploaded?: string[];
}

const openaiLocal: ProviderKey = { provider: 'openai', key: 'sk-local-openai-01', active: true };
const anthropicLocal: ProviderKey = { provider: 'anthropic', key: 'sk-ant-local-0001', active: false };

describe('syncProviderKeysFromULVIR', () => {
  test.each<MergeCase>([
    {
      what: 'an unreadable list leaves the keys as they are',
      local: [openaiLocal],
      portal: 'not json',
      answer: false,
      keys: [openaiLocal],
    },
    {
      what: 'the portal key keeps the local text; the missing key is uploaded and kept',
      local: [anthropicLocal, openaiLocal],
      portal: { keys: [remote('openai', { active: false })] },
      uploads: { anthropic: remote('anthropic', { keyPrefix: 'sk-ant-l…', lastTestStatus: null, lastTestedAt: null }) },
      answer: true,
      keys: [
        {
          provider: 'openai',
          key: 'sk-local-openai-01',
          active: false,
          keyPrefix: 'ope-portal…',
          lastTestedAt: '2025-06-01T10:00:00.000Z',
          lastTestStatus: 'ok',
          syncedFromRemote: true,
        },
        {
          provider: 'anthropic',
          key: 'sk-ant-local-0001',
          active: false,
          keyPrefix: 'sk-ant-l…',
          lastTestedAt: null,
          lastTestStatus: null,
          syncedFromRemote: true,
        },
      ],
      uploaded: ['anthropic'],
    },
    {
      what: 'a refused upload is kept, not marked as known to the portal',
      local: [openaiLocal],
      portal: { Keys: [] },
      answer: true,
      keys: [
        {
          ...openaiLocal,
          keyPrefix: 'sk-local…',
          lastTestedAt: null,
          lastTestStatus: null,
          syncedFromRemote: false,
        },
      ],
      uploaded: ['openai'],
    },
    {
      what: 'a portal-only key arrives without a key text; a local entry without a key is dropped',
      local: [{ provider: 'xai', key: '', active: true }],
      portal: { keys: [{ Provider: 'google', KeyPrefix: 'AIzaSy…', Active: true, LastTestStatus: 'invalid' }] },
      answer: true,
      keys: [
        {
          provider: 'google',
          key: '',
          active: true,
          keyPrefix: 'AIzaSy…',
          lastTestedAt: null,
          lastTestStatus: 'invalid',
          syncedFromRemote: true,
        },
      ],
    },
  ])('$what', async ({ local, portal, uploads = {}, answer, keys, uploaded = [] }) => {
    fakeHost.route = async (req: SentRequest) => {
      if (req.method === 'GET') {
        return { status: 200, body: typeof portal === 'string' ? portal : JSON.stringify(portal), headers: {} };
      }
      const provider = String((JSON.parse(req.body ?? '{}') as { provider?: string }).provider);
      const upload = uploads[provider];
      return upload === undefined ? jsonAnswer(500, {}) : jsonAnswer(201, upload);
    };
    useSettingsStore.setState({ providerKeys: local });
    await expect(useSettingsStore.getState().syncProviderKeysFromULVIR()).resolves.toBe(answer);
    expect(useSettingsStore.getState().providerKeys).toEqual(keys);
    expect(
      fakeHost.requests.filter((r) => r.method === 'POST').map((r) => JSON.parse(r.body ?? '{}').provider),
    ).toEqual(uploaded);
  });
});

describe('the credential-store form', () => {
  test.each([
    { stored: '', key: '', active: true },
    { stored: 'sk-ant-bare-old-key', key: 'sk-ant-bare-old-key', active: true },
    { stored: '{"k":"x","a":false}', key: 'x', active: false },
    { stored: '{"k":"x"}', key: 'x', active: true },
    { stored: '{"k":7,"a":"no"}', key: '', active: true },
    { stored: '{not json', key: '{not json', active: true },
    { stored: '["k"]', key: '["k"]', active: true },
  ])('$stored reads as key "$key", active $active', ({ stored, key, active }) => {
    expect(decodeProviderKeyEntry(stored)).toEqual({ key, active });
  });

  test('a key with quotes and a line break comes back as it went in; an empty key is no entry', () => {
    const odd = 'sk-"quoted"\nkey\\';
    expect(decodeProviderKeyEntry(encodeProviderKeyEntry(odd, false))).toEqual({ key: odd, active: false });
    expect(encodeProviderKeyEntry('', true)).toBe('');
  });
});
