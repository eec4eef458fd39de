// The users' own provider keys at the stand-in portal, and the stand-in model provider that takes
// them: keys are kept per user, the test passes only the "pass" keys, the allowed models follow
// the active keys, and the provider answers only a stored key, without the proxy's figures.
import { describe, expect, test } from 'vitest';
import { devRequest, type DevRequestOptions } from '../src/harness';
import { bearer, jsonBody, sseText, useDevServices } from './support';

const r = useDevServices();

const OPENAI_PASS = `sk-pass-${'a'.repeat(24)}`;
const ANTHROPIC_PASS = `sk-ant-pass-${'b'.repeat(24)}`;

async function tokenOf(email?: string): Promise<string> {
  return (await r.control.tokens(email)).access_token;
}

function keys(token: string, path = '', opts: DevRequestOptions = {}) {
  return r.portal(`/api/me/provider-keys${path}`, {
    ...opts,
    headers: { ...bearer(token), ...(opts.headers ?? {}) },
  });
}

function provider(path: string, opts: DevRequestOptions) {
  return devRequest(`${r.dev.providerOrigin}${path}`, { caFile: r.dev.caFile, ...opts });
}

interface Remote {
  provider: string;
  keyPrefix: string;
  active: boolean;
  lastTestStatus: string | null;
  balanceUsd: number | null;
}

describe('the provider-key routes', () => {
  test('add, list, change, test and delete, as one user sees them', async () => {
    const t = await tokenOf();
    const added = await keys(t, '', jsonBody('POST', { provider: 'openai', key: ` ${OPENAI_PASS} ` }));
    expect(added.status).toBe(201);
    expect(added.json<Remote>()).toMatchObject({ provider: 'openai', keyPrefix: 'sk-pass-…', active: true });
    // The key itself never comes back.
    expect(added.text()).not.toContain(OPENAI_PASS);

    expect((await keys(t, '', jsonBody('POST', { provider: 'openai', key: OPENAI_PASS }))).status).toBe(409);

    const tested = (await keys(t, '/openai/test', jsonBody('POST', {}))).json<Record<string, unknown>>();
    expect(tested).toMatchObject({ ok: true, status: 200, message: 'OK' });
    expect(typeof tested['testedAt']).toBe('string');

    const off = await keys(t, '/openai', jsonBody('PUT', { active: false }));
    expect(off.json<Remote>()).toMatchObject({ active: false, lastTestStatus: 'ok', balanceUsd: 18.4213 });
    // A new key forgets the old key's test.
    const replaced = await keys(t, '/openai', jsonBody('PUT', { key: `sk-other-${'c'.repeat(20)}` }));
    expect(replaced.json<Remote>()).toMatchObject({ keyPrefix: 'sk-other…', active: false, lastTestStatus: null });
    const failed = (await keys(t, '/openai/test', jsonBody('POST', {}))).json<Record<string, unknown>>();
    expect(failed).toMatchObject({ ok: false, status: 401 });

    const listed = (await keys(t)).json<{ keys: Remote[] }>();
    expect(listed.keys.map((k) => [k.provider, k.lastTestStatus])).toEqual([['openai', 'invalid']]);

    expect((await keys(t, '/openai', { method: 'DELETE' })).status).toBe(204);
    expect((await keys(t, '/openai', { method: 'DELETE' })).status).toBe(404);
    expect((await keys(t)).json()).toEqual({ keys: [] });
  });

  test("one user's keys are not another's", async () => {
    const mine = await tokenOf('one@tarvoline.test');
    const theirs = await tokenOf('two@tarvoline.test');
    await keys(mine, '', jsonBody('POST', { provider: 'anthropic', key: ANTHROPIC_PASS }));
    expect((await keys(theirs)).json()).toEqual({ keys: [] });
    expect((await keys(theirs, '/anthropic/test', jsonBody('POST', {}))).status).toBe(404);
  });

  test.each([
    { what: 'no access token', path: '', opts: { method: 'GET' }, status: 401 },
    { what: 'a missing key', path: '', opts: jsonBody('POST', { provider: 'openai' }), status: 400 },
    { what: 'a blank key', path: '', opts: jsonBody('POST', { provider: 'openai', key: '  ' }), status: 400 },
    { what: 'the proxy as provider', path: '', opts: jsonBody('POST', { provider: 'tarvo', key: 'x' }), status: 400 },
    { what: 'an odd provider id', path: '', opts: jsonBody('POST', { provider: '../me', key: 'x' }), status: 400 },
    { what: 'a change of nothing', path: '/openai', opts: jsonBody('PUT', {}), status: 400 },
    { what: 'a change of an unknown key', path: '/google', opts: jsonBody('PUT', { active: true }), status: 404 },
  ])('refuses $what', async ({ path, opts, status }) => {
    const t = await tokenOf();
    await keys(t, '', jsonBody('POST', { provider: 'openai', key: OPENAI_PASS }));
    const res = await r.portal(`/api/me/provider-keys${path}`, {
      ...opts,
      headers: { ...(status === 401 ? {} : bearer(t)), ...(opts.headers ?? {}) },
    });
    expect(res.status).toBe(status);
  });

  test('the allowed models of an own-key customer follow the active keys', async () => {
    await r.control.putUser('tester@tarvoline.test', { customerType: 'api' });
    const t = await tokenOf();
    const usable = async () =>
      (await r.portal('/api/me/allowed-models?app=tvq', { headers: bearer(t) }))
        .json<{ models: { id: string; provider_id: string; available_for_user: boolean }[] }>()
        .models.filter((m) => m.available_for_user)
        .map((m) => m.provider_id);
    expect(await usable()).toEqual([]);
    await keys(t, '', jsonBody('POST', { provider: 'anthropic', key: ANTHROPIC_PASS }));
    expect(new Set(await usable())).toEqual(new Set(['anthropic']));
    await keys(t, '/anthropic', jsonBody('PUT', { active: false }));
    expect(await usable()).toEqual([]);
  });

  test('the log shows no key', async () => {
    const t = await tokenOf();
    await keys(t, '', jsonBody('POST', { provider: 'openai', key: OPENAI_PASS }));
    const log = JSON.stringify(await r.control.log({ path: '/api/me/provider-keys' }));
    expect(log).not.toContain(OPENAI_PASS);
  });
});

