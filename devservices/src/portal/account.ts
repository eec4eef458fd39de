// The signed-in user's account at the stand-in portal: "api/me" with the credits and the
// preferences the interface reads, the proxy key, and the four preference writes, which are
// stored so that the next "api/me" reads them back.
import type { Env } from '../env';
import { bearerToken, BadRequest, bodyObject, json, Router, type Ctx, type Reply } from '../http';
import type { User } from '../state';

/** The user of the request's bearer token, or the 401 to answer. */
export function requireUser(env: Env, ctx: Ctx): User | Reply {
  const token = bearerToken(ctx.headers);
  const user = env.state.userByAccessToken(token);
  if (user === undefined) {
    ctx.note['bearer'] = token === null ? 'none' : 'invalid_or_expired';
    return json(
      401,
      { error: 'invalid_token', error_description: 'A valid access token is required.' },
      { 'WWW-Authenticate': token === null ? 'Bearer' : 'Bearer error="invalid_token"' },
    );
  }
  ctx.note['bearer'] = 'access_token';
  ctx.note['user'] = user.email;
  return user;
}

export function withUser(
  env: Env,
  fn: (user: User, ctx: Ctx, params: Record<string, string>) => Reply,
): (ctx: Ctx, params: Record<string, string>) => Reply {
  return (ctx, params) => {
    const user = requireUser(env, ctx);
    return 'kind' in user ? user : fn(user, ctx, params);
  };
}

function lowBalanceLevel(balance: number): 'ok' | 'warn' | 'critical' | 'empty' {
  if (balance <= 0) return 'empty';
  if (balance < 0.5) return 'critical';
  if (balance < 2) return 'warn';
  return 'ok';
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** `base` with `over` laid on top, objects merged member by member. */
export function deepMerge(
  base: Record<string, unknown>,
  over: Record<string, unknown>,
): Record<string, unknown> {
  const out: Record<string, unknown> = { ...base };
  for (const [k, v] of Object.entries(over)) {
    const b = out[k];
    out[k] = isPlainObject(b) && isPlainObject(v) ? deepMerge(b, v) : v;
  }
  return out;
}

export function profileOf(user: User): Record<string, unknown> {
  const balance = Number(user.balance.toFixed(6));
  return deepMerge(
    {
      id: user.sub,
      email: user.email,
      name: user.name,
      createdAt: user.createdAt,
      credits: {
        balance,
        bonusRemainingUsd: user.bonusRemainingUsd,
        totalAvailableUsd: Number((balance + user.bonusRemainingUsd).toFixed(6)),
        usdToNokRate: 10.52,
        lowBalanceLevel: lowBalanceLevel(balance),
      },
      customerType: user.customerType,
      apiMode: user.apiMode,
      useProxy: user.useProxy,
      preferredTheme: user.theme,
      preferredCulture: user.culture,
      preferredCurrency: user.currency,
      isAgent: false,
      ownAgentCode: null,
      agentApplicationStatus: 'none',
      hasActiveTarvoKey: true,
      enterpriseDiscountPct: null,
      enterpriseDiscountReason: null,
      enterpriseDiscountSetAt: null,
      firstPurchaseAt: user.firstPurchaseAt,
    },
    user.profile,
  );
}

const CURRENCIES = ['AUTO', 'USD', 'NOK', 'SEK', 'DKK', 'EUR'];

function apiSettings(user: User, ctx: Ctx): Reply {
  const body = bodyObject(ctx);
  const known = Object.keys(body).filter((k) => k === 'apiMode' || k === 'useProxy');
  if (known.length === 0) throw new BadRequest('expected apiMode or useProxy');
  if ('apiMode' in body) {
    if (body['apiMode'] !== 'tarvo-credits' && body['apiMode'] !== 'own-key') {
      throw new BadRequest('apiMode must be "tarvo-credits" or "own-key"');
    }
  }
  if ('useProxy' in body && typeof body['useProxy'] !== 'boolean')
    throw new BadRequest('useProxy must be a boolean');
  if (body['apiMode'] !== undefined) user.apiMode = body['apiMode'] as User['apiMode'];
  if (typeof body['useProxy'] === 'boolean') user.useProxy = body['useProxy'];
  return json(200, { apiMode: user.apiMode, useProxy: user.useProxy });
}

function theme(user: User, ctx: Ctx): Reply {
  const t = bodyObject(ctx)['theme'];
  if (t !== 'dark' && t !== 'light') throw new BadRequest('theme must be "dark" or "light"');
  user.theme = t;
  return json(200, { theme: t });
}

function culture(user: User, ctx: Ctx): Reply {
  const c = bodyObject(ctx)['culture'];
  if (typeof c !== 'string' || !/^[a-z]{2,3}(-[A-Z]{2})?$/.test(c))
    throw new BadRequest('culture must be a culture name such as "nb-NO"');
  user.culture = c;
  return json(200, { culture: c });
}

function currency(user: User, ctx: Ctx): Reply {
  const c = bodyObject(ctx)['currency'];
  if (typeof c !== 'string' || !CURRENCIES.includes(c))
    throw new BadRequest(`currency must be one of ${CURRENCIES.join(', ')}`);
  user.currency = c;
  return json(200, { currency: c });
}

// The read-only account paths that the profile page's sync diagnostics probe besides the ones the
// interface acts on: the credits, the routing and theme settings, the proxy key under "api/me", the
// balance and the preferences.
function creditsOf(user: User): unknown {
  return profileOf(user)['credits'];
}

function balanceOf(user: User): Reply {
  const balance = Number(user.balance.toFixed(6));
  return json(200, { balance, bonusRemainingUsd: user.bonusRemainingUsd, currency: 'USD' });
}

function preferencesOf(user: User): Reply {
  return json(200, { theme: user.theme, culture: user.culture, currency: user.currency });
}

export function addAccountRoutes(router: Router, env: Env): void {
  router
    .add(
      'GET',
      '/api/me',
      withUser(env, (user) => json(200, profileOf(user))),
    )
    .add(
      'GET',
      '/api/account/tarvo-key',
      withUser(env, (user, ctx) => {
        if (ctx.query.get('app') !== 'tvq') throw new BadRequest('unknown app');
        return json(200, { tarvoKey: user.tarvoKey, app: 'tvq' }, { 'Cache-Control': 'no-store' });
      }),
    )
    .add(
      'GET',
      '/api/me/tarvo-key',
      withUser(env, (user) => json(200, { tarvoKey: user.tarvoKey }, { 'Cache-Control': 'no-store' })),
    )
    .add('GET', '/api/me/credits', withUser(env, (user) => json(200, creditsOf(user))))
    .add(
      'GET',
      '/api/me/api-settings',
      withUser(env, (user) => json(200, { apiMode: user.apiMode, useProxy: user.useProxy })),
    )
    .add('GET', '/api/me/theme', withUser(env, (user) => json(200, { theme: user.theme })))
    .add('GET', '/api/account/balance', withUser(env, balanceOf))
    .add('GET', '/api/account/preferences', withUser(env, preferencesOf))
    .add('PUT', '/api/me/api-settings', withUser(env, apiSettings))
    .add('PUT', '/api/me/theme', withUser(env, theme))
    .add('PUT', '/api/me/culture', withUser(env, culture))
    .add('PUT', '/api/me/currency', withUser(env, currency));
}
