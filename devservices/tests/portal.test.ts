import { describe, expect, test } from 'vitest';
import { bearer, jsonBody, useDevServices } from './support';

const r = useDevServices();

async function token(email?: string): Promise<string> {
  return (await r.control.tokens(email)).access_token;
}

async function me(t: string): Promise<Record<string, unknown>> {
  return (await r.portal('/api/me', { headers: bearer(t) })).json();
}

describe('account', () => {
  test.each([
    ['no token', {}],
    ['an unknown token', bearer('tvqat_unknown')],
    ['a proxy key instead of a token', null],
  ])('"/api/me" with %s is 401', async (_name, headers) => {
    let h = headers;
    if (h === null) {
      const t = await token();
      const key = (await r.portal('/api/account/tarvo-key?app=tvq', { headers: bearer(t) })).json<{
        tarvoKey: string;
      }>();
      h = bearer(key.tarvoKey);
    }
    const res = await r.portal('/api/me', { headers: h });
    expect(res.status).toBe(401);
    expect(res.json()).toMatchObject({ error: 'invalid_token' });
  });

  test('"/api/me" has the members the interface reads', async () => {
    const profile = await me(await token());
    expect(profile).toMatchObject({
      email: 'tester@tarvoline.test',
      name: 'Test User',
      credits: {
        balance: 25,
        bonusRemainingUsd: 0,
        totalAvailableUsd: 25,
        usdToNokRate: 10.52,
        lowBalanceLevel: 'ok',
      },
      apiMode: 'tarvo-credits',
      useProxy: true,
      preferredTheme: 'dark',
      preferredCulture: 'en-US',
      preferredCurrency: 'AUTO',
      isAgent: false,
      agentApplicationStatus: 'none',
      firstPurchaseAt: '2025-01-20T14:05:00.000Z',
    });
    expect(profile['id']).toMatch(/^[0-9a-f-]{36}$/);
  });

  test('members set by a test are laid over the answer', async () => {
    await r.control.putUser('tester@tarvoline.test', {
      balance: 0.3,
      profile: { agentCode: 'AG-7', credits: { usdToNokRate: 11 } },
    });
    expect(await me(await token())).toMatchObject({
      agentCode: 'AG-7',
      credits: { balance: 0.3, usdToNokRate: 11, lowBalanceLevel: 'critical' },
    });
  });

  test("the proxy key is the user's own and needs app=tvq", async () => {
    const a = (
      await r.portal('/api/account/tarvo-key?app=tvq', { headers: bearer(await token()) })
    ).json<{ tarvoKey: string }>();
    const b = (
      await r.portal('/api/account/tarvo-key?app=tvq', {
        headers: bearer(await token('other@example.test')),
      })
    ).json<{ tarvoKey: string }>();
    expect(a.tarvoKey).toMatch(/^tvqk_/);
    expect(a.tarvoKey).not.toBe(b.tarvoKey);
    expect(
      (await r.portal('/api/account/tarvo-key?app=other', { headers: bearer(await token()) }))
        .status,
    ).toBe(400);
  });

  test.each([
    ['/api/me/api-settings', { apiMode: 'own-key' }, { apiMode: 'own-key' }],
    ['/api/me/api-settings', { useProxy: false }, { useProxy: false }],
    ['/api/me/theme', { theme: 'light' }, { preferredTheme: 'light' }],
    ['/api/me/culture', { culture: 'nb-NO' }, { preferredCulture: 'nb-NO' }],
    ['/api/me/currency', { currency: 'NOK' }, { preferredCurrency: 'NOK' }],
  ])('PUT %s %j reads back in "/api/me"', async (path, body, expected) => {
    const t = await token();
    const res = await r.portal(path, jsonBody('PUT', body, bearer(t)));
    expect(res.status).toBe(200);
    expect(await me(t)).toMatchObject(expected);
  });

  test.each([
    ['/api/me/api-settings', { apiMode: 'free' }],
    ['/api/me/api-settings', { useProxy: 'yes' }],
    ['/api/me/api-settings', {}],
    ['/api/me/theme', { theme: 'blue' }],
    ['/api/me/culture', { culture: 'norsk bokmål' }],
    ['/api/me/currency', { currency: 'GBP' }],
  ])('PUT %s %j is refused and changes nothing', async (path, body) => {
    const t = await token();
    const before = await me(t);
    expect((await r.portal(path, jsonBody('PUT', body, bearer(t)))).status).toBe(400);
    expect(await me(t)).toEqual(before);
  });
});

