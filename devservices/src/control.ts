// The control route "/__control/..." on both stand-ins: the test switches, the request log, test
// users and tokens. It is an admin interface, so it answers only loopback peers that present the
// control token of this run (header "X-Control-Token"), which is generated at start and written to
// a file only the user can read. Its own requests are not written to the request log.
import { timingSafeEqual } from 'node:crypto';
import { isRecord } from './config';
import type { Env } from './env';
import { parseRule } from './faults';
import {
  BadRequest,
  bodyJson,
  bodyObject,
  headerValue,
  json,
  noContent,
  Router,
  type Ctx,
  type Reply,
} from './http';
import { issueTokens, mintHandoffCode, HANDOFF_SCOPE } from './portal/oidc';
import { profileOf } from './portal/account';
import { accountStatusOf } from './portal/accountAlerts';
import type { CatalogModel } from './portal/catalogData';
import { defaultSettings, newToken, type AccountStatusSwitches, type Settings, type User } from './state';

export const CONTROL_PREFIX = '/__control';
export const CONTROL_HEADER = 'x-control-token';

export function isLoopback(address: string | undefined): boolean {
  if (address === undefined) return false;
  const a = address.startsWith('::ffff:') ? address.slice(7) : address;
  return a === '::1' || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(a);
}

/** Whether the request may use the control route; the reply to send when not. */
export function controlGate(ctx: Ctx, token: string): Reply | null {
  if (!isLoopback(ctx.req.socket.remoteAddress))
    return json(403, { error: 'the control route answers loopback peers only' });
  const given = Buffer.from(headerValue(ctx.headers, CONTROL_HEADER), 'utf8');
  const want = Buffer.from(token, 'utf8');
  if (given.length !== want.length || !timingSafeEqual(given, want)) {
    return json(401, { error: `missing or wrong ${CONTROL_HEADER} header` });
  }
  return null;
}

function latestVersionOf(x: unknown): Settings['latestVersion'] {
  if (x === null) return null;
  if (!isRecord(x) || typeof x['version'] !== 'string' || x['version'] === '')
    throw new BadRequest('latestVersion must be null or {version, ...}');
  const text = (k: string): string | null => {
    const y = x[k];
    if (y === undefined || y === null) return null;
    if (typeof y !== 'string') throw new BadRequest(`latestVersion.${k} must be a text`);
    return y;
  };
  const digest = x['digest'] ?? 'correct';
  if (digest !== 'correct' && digest !== 'wrong' && digest !== 'none')
    throw new BadRequest('latestVersion.digest must be one of correct, wrong, none');
  const packageFile = text('packageFile');
  if (packageFile !== null && !packageFile.startsWith('/'))
    throw new BadRequest('latestVersion.packageFile must be an absolute path');
  const corrupt = x['corrupt'] ?? false;
  if (typeof corrupt !== 'boolean') throw new BadRequest('latestVersion.corrupt must be a boolean');
  return {
    version: x['version'],
    publishedUtc: text('publishedUtc') ?? '',
    releaseNotes: text('releaseNotes'),
    digest,
    packageFile,
    corrupt,
  };
}

