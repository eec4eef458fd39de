// The user's own provider keys at the stand-in portal: list, add, change (key or active flag),
// delete and test, stored per user in memory. A key passes the test when it begins with its
// vendor's prefix followed by "pass" (for OpenAI "sk-pass…", for Anthropic "sk-ant-pass…"); any
// other key is answered as rejected by the provider. The stand-in model provider accepts the keys
// stored here, whoever stored them.
//
// The user's `providerKeys` list (the providers with an active key, which the allowed models read)
// follows every change made here.
import type { Env } from '../env';
import { BadRequest, bodyObject, json, noContent, Router, type Ctx, type Reply } from '../http';
import type { User } from '../state';
import { withUser } from './account';
import { PROXY_PROVIDER_ID } from './catalogData';

interface StoredKey {
  provider: string;
  key: string;
  active: boolean;
  lastTestedAt: string | null;
  lastTestStatus: 'ok' | 'invalid' | null;
  balanceUsd: number | null;
  balanceCheckedAt: string | null;
  balanceStatus: 'ok' | null;
  createdAt: string;
  updatedAt: string;
}

/** The vendors' own key prefixes; a key passes the test when "pass" follows its prefix. */
export const VENDOR_KEY_PREFIXES: Readonly<Record<string, string>> = {
  openai: 'sk-',
  anthropic: 'sk-ant-',
  google: 'AIza',
  xai: 'xai-',
  groq: 'gsk_',
  mistral: '',
  cohere: '',
};

/** What a tested key with a passing test shows as its provider balance. */
export const TESTED_BALANCE_USD = 18.4213;

const PROVIDER_ID = /^[a-z0-9][a-z0-9_-]{0,31}$/;

// Held beside the users, so a reset (which makes new users) forgets them.
const byUser = new WeakMap<User, Map<string, StoredKey>>();

function keysOf(user: User): Map<string, StoredKey> {
  let keys = byUser.get(user);
  if (keys === undefined) {
    keys = new Map();
    byUser.set(user, keys);
  }
  return keys;
}

/** The user whose stored key for a provider this is (any provider when none is named). */
export function findStoredKey(
  env: Env,
  key: string,
  provider?: string,
): { user: User; provider: string; active: boolean } | null {
  if (key === '') return null;
  for (const user of env.state.users.values()) {
    for (const stored of keysOf(user).values()) {
      if (stored.key === key && (provider === undefined || stored.provider === provider)) {
        return { user, provider: stored.provider, active: stored.active };
      }
    }
  }
  return null;
}

export function passesTest(provider: string, key: string): boolean {
  return key.startsWith(`${VENDOR_KEY_PREFIXES[provider] ?? ''}pass`);
}

function prefixOf(key: string): string {
  return `${key.slice(0, 8)}…`;
}

function record(k: StoredKey): Record<string, unknown> {
  return {
    provider: k.provider,
    keyPrefix: prefixOf(k.key),
    active: k.active,
    lastTestedAt: k.lastTestedAt,
    lastTestStatus: k.lastTestStatus,
    balanceUsd: k.balanceUsd,
    balanceCheckedAt: k.balanceCheckedAt,
    balanceStatus: k.balanceStatus,
    createdAt: k.createdAt,
    updatedAt: k.updatedAt,
  };
}

// What the allowed models read: the providers with an active key.
function syncActiveProviders(user: User): void {
  user.providerKeys = [...keysOf(user).values()].filter((k) => k.active).map((k) => k.provider);
}

function providerParam(params: Record<string, string>): string {
  const provider = params['provider'] ?? '';
  if (!PROVIDER_ID.test(provider) || provider === PROXY_PROVIDER_ID) {
    throw new BadRequest('unknown provider');
  }
  return provider;
}

function keyText(v: unknown): string {
  if (typeof v !== 'string' || v.trim() === '') throw new BadRequest('key must be a non-empty text');
  if (v.length > 512) throw new BadRequest('key is too long');
  return v.trim();
}

const notFound = (provider: string): Reply =>
  json(404, { error: 'not_found', error_description: `No key for provider "${provider}"` });

function list(user: User): Reply {
  return json(200, { keys: [...keysOf(user).values()].map(record) });
}

function add(user: User, ctx: Ctx): Reply {
  const body = bodyObject(ctx);
  const provider = providerParam({ provider: typeof body['provider'] === 'string' ? body['provider'] : '' });
  const key = keyText(body['key']);
  const keys = keysOf(user);
  if (keys.has(provider)) {
    return json(409, { error: 'conflict', error_description: `A key for "${provider}" exists` });
  }
  const now = new Date().toISOString();
  const stored: StoredKey = {
    provider,
    key,
    active: true,
    lastTestedAt: null,
    lastTestStatus: null,
    balanceUsd: null,
    balanceCheckedAt: null,
    balanceStatus: null,
    createdAt: now,
    updatedAt: now,
  };
  keys.set(provider, stored);
  syncActiveProviders(user);
  return json(201, record(stored));
}

function update(user: User, ctx: Ctx, params: Record<string, string>): Reply {
  const provider = providerParam(params);
  const stored = keysOf(user).get(provider);
  if (stored === undefined) return notFound(provider);
  const body = bodyObject(ctx);
  const hasKey = body['key'] !== undefined;
  const hasActive = body['active'] !== undefined;
  if (!hasKey && !hasActive) throw new BadRequest('give key or active');
  if (hasActive && typeof body['active'] !== 'boolean') throw new BadRequest('active must be a boolean');
  const key = hasKey ? keyText(body['key']) : stored.key;
  if (key !== stored.key) {
    stored.key = key;
    stored.lastTestedAt = null;
    stored.lastTestStatus = null;
    stored.balanceUsd = null;
    stored.balanceCheckedAt = null;
    stored.balanceStatus = null;
  }
  if (hasActive) stored.active = body['active'] as boolean;
  stored.updatedAt = new Date().toISOString();
  syncActiveProviders(user);
  return json(200, record(stored));
}

function remove(user: User, params: Record<string, string>): Reply {
  const provider = providerParam(params);
  if (!keysOf(user).delete(provider)) return notFound(provider);
  syncActiveProviders(user);
  return noContent();
}

function test(user: User, params: Record<string, string>): Reply {
  const provider = providerParam(params);
  const stored = keysOf(user).get(provider);
  if (stored === undefined) return notFound(provider);
  const now = new Date().toISOString();
  const ok = passesTest(provider, stored.key);
  stored.lastTestedAt = now;
  stored.lastTestStatus = ok ? 'ok' : 'invalid';
  stored.balanceUsd = ok ? TESTED_BALANCE_USD : null;
  stored.balanceCheckedAt = ok ? now : null;
  stored.balanceStatus = ok ? 'ok' : null;
  return json(200, {
    ok,
    status: ok ? 200 : 401,
    message: ok ? 'OK' : 'The provider rejected this key (401 invalid_api_key).',
    testedAt: now,
  });
}

export function addProviderKeyRoutes(router: Router, env: Env): void {
  router
    .add('GET', '/api/me/provider-keys', withUser(env, list))
    .add('POST', '/api/me/provider-keys', withUser(env, add))
    .add('PUT', '/api/me/provider-keys/:provider', withUser(env, update))
    .add('DELETE', '/api/me/provider-keys/:provider', withUser(env, (user, _ctx, params) => remove(user, params)))
    .add('POST', '/api/me/provider-keys/:provider/test', withUser(env, (user, _ctx, params) => test(user, params)));
}