describe('Idempotency-Key', () => {
  test('a write repeated with the same key runs once and is answered as the first time', async () => {
    const t = await token();
    const h = { ...bearer(t), 'Idempotency-Key': 'k-1' };
    await r.portal(
      '/api/ai/conversations',
      jsonBody('POST', { id: 'c1', title: 'One' }, bearer(t)),
    );
    const push = (): ReturnType<typeof r.portal> =>
      r.portal(
        '/api/ai/conversations/c1/messages',
        jsonBody(
          'POST',
          { messages: [{ id: 'm1', role: 'user', content: 'hi', ts: '2025-06-01T10:00:00.000Z' }] },
          h,
        ),
      );
    const first = await push();
    const second = await push();
    expect(second.status).toBe(first.status);
    expect(second.text()).toBe(first.text());
    expect(second.headers['idempotent-replayed']).toBe('true');
    const log = await r.control.log({ path: '/api/ai/conversations/c1/messages' });
    expect(log.map((e) => e.note['replayed'] ?? false)).toEqual([false, true]);
  });

  test('the same key on another request is refused with 422', async () => {
    const t = await token();
    const h = { ...bearer(t), 'Idempotency-Key': 'k-2' };
    expect((await r.portal('/api/me/theme', jsonBody('PUT', { theme: 'light' }, h))).status).toBe(
      200,
    );
    expect((await r.portal('/api/me/theme', jsonBody('PUT', { theme: 'dark' }, h))).status).toBe(
      422,
    );
    expect(await me(t)).toMatchObject({ preferredTheme: 'light' });
  });

  test('a failure worth retrying is not remembered', async () => {
    const t = await token();
    await r.control.addFault({ path: '/api/me/currency', status: 503 });
    const h = { ...bearer(t), 'Idempotency-Key': 'k-3' };
    expect(
      (await r.portal('/api/me/currency', jsonBody('PUT', { currency: 'EUR' }, h))).status,
    ).toBe(503);
    expect(
      (await r.portal('/api/me/currency', jsonBody('PUT', { currency: 'EUR' }, h))).status,
    ).toBe(200);
    expect(await me(t)).toMatchObject({ preferredCurrency: 'EUR' });
  });
});

