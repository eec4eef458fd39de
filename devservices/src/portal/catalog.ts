// Catalogue and models at the stand-in portal: the public catalogue with entity tags, its
// version, the user's allowed models (in either of the two answer forms the interface reads),
// model preferences, and the billing readers the chat needs (billing settings, customer type,
// exchange rates).
import { createHash } from 'node:crypto';
import type { Env } from '../env';
import {
  BadRequest,
  bodyObject,
  headerValue,
  json,
  reply,
  Router,
  type Ctx,
  type Reply,
} from '../http';
import type { ModelPreference, User } from '../state';
import { withUser } from './account';
import { billingSettingsFor, USD_RATES } from './billing';
import { PROXY_PROVIDER_ID, type CatalogModel } from './catalogData';

const APP = 'tvq';

function requireApp(ctx: Ctx, value: string | null = ctx.query.get('app')): void {
  if (value !== APP) throw new BadRequest(`unknown app "${value ?? ''}"`);
}

// The proxy's entry names the running stand-in proxy, and every provider's entry the stand-in
// model provider: no chat of a development run leaves this machine.
export function catalogBody(env: Env): Buffer {
  const c = env.state.catalog;
  const providers = c.providers.map((p) =>
    p.id === PROXY_PROVIDER_ID
      ? { ...p, api_base_url: env.proxyOrigin }
      : { ...p, api_base_url: env.providerOrigin },
  );
  return Buffer.from(
    JSON.stringify({
      version: c.version,
      providers,
      models: c.models,
      defaults: c.defaults,
      categories: c.categories,
    }),
    'utf8',
  );
}

