import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, test } from 'vitest';
import { devRequest, type LogEntry } from '../src/harness';
import { REDACTED } from '../src/requestLog';
import { bearer, jsonBody, proxyCaller, signIn, useDevServices } from './support';

const dir = mkdtempSync(join(tmpdir(), 'tvq-devservices-'));
const logFile = join(dir, 'requests.jsonl');
const r = useDevServices({ logFile });
afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe('control route', () => {
  test.each([
    ['no token', {}],
    ['a wrong token', { 'X-Control-Token': 'f'.repeat(64) }],
    ['a token of another length', { 'X-Control-Token': 'short' }],
    ['the token as bearer', null],
  ])('with %s it is refused', async (_name, headers) => {
    const h = headers ?? bearer(r.dev.controlToken);
    const res = await r.portal('/__control/settings', { headers: h });
    expect(res.status).toBe(401);
    expect(res.text()).not.toContain(r.dev.controlToken);
  });

  test('answers on both listeners, and is not written to the request log', async () => {
    const before = (await r.control.log()).length;
    const res = await r.proxy('/__control/settings', {
      headers: { 'X-Control-Token': r.dev.controlToken },
    });
    expect(res.status).toBe(200);
    expect((await r.control.log()).length).toBe(before);
  });

  test('unknown settings are refused rather than ignored', async () => {
    await expect(r.control.settings({ autoApprov: true } as never)).rejects.toThrow(/ 400 /);
    await expect(r.control.settings({ lifetimes: { accessTokenSeconds: -5 } })).rejects.toThrow(
      / 400 /,
    );
  });

  test('reset forgets users, tokens, switches and faults', async () => {
    const t = (await r.control.tokens('someone@example.test')).access_token;
    await r.control.settings({ autoApprove: true });
    await r.control.addFault({ path: '/api/me', status: 500, times: null });
    await r.control.reset();
    expect((await r.portal('/api/me', { headers: bearer(t) })).status).toBe(401);
    expect((await r.control.call<{ autoApprove: boolean }>('GET', '/settings')).autoApprove).toBe(
      false,
    );
    expect((await r.control.call<{ rules: unknown[] }>('GET', '/faults')).rules).toEqual([]);
    await expect(r.control.user('someone@example.test')).rejects.toThrow(/ 404 /);
  });
});

describe('host names', () => {
  test.each([
    ['the proxy name on the portal listener', 'portal', 'proxy.localhost'],
    ['the portal name on the proxy listener', 'proxy', 'portal.localhost'],
    ['localhost for an API path', 'portal', 'localhost'],
  ])('%s: 421', async (_name, server, host) => {
    const port = server === 'portal' ? r.dev.portalPort : r.dev.proxyPort;
    const res = await devRequest(`https://${host}:${port}/api/catalog/v1/version`, {
      caFile: r.dev.caFile,
    });
    expect(res.status).toBe(421);
  });

  test('the certificate does not cover www. before the proxy name', async () => {
    await expect(
      devRequest(`https://www.proxy.localhost:${r.dev.proxyPort}/health`, { caFile: r.dev.caFile }),
    ).rejects.toThrow(/altnames/);
  });

  test('www. before the site name is the portal', async () => {
    const res = await devRequest(
      `https://www.portal.localhost:${r.dev.portalPort}/api/catalog/v1/version`,
      { caFile: r.dev.caFile },
    );
    expect(res.status).toBe(200);
  });
});

describe('request log', () => {
  test("records every request with method, host, path and the routes' notes", async () => {
    const since = (await r.control.log()).at(-1)?.seq ?? 0;
    await r.portal('/api/catalog/v1/version?probe=1');
    const [entry] = await r.control.log({ since, path: '/api/catalog/v1/version' });
    expect(entry).toMatchObject({
      server: 'portal',
      method: 'GET',
      host: `portal.localhost:${r.dev.portalPort}`,
      path: '/api/catalog/v1/version',
      query: { probe: '1' },
      status: 200,
    });
  });

  test('holds no secret, in the ring or the file', async () => {
    const { tokens, attempt } = await signIn(r);
    const renewed = await r.portal('/connect/token', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: `grant_type=refresh_token&client_id=tvq-desktop&refresh_token=${tokens.refresh_token ?? ''}`,
    });
    const caller = await proxyCaller(r);
    await r.proxy(
      '/v1/chat/completions',
      jsonBody(
        'POST',
        { model: 'gpt-4o-mini', messages: [{ role: 'user', content: 'hi' }] },
        caller.headers,
      ),
    );
    const { code } = await r.control.handoff();
    await r.portal('/api/desktop/token-exchange', jsonBody('POST', { code }));
    await r.portal('/api/me', {
      headers: { ...bearer(tokens.access_token), Cookie: 'session=abc123secret' },
    });

    const secrets = [
      tokens.access_token,
      tokens.refresh_token ?? '',
      tokens.id_token ?? '',
      renewed.json<{ access_token: string }>().access_token,
      attempt.verifier,
      caller.tarvoKey,
      caller.accessToken,
      code,
      'abc123secret',
      r.dev.controlToken,
    ];
    const ring = JSON.stringify(await r.control.log());
    const file = readFileSync(logFile, 'utf8');
    for (const s of secrets) {
      expect(s.length).toBeGreaterThan(8);
      expect(ring).not.toContain(s);
      expect(file).not.toContain(s);
    }
    const entries = file
      .trim()
      .split('\n')
      .map((l) => JSON.parse(l) as LogEntry);
    const token = entries.find(
      (e) => e.path === '/connect/token' && e.note['grant_type'] === 'authorization_code',
    );
    expect(token?.body).toMatchObject({
      code: REDACTED,
      code_verifier: REDACTED,
      grant_type: 'authorization_code',
    });
    const chat = entries.find((e) => e.path === '/v1/chat/completions');
    expect(chat?.headers).toMatchObject({
      'x-tarvo-key': REDACTED,
      authorization: `Bearer ${REDACTED}`,
      'x-client-id': 'tvq',
    });
    expect(chat?.note).toMatchObject({
      tarvoKey: 'valid',
      bearer: 'access_token',
      user: 'tester@tarvoline.test',
    });
    expect(chat?.body).toMatchObject({ messages: [{ role: 'user', content: 'hi' }] });
  });
});