function patchSettings(s: Settings, v: unknown): Settings {
  if (!isRecord(v)) throw new BadRequest('settings must be an object');
  const out: Settings = { ...s, lifetimes: { ...s.lifetimes }, quarn: { ...s.quarn } };
  const oneOf = <T extends string>(k: string, allowed: readonly T[]): T => {
    const x = v[k];
    if (typeof x !== 'string' || !allowed.includes(x as T))
      throw new BadRequest(`${k} must be one of ${allowed.join(', ')}`);
    return x as T;
  };
  const bool = (k: string): boolean => {
    if (typeof v[k] !== 'boolean') throw new BadRequest(`${k} must be a boolean`);
    return v[k] as boolean;
  };
  for (const k of Object.keys(v)) {
    switch (k) {
      case 'autoApprove':
        out.autoApprove = bool(k);
        break;
      case 'rotateRefreshTokens':
        out.rotateRefreshTokens = bool(k);
        break;
      case 'vrdInBody':
        out.vrdInBody = bool(k);
        break;
      case 'autoApproveEmail': {
        const x = v[k];
        if (x !== null && (typeof x !== 'string' || !x.includes('@')))
          throw new BadRequest('autoApproveEmail must be an e-mail or null');
        out.autoApproveEmail = x === null ? null : (x as string).trim().toLowerCase();
        break;
      }
      case 'authorizeError': {
        const x = v[k];
        if (x === null) out.authorizeError = null;
        else if (
          isRecord(x) &&
          typeof x['error'] === 'string' &&
          /^[\x20-\x7e]+$/.test(x['error'])
        ) {
          const d = x['error_description'];
          if (d !== undefined && typeof d !== 'string')
            throw new BadRequest('authorizeError.error_description must be a text');
          out.authorizeError = {
            error: x['error'],
            ...(d === undefined ? {} : { error_description: d }),
          };
        } else throw new BadRequest('authorizeError must be null or {error, error_description?}');
        break;
      }
      case 'callbackIss':
        out.callbackIss = oneOf(k, ['correct', 'wrong', 'malformed', 'absent'] as const);
        break;
      case 'idToken':
        out.idToken = oneOf(k, [
          'normal',
          'wrong_nonce',
          'no_nonce',
          'omitted',
          'wrong_iss',
          'wrong_aud',
          'expired',
        ] as const);
        break;
      case 'allowedModelsShape':
        out.allowedModelsShape = oneOf(k, ['ids', 'models', 'strings'] as const);
        break;
      case 'syncListShape':
        out.syncListShape = oneOf(k, ['items', 'bare'] as const);
        break;
      case 'designTokens':
        out.designTokens = oneOf(k, ['none', 'palette', 'hostile'] as const);
        break;
      case 'latestVersion':
        out.latestVersion = latestVersionOf(v[k]);
        break;
      case 'attachments':
        out.attachments = oneOf(k, ['convert', 'error'] as const);
        break;
      case 'checkout':
        out.checkout = oneOf(k, ['session', 'missing'] as const);
        break;
      case 'quarn': {
        const q = v[k];
        if (!isRecord(q)) throw new BadRequest('quarn must be an object');
        for (const [name, x] of Object.entries(q)) {
          if (!(name in out.quarn)) throw new BadRequest(`unknown quarn switch "${name}"`);
          if (typeof x !== 'boolean') throw new BadRequest(`quarn.${name} must be a boolean`);
          out.quarn[name as keyof Settings['quarn']] = x;
        }
        break;
      }
      case 'lifetimes': {
        const l = v[k];
        if (!isRecord(l)) throw new BadRequest('lifetimes must be an object');
        for (const [name, x] of Object.entries(l)) {
          if (!(name in out.lifetimes)) throw new BadRequest(`unknown lifetime "${name}"`);
          if (typeof x !== 'number' || !Number.isInteger(x) || x < 0 || x > 10 * 365 * 86400) {
            throw new BadRequest(`lifetimes.${name} must be whole seconds`);
          }
          out.lifetimes[name as keyof Settings['lifetimes']] = x;
        }
        break;
      }
      default:
        throw new BadRequest(`unknown setting "${k}"`);
    }
  }
  return out;
}

function userView(user: User): Record<string, unknown> {
  return {
    sub: user.sub,
    email: user.email,
    name: user.name,
    roles: user.roles,
    customerType: user.customerType,
    providerKeys: user.providerKeys,
    tarvoKeyPrefix: `${user.tarvoKey.slice(0, 8)}…`,
    me: profileOf(user),
    accountStatus: accountStatusOf(user),
    autoTopup: user.autoTopup,
    notificationPreferences: user.notificationPreferences,
    refundMode: user.refundMode,
    refunds: user.refunds,
    preferences: [...user.preferences.values()],
    conversations: [...user.conversations.values()].map((c) => ({
      id: c.id,
      title: c.title,
      autoTitled: c.autoTitled,
      isDeleted: c.isDeleted,
      seq: c.seq,
      messages: [...c.messages.values()],
    })),
  };
}

// The account-status switches a test may set: an age (new or established account), arrears,
// suspension, collections and the bonus grants as the portal would list them.
function accountStatusSwitches(x: unknown): AccountStatusSwitches {
  if (!isRecord(x)) throw new BadRequest('accountStatus must be an object');
  const out: AccountStatusSwitches = {};
  for (const [k, v] of Object.entries(x)) {
    switch (k) {
      case 'accountAgeDays':
      case 'arrearsUsd':
        if (typeof v !== 'number' || !Number.isFinite(v) || v < 0)
          throw new BadRequest(`accountStatus.${k} must be a number of at least 0`);
        out[k] = v;
        break;
      case 'suspended':
      case 'inCollections':
        if (typeof v !== 'boolean') throw new BadRequest(`accountStatus.${k} must be a boolean`);
        out[k] = v;
        break;
      case 'bonusGrants':
        if (!Array.isArray(v) || !v.every(isRecord))
          throw new BadRequest('accountStatus.bonusGrants must be a list of objects');
        out.bonusGrants = v;
        break;
      default:
        throw new BadRequest(`unknown accountStatus member "${k}"`);
    }
  }
  return out;
}