/** Whether an If-None-Match header names this entity tag (weak comparison, RFC 9110 §13.1.2). */
export function etagMatches(header: string, etag: string): boolean {
  if (header.trim() === '*') return true;
  const bare = (t: string): string => t.trim().replace(/^W\//, '');
  return header.split(',').some((t) => bare(t) === bare(etag));
}

function bootstrap(env: Env, ctx: Ctx): Reply {
  requireApp(ctx);
  const body = catalogBody(env);
  const etag = `"${createHash('sha256').update(body).digest('base64url').slice(0, 27)}"`;
  const headers = { ETag: etag, 'Cache-Control': 'no-cache' };
  if (etagMatches(headerValue(ctx.headers, 'if-none-match'), etag)) return reply(304, '', headers);
  return reply(200, body, { 'Content-Type': 'application/json; charset=utf-8', ...headers });
}

type Availability = { available: boolean; reason: string | null };

function availability(user: User, m: CatalogModel): Availability {
  if (m.is_deprecated) return { available: false, reason: 'deprecated' };
  if (user.customerType === 'api' && !user.providerKeys.includes(m.provider_id)) {
    return { available: false, reason: 'no_provider_key' };
  }
  return { available: true, reason: null };
}

function allowedModels(env: Env, user: User, ctx: Ctx): Reply {
  requireApp(ctx);
  const { catalog, settings } = env.state;
  const providerName = (id: string): string =>
    catalog.providers.find((p) => p.id === id)?.display_name ?? id;
  const providerType = (id: string): string | null =>
    catalog.providers.find((p) => p.id === id)?.provider_type ?? null;
  const filteredBy = user.customerType === 'api' ? 'customer_type:api' : 'customer_type:credit';
  if (settings.allowedModelsShape !== 'models') {
    const usable = catalog.models.filter((m) => availability(user, m).available).map((m) => m.id);
    return settings.allowedModelsShape === 'ids'
      ? json(200, { allowedModelIds: usable, filteredBy })
      : json(200, { models: usable, filtered_by: filteredBy });
  }
  const models = catalog.models.map((m) => {
    const a = availability(user, m);
    return {
      id: m.id,
      provider_id: m.provider_id,
      provider_name: providerName(m.provider_id),
      provider_type: providerType(m.provider_id),
      display_name: m.display_name,
      description: m.description ?? '',
      available_for_user: a.available,
      unavailable_reason: a.reason,
      is_deprecated: m.is_deprecated,
      input_price_per_1k_usd: m.input_price_per_1k_usd,
      output_price_per_1k_usd: m.output_price_per_1k_usd,
      max_context_tokens: m.max_context_tokens,
      max_output_tokens: m.max_output_tokens,
      tier: m.tier,
      supports_streaming: m.supports_streaming ?? true,
      supports_vision: m.supports_vision ?? false,
      supports_tool_use: m.supports_tool_use ?? false,
      sort_order: m.sort_order ?? 0,
    };
  });
  return json(200, {
    models,
    filtered_by: filteredBy,
    customer_type: user.customerType,
    use_proxy: user.useProxy,
    app: APP,
    count: models.length,
    fetched_at: new Date().toISOString(),
  });
}

function preferenceList(user: User): ModelPreference[] {
  return [...user.preferences.values()];
}

function putPreferences(user: User, ctx: Ctx): Reply {
  const body = bodyObject(ctx);
  requireApp(ctx, typeof body['app'] === 'string' ? body['app'] : null);
  const list = body['preferences'];
  if (!Array.isArray(list)) throw new BadRequest('preferences must be a list');
  const checked = list.map((p, i) => {
    if (typeof p !== 'object' || p === null)
      throw new BadRequest(`preferences[${i}] must be an object`);
    const e = p as Record<string, unknown>;
    if (typeof e['model_id'] !== 'string' || e['model_id'] === '')
      throw new BadRequest(`preferences[${i}].model_id is required`);
    for (const k of ['is_hidden', 'is_favorite']) {
      if (e[k] !== undefined && typeof e[k] !== 'boolean')
        throw new BadRequest(`preferences[${i}].${k} must be a boolean`);
    }
    if (
      e['sort_order'] !== undefined &&
      e['sort_order'] !== null &&
      typeof e['sort_order'] !== 'number'
    ) {
      throw new BadRequest(`preferences[${i}].sort_order must be a number`);
    }
    return e;
  });
  for (const e of checked) {
    const id = e['model_id'] as string;
    const old = user.preferences.get(id) ?? {
      model_id: id,
      is_hidden: false,
      is_favorite: false,
      sort_order: null,
      last_used_utc: null,
    };
    user.preferences.set(id, {
      ...old,
      ...(typeof e['is_hidden'] === 'boolean' ? { is_hidden: e['is_hidden'] } : {}),
      ...(typeof e['is_favorite'] === 'boolean' ? { is_favorite: e['is_favorite'] } : {}),
      ...(e['sort_order'] !== undefined ? { sort_order: e['sort_order'] as number | null } : {}),
    });
  }
  return json(200, { preferences: preferenceList(user) });
}

function touch(user: User, ctx: Ctx): Reply {
  const body = bodyObject(ctx);
  requireApp(ctx, typeof body['app'] === 'string' ? body['app'] : null);
  const id = body['model_id'];
  if (typeof id !== 'string' || id === '') throw new BadRequest('model_id is required');
  const old = user.preferences.get(id) ?? {
    model_id: id,
    is_hidden: false,
    is_favorite: false,
    sort_order: null,
    last_used_utc: null,
  };
  user.preferences.set(id, { ...old, last_used_utc: new Date().toISOString() });
  return json(200, { model_id: id, last_used_utc: user.preferences.get(id)?.last_used_utc });
}

function customerType(user: User, ctx: Ctx): Reply {
  const t = bodyObject(ctx)['customer_type'];
  if (t !== 'api' && t !== 'credit')
    throw new BadRequest('customer_type must be "api" or "credit"');
  user.customerType = t;
  return json(200, { customer_type: t });
}

export function addCatalogRoutes(router: Router, env: Env): void {
  const billing = withUser(env, (user) => json(200, billingSettingsFor(user)));
  router
    .add('GET', '/api/catalog/v1/bootstrap', (ctx) => bootstrap(env, ctx))
    .add('GET', '/api/catalog/v1/version', () => json(200, { version: env.state.catalog.version }))
    .add(
      'GET',
      '/api/me/allowed-models',
      withUser(env, (user, ctx) => allowedModels(env, user, ctx)),
    )
    .add(
      'GET',
      '/api/me/model-preferences',
      withUser(env, (user, ctx) => {
        requireApp(ctx);
        return json(200, { preferences: preferenceList(user) });
      }),
    )
    .add('PUT', '/api/me/model-preferences', withUser(env, putPreferences))
    .add('POST', '/api/me/model-preferences/touch', withUser(env, touch))
    .add('GET', '/api/me/billing-settings', billing)
    .add('GET', '/api/billing/settings', billing)
    .add('GET', '/api/me/customer-type', withUser(env, (user) => json(200, { customer_type: user.customerType })))
    .add('PUT', '/api/me/customer-type', withUser(env, customerType))
    .add('GET', '/api/exchange-rates', () =>
      json(200, { rates: USD_RATES.map((r) => ({ ...r })), updatedAt: '2025-06-02T06:00:00.000Z' }),
    );
}