describe('catalogue', () => {
  const bootstrap = (headers: Record<string, string> = {}): ReturnType<typeof r.portal> =>
    r.portal('/api/catalog/v1/bootstrap?app=tvq', {
      headers: { Accept: 'application/json', ...headers },
    });

  test('the bootstrap needs no sign-in and names the running proxy', async () => {
    const res = await bootstrap();
    expect(res.status).toBe(200);
    const body = res.json<{
      providers: { id: string; api_base_url: string }[];
      models: { id: string }[];
      defaults: Record<string, string>;
      categories: unknown[];
    }>();
    expect(body.providers.find((p) => p.id === 'tarvo')?.api_base_url).toBe(r.dev.proxyOrigin);
    expect(body.models.map((m) => m.id)).toContain('gpt-4o-mini');
    expect(body.defaults['openai']).toBe('gpt-4o-mini');
    expect(body.categories.length).toBeGreaterThan(0);
  });

  test('an unchanged catalogue costs a 304 without a body; a new version a new tag', async () => {
    const first = await bootstrap();
    const etag = String(first.headers['etag']);
    expect(etag).toMatch(/^"[A-Za-z0-9_-]+"$/);
    for (const tag of [etag, `W/${etag}`, `"other", ${etag}`, '*']) {
      const again = await bootstrap({ 'If-None-Match': tag });
      expect(again.status).toBe(304);
      expect(again.body.length).toBe(0);
      expect(again.headers['etag']).toBe(etag);
    }
    expect((await bootstrap({ 'If-None-Match': '"stale"' })).status).toBe(200);

    await r.control.setCatalog({ version: '2025.07.1' });
    expect((await r.portal('/api/catalog/v1/version')).json()).toEqual({ version: '2025.07.1' });
    const changed = await bootstrap({ 'If-None-Match': etag });
    expect(changed.status).toBe(200);
    expect(changed.headers['etag']).not.toBe(etag);
  });

  test('replacing the models bumps the version', async () => {
    const before = (await r.portal('/api/catalog/v1/version')).json<{ version: string }>().version;
    await r.control.setCatalog({ models: [] });
    expect(
      (await r.portal('/api/catalog/v1/version')).json<{ version: string }>().version,
    ).not.toBe(before);
    expect((await bootstrap()).json<{ models: unknown[] }>().models).toEqual([]);
  });

  test('another app is refused', async () => {
    expect((await r.portal('/api/catalog/v1/bootstrap?app=web')).status).toBe(400);
  });
});

describe('allowed models', () => {
  const allowed = async (t: string): Promise<Record<string, unknown>> =>
    (await r.portal('/api/me/allowed-models?app=tvq', { headers: bearer(t) })).json();

  test('the rich form lists every model with its availability', async () => {
    const body = (await allowed(await token())) as {
      models: Record<string, unknown>[];
      customer_type: string;
      count: number;
    };
    expect(body.customer_type).toBe('credit');
    expect(body.count).toBe(body.models.length);
    expect(body.models.find((m) => m['id'] === 'gpt-4o-mini')).toMatchObject({
      available_for_user: true,
      provider_id: 'openai',
      provider_name: 'OpenAI',
    });
    expect(body.models.find((m) => m['id'] === 'gpt-3.5-turbo')).toMatchObject({
      available_for_user: false,
      unavailable_reason: 'deprecated',
      is_deprecated: true,
    });
  });

  test('the id form lists only usable models', async () => {
    await r.control.settings({ allowedModelsShape: 'ids' });
    const body = (await allowed(await token())) as { allowedModelIds: string[] };
    expect(body.allowedModelIds).toContain('gpt-4o-mini');
    expect(body.allowedModelIds).not.toContain('gpt-3.5-turbo');
  });

  test('an own-key customer may use only the providers it holds keys for', async () => {
    await r.control.putUser('tester@tarvoline.test', {
      customerType: 'api',
      providerKeys: ['anthropic'],
    });
    const body = (await allowed(await token())) as {
      models: Record<string, unknown>[];
      customer_type: string;
    };
    expect(body.customer_type).toBe('api');
    expect(body.models.find((m) => m['id'] === 'gpt-4o')).toMatchObject({
      available_for_user: false,
      unavailable_reason: 'no_provider_key',
    });
    expect(body.models.find((m) => m['id'] === 'claude-sonnet-4')).toMatchObject({
      available_for_user: true,
    });
  });

  test('switching the customer type changes billing settings and allowed models', async () => {
    const t = await token();
    expect(
      (
        await r.portal(
          '/api/me/customer-type',
          jsonBody('PUT', { customer_type: 'api' }, bearer(t)),
        )
      ).status,
    ).toBe(200);
    expect(
      (await r.portal('/api/me/billing-settings', { headers: bearer(t) })).json(),
    ).toMatchObject({ customer_type: 'api' });
    expect((await r.portal('/api/billing/settings', { headers: bearer(t) })).json()).toMatchObject({
      customer_type: 'api',
    });
    expect(((await allowed(t)) as { customer_type: string }).customer_type).toBe('api');
    expect(
      (
        await r.portal(
          '/api/me/customer-type',
          jsonBody('PUT', { customer_type: 'enterprise' }, bearer(t)),
        )
      ).status,
    ).toBe(400);
  });
});