function autoTopupSwitches(current: User['autoTopup'], x: unknown): User['autoTopup'] {
  if (!isRecord(x)) throw new BadRequest('autoTopup must be an object');
  const out = { ...current };
  for (const [k, v] of Object.entries(x)) {
    if (k === 'enabled') {
      if (typeof v !== 'boolean') throw new BadRequest('autoTopup.enabled must be a boolean');
      out.enabled = v;
    } else if (k === 'triggerUsd') {
      if (typeof v !== 'number' || !Number.isFinite(v)) throw new BadRequest('autoTopup.triggerUsd must be a number');
      out.triggerUsd = v;
    } else if (k === 'lastPurchaseUsd') {
      if (v !== null && (typeof v !== 'number' || !Number.isFinite(v)))
        throw new BadRequest('autoTopup.lastPurchaseUsd must be a number or null');
      out.lastPurchaseUsd = v;
    } else {
      throw new BadRequest(`unknown autoTopup member "${k}"`);
    }
  }
  return out;
}

function putUser(env: Env, email: string, v: unknown): User {
  if (!email.includes('@')) throw new BadRequest('the path must name an e-mail address');
  if (!isRecord(v)) throw new BadRequest('the body must be an object');
  const user = env.state.ensureUser(email);
  for (const [k, x] of Object.entries(v)) {
    switch (k) {
      case 'name':
        if (typeof x !== 'string') throw new BadRequest('name must be a text');
        user.name = x;
        break;
      case 'roles':
        if (!(
          typeof x === 'string' ||
          (Array.isArray(x) && x.every((r) => typeof r === 'string'))
        )) {
          throw new BadRequest('roles must be a text or a list of texts');
        }
        user.roles = x as string[] | string;
        break;
      case 'balance':
      case 'bonusRemainingUsd':
        if (typeof x !== 'number' || !Number.isFinite(x))
          throw new BadRequest(`${k} must be a number`);
        user[k] = x;
        break;
      case 'firstPurchaseAt':
        if (x !== null && (typeof x !== 'string' || Number.isNaN(Date.parse(x))))
          throw new BadRequest('firstPurchaseAt must be a date and time or null');
        user.firstPurchaseAt = x;
        break;
      case 'customerType':
        if (x !== 'credit' && x !== 'api')
          throw new BadRequest('customerType must be "credit" or "api"');
        user.customerType = x;
        break;
      case 'providerKeys':
        if (!Array.isArray(x) || !x.every((p) => typeof p === 'string'))
          throw new BadRequest('providerKeys must be a list of provider ids');
        user.providerKeys = x as string[];
        break;
      case 'accountStatus':
        user.accountStatus = accountStatusSwitches(x);
        break;
      case 'autoTopup':
        user.autoTopup = autoTopupSwitches(user.autoTopup, x);
        break;
      case 'refundMode':
        if (x !== 'allow' && x !== 'expired' && x !== 'used' && x !== 'missing')
          throw new BadRequest('refundMode must be "allow", "expired", "used" or "missing"');
        user.refundMode = x;
        break;
      case 'profile':
      case 'billing':
        if (!isRecord(x)) throw new BadRequest(`${k} must be an object`);
        user[k] = x;
        break;
      default:
        throw new BadRequest(`unknown user member "${k}"`);
    }
  }
  return user;
}

function userFromBody(env: Env, ctx: Ctx): User {
  const email = ctx.body.length === 0 ? undefined : bodyObject(ctx)['email'];
  if (email !== undefined && (typeof email !== 'string' || !email.includes('@')))
    throw new BadRequest('email must be an e-mail address');
  return env.state.ensureUser(email ?? [...env.state.users.values()][0]?.email ?? '');
}

function logFilter(ctx: Ctx): { since?: number; server?: string; path?: string; method?: string } {
  const f: { since?: number; server?: string; path?: string; method?: string } = {};
  const since = ctx.query.get('since');
  if (since !== null) {
    if (!/^\d+$/.test(since)) throw new BadRequest('since must be a whole number');
    f.since = Number(since);
  }
  for (const k of ['server', 'path', 'method'] as const) {
    const x = ctx.query.get(k);
    if (x !== null) f[k] = x;
  }
  return f;
}