describe('the stand-in model provider', () => {
  const chat = (headers: Record<string, string>, body: Record<string, unknown>) =>
    provider('/v1/chat/completions', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...headers },
      body: JSON.stringify({ model: 'gpt-4o-mini', messages: [{ role: 'user', content: 'Hi' }], ...body }),
    });

  test('streams an answer to a stored key, and notes whose it was', async () => {
    const t = await tokenOf();
    await keys(t, '', jsonBody('POST', { provider: 'openai', key: OPENAI_PASS }));
    const res = await chat({ Authorization: `Bearer ${OPENAI_PASS}` }, { stream: true });
    expect(res.status).toBe(200);
    expect(sseText(res.text())).not.toBe('');
    expect(Object.keys(res.headers).some((h) => h.startsWith('x-tarvo-'))).toBe(false);
    const [entry] = await r.control.log({ server: 'provider' });
    expect(entry?.note).toMatchObject({ providerKey: 'stored', provider: 'openai', user: 'tester@tarvoline.test', proxyKeySent: false });
    expect(JSON.stringify(entry)).not.toContain(OPENAI_PASS);
  });

  test.each([
    { what: 'no key', headers: {} },
    { what: 'a key nobody stored', headers: { Authorization: `Bearer sk-${'z'.repeat(30)}` } },
  ] as { what: string; headers: Record<string, string> }[])('refuses $what with 401', async ({ headers }) => {
    const res = await chat(headers, {});
    expect(res.status).toBe(401);
    expect(res.json<{ error: { code: string } }>().error.code).toBe('invalid_api_key');
  });

  test('a proxy key is no provider key', async () => {
    const t = await tokenOf();
    const tarvoKey = (
      await r.portal('/api/account/tarvo-key?app=tvq', { headers: bearer(t) })
    ).json<{ tarvoKey: string }>().tarvoKey;
    expect((await chat({ Authorization: `Bearer ${tarvoKey}` }, {})).status).toBe(401);
  });

  test('answers the Anthropic messages form to a stored Anthropic key', async () => {
    const t = await tokenOf();
    await keys(t, '', jsonBody('POST', { provider: 'anthropic', key: ANTHROPIC_PASS }));
    const send = (key: string) =>
      provider('/v1/messages', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'x-api-key': key, 'anthropic-version': '2023-06-01' },
        body: JSON.stringify({
          model: 'claude-3-5-haiku',
          max_tokens: 8192,
          system: 'Be brief.',
          messages: [{ role: 'user', content: 'Hi' }],
        }),
      });
    const res = await send(ANTHROPIC_PASS);
    expect(res.status).toBe(200);
    const body = res.json<{ content: { type: string; text: string }[]; stop_reason: string }>();
    expect(body.content[0]?.type).toBe('text');
    expect(body.stop_reason).toBe('end_turn');
    expect((await send(OPENAI_PASS)).status).toBe(401);
  });

  test("the catalogue names the stand-in provider as every provider's base address", async () => {
    const body = (await r.portal('/api/catalog/v1/bootstrap?app=tvq')).json<{
      providers: { id: string; api_base_url: string }[];
    }>();
    for (const p of body.providers.filter((p) => p.id !== 'tarvo')) {
      expect(p.api_base_url).toBe(r.dev.providerOrigin);
    }
  });
});