describe('model preferences', () => {
  test('PUT merges per model, touch records the use, GET reads both back', async () => {
    const t = await token();
    const put = (preferences: unknown[]): ReturnType<typeof r.portal> =>
      r.portal(
        '/api/me/model-preferences',
        jsonBody('PUT', { app: 'tvq', preferences }, bearer(t)),
      );
    expect((await put([{ model_id: 'gpt-4o', is_favorite: true, sort_order: 2 }])).status).toBe(
      200,
    );
    expect((await put([{ model_id: 'gpt-4o', is_hidden: true }])).status).toBe(200);
    expect(
      (
        await r.portal(
          '/api/me/model-preferences/touch',
          jsonBody('POST', { app: 'tvq', model_id: 'o3-mini' }, bearer(t)),
        )
      ).status,
    ).toBe(200);
    const prefs = (
      await r.portal('/api/me/model-preferences?app=tvq', { headers: bearer(t) })
    ).json<{ preferences: Record<string, unknown>[] }>().preferences;
    expect(prefs.find((p) => p['model_id'] === 'gpt-4o')).toEqual({
      model_id: 'gpt-4o',
      is_hidden: true,
      is_favorite: true,
      sort_order: 2,
      last_used_utc: null,
    });
    expect(prefs.find((p) => p['model_id'] === 'o3-mini')?.['last_used_utc']).toMatch(
      /^\d{4}-\d\d-\d\dT/,
    );
    expect((await put([{ model_id: '' }])).status).toBe(400);
    expect((await put([{ model_id: 'x', is_hidden: 'yes' }])).status).toBe(400);
  });
});

describe('exchange rates', () => {
  test('answer USD rates without sign-in', async () => {
    const body = (await r.portal('/api/exchange-rates')).json<{
      rates: { from: string; to: string; rate: number }[];
    }>();
    expect(body.rates.every((x) => x.from === 'USD' && x.rate > 0)).toBe(true);
    expect(body.rates.map((x) => x.to)).toEqual(['NOK', 'SEK', 'DKK', 'EUR']);
  });
});