export function controlRouter(env: Env): Router {
  const p = CONTROL_PREFIX;
  return new Router()
    .add('GET', `${p}/log`, (ctx) =>
      json(200, { entries: env.log.list(logFilter(ctx)), last: env.log.lastSeq }),
    )
    .add('DELETE', `${p}/log`, () => {
      env.log.clear();
      return noContent();
    })
    // The misses outlive a reset: a suite asks for them at its end.
    .add('GET', `${p}/misses`, () => json(200, { misses: env.misses }))
    .add('DELETE', `${p}/misses`, () => {
      env.misses.length = 0;
      return noContent();
    })
    .add('POST', `${p}/reset`, () => {
      env.state.reset();
      env.faults.clear();
      env.log.clear();
      return noContent();
    })
    .add('GET', `${p}/settings`, () => json(200, env.state.settings))
    .add('PATCH', `${p}/settings`, (ctx) => {
      env.state.settings = patchSettings(env.state.settings, bodyJson(ctx));
      return json(200, env.state.settings);
    })
    .add('DELETE', `${p}/settings`, () => {
      env.state.settings = defaultSettings();
      return json(200, env.state.settings);
    })
    .add('GET', `${p}/faults`, () => json(200, { rules: env.faults.list() }))
    .add('POST', `${p}/faults`, (ctx) => {
      const v = bodyJson(ctx);
      const rules = (isRecord(v) && Array.isArray(v['rules']) ? v['rules'] : [v]).map(parseRule);
      for (const r of rules) env.faults.add(r);
      return json(201, { ids: rules.map((r) => r.id) });
    })
    .add('DELETE', `${p}/faults`, () => {
      env.faults.clear();
      return noContent();
    })
    .add('DELETE', `${p}/faults/:id`, (_ctx, params) =>
      env.faults.remove(params['id'] ?? '') ? noContent() : json(404, { error: 'no such rule' }),
    )
    .add('POST', `${p}/catalog`, (ctx) => {
      const v = bodyObject(ctx);
      const c = env.state.catalog;
      if (v['models'] !== undefined) {
        if (
          !Array.isArray(v['models']) ||
          !v['models'].every((m) => isRecord(m) && typeof m['id'] === 'string')
        ) {
          throw new BadRequest('models must be a list of catalogue models');
        }
        c.models = v['models'] as CatalogModel[];
      }
      if (v['version'] !== undefined) {
        if (typeof v['version'] !== 'string' || v['version'] === '')
          throw new BadRequest('version must be a text');
        c.version = v['version'];
      } else if (v['models'] !== undefined) {
        c.version = `${c.version}+1`;
      }
      return json(200, { version: c.version, models: c.models.length });
    })
    .add('POST', `${p}/handoff`, (ctx) => {
      const user = userFromBody(env, ctx);
      const code = mintHandoffCode(env, user);
      return json(201, {
        code,
        link: `ombrix-tvq://auth/handoff?code=${encodeURIComponent(code)}`,
      });
    })
    .add('POST', `${p}/tokens`, (ctx) => {
      const user = userFromBody(env, ctx);
      return json(
        201,
        issueTokens(env, user, {
          scope: HANDOFF_SCOPE,
          family: `control:${user.sub}`,
          withIdToken: true,
          withRefreshToken: true,
        }),
      );
    })
    .add('POST', `${p}/tokens/expire`, (ctx) => {
      const v = ctx.body.length === 0 ? {} : bodyObject(ctx);
      const kind = v['kind'] ?? 'access';
      if (kind !== 'access' && kind !== 'refresh' && kind !== 'all')
        throw new BadRequest('kind must be access, refresh or all');
      const sub =
        typeof v['email'] === 'string'
          ? env.state.users.get(v['email'].toLowerCase())?.sub
          : undefined;
      const past = Date.now() - 1;
      let n = 0;
      const expire = (t: { sub: string; exp: number }): void => {
        if (sub === undefined || t.sub === sub) {
          t.exp = past;
          n += 1;
        }
      };
      if (kind !== 'refresh') env.state.accessTokens.forEach(expire);
      if (kind !== 'access') env.state.refreshTokens.forEach(expire);
      return json(200, { expired: n });
    })
    .add('GET', `${p}/users/:email`, (_ctx, params) => {
      const user = env.state.users.get((params['email'] ?? '').toLowerCase());
      return user === undefined ? json(404, { error: 'no such user' }) : json(200, userView(user));
    })
    .add('PUT', `${p}/users/:email`, (ctx, params) =>
      json(200, userView(putUser(env, params['email'] ?? '', bodyJson(ctx)))),
    )
    .add('POST', `${p}/users/:email/rotate-tarvo-key`, (_ctx, params) => {
      const user = env.state.users.get((params['email'] ?? '').toLowerCase());
      if (user === undefined) return json(404, { error: 'no such user' });
      user.tarvoKey = newToken('tarvoKey');
      return json(200, { tarvoKeyPrefix: `${user.tarvoKey.slice(0, 8)}…` });
    });
}