describe('conversation sync', () => {
  test('creates, messages, renames and deletes move the cursors', async () => {
    const t = await token();
    const h = bearer(t);
    const pull = async (path: string): Promise<{ items: Record<string, unknown>[] }> =>
      (await r.portal(path, { headers: h })).json();
    expect(
      (await r.portal('/api/ai/conversations', jsonBody('POST', { id: 'c1', title: 'First' }, h)))
        .status,
    ).toBe(201);
    expect(
      (await r.portal('/api/ai/conversations', jsonBody('POST', { id: 'c2', title: 'Second' }, h)))
        .status,
    ).toBe(201);
    // Delivered twice by the outbox: still one conversation.
    expect(
      (await r.portal('/api/ai/conversations', jsonBody('POST', { id: 'c1', title: 'First' }, h)))
        .status,
    ).toBe(200);

    const all = await pull('/api/ai/conversations?sinceSeq=0');
    expect(all.items.map((c) => c['id'])).toEqual(['c1', 'c2']);
    const cursor = Math.max(...all.items.map((c) => Number(c['seq'])));
    expect((await pull(`/api/ai/conversations?sinceSeq=${cursor}`)).items).toEqual([]);

    const msgs = [
      { id: 'm1', role: 'user', content: 'Hei', ts: '2025-06-01T10:00:00.000Z' },
      {
        id: 'm2',
        role: 'assistant',
        content: 'Hei! Hva kan jeg hjelpe med?',
        ts: '2025-06-01T10:00:02.000Z',
      },
    ];
    expect(
      (await r.portal('/api/ai/conversations/c1/messages', jsonBody('POST', { messages: msgs }, h)))
        .status,
    ).toBe(200);
    const changed = await pull(`/api/ai/conversations?sinceSeq=${cursor}`);
    expect(changed.items.map((c) => c['id'])).toEqual(['c1']);
    const m = await pull('/api/ai/conversations/c1/messages?sinceSeq=0');
    expect(m.items.map((x) => [x['id'], x['role'], x['content'], x['ts']])).toEqual(
      msgs.map((x) => [x.id, x.role, x.content, x.ts]),
    );
    const mCursor = Math.max(...m.items.map((x) => Number(x['seq'])));
    expect((await pull(`/api/ai/conversations/c1/messages?sinceSeq=${mCursor}`)).items).toEqual([]);

    expect(
      (
        await r.portal(
          '/api/ai/conversations/c2',
          jsonBody('PATCH', { title: 'Renamed', autoTitled: false }, h),
        )
      ).status,
    ).toBe(200);
    expect(
      (await r.portal('/api/ai/conversations/c1', { method: 'DELETE', headers: h })).status,
    ).toBe(204);
    expect(
      (await r.portal('/api/ai/conversations/c1', { method: 'DELETE', headers: h })).status,
    ).toBe(204);
    const last = await pull(
      `/api/ai/conversations?sinceSeq=${Math.max(...changed.items.map((c) => Number(c['seq'])))}`,
    );
    expect(last.items.map((c) => [c['id'], c['title'], c['autoTitled'], c['isDeleted']])).toEqual([
      ['c2', 'Renamed', false, false],
      ['c1', 'First', true, true],
    ]);
  });

  test('each user has a history of their own', async () => {
    const a = bearer(await token());
    const b = bearer(await token('other@example.test'));
    await r.portal('/api/ai/conversations', jsonBody('POST', { id: 'mine', title: 'Mine' }, a));
    expect((await r.portal('/api/ai/conversations?sinceSeq=0', { headers: b })).json()).toEqual({
      items: [],
    });
    expect(
      (await r.portal('/api/ai/conversations/mine/messages?sinceSeq=0', { headers: b })).status,
    ).toBe(404);
  });

  test.each([
    [
      'messages to an unknown conversation',
      'POST',
      '/api/ai/conversations/nope/messages',
      { messages: [{ id: 'm', role: 'user', content: 'x' }] },
      404,
    ],
    [
      'a rename of an unknown conversation',
      'PATCH',
      '/api/ai/conversations/nope',
      { title: 'x' },
      404,
    ],
    [
      'a message with another role',
      'POST',
      '/api/ai/conversations/c/messages',
      { messages: [{ id: 'm', role: 'tool', content: 'x' }] },
      400,
    ],
    ['a conversation without id', 'POST', '/api/ai/conversations', { title: 'x' }, 400],
  ])('%s is refused', async (_name, method, path, body, status) => {
    const h = bearer(await token());
    await r.portal('/api/ai/conversations', jsonBody('POST', { id: 'c', title: 'C' }, h));
    expect((await r.portal(path, jsonBody(method, body, h))).status).toBe(status);
  });

  test.each(['-1', 'abc', '1.5'])('sinceSeq=%s is refused', async (since) => {
    expect(
      (
        await r.portal(`/api/ai/conversations?sinceSeq=${since}`, {
          headers: bearer(await token()),
        })
      ).status,
    ).toBe(400);
  });

  test('the bare list form answers the array itself', async () => {
    await r.control.settings({ syncListShape: 'bare' });
    const h = bearer(await token());
    await r.portal('/api/ai/conversations', jsonBody('POST', { id: 'c', title: 'C' }, h));
    const body = (await r.portal('/api/ai/conversations?sinceSeq=0', { headers: h })).json<
      unknown[]
    >();
    expect(Array.isArray(body)).toBe(true);
    expect(body).toHaveLength(1);
  });
});
