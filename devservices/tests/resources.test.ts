import { describe, expect, test } from 'vitest';
import { HOSTILE_TOKENS, PALETTE_TOKENS } from '../src/portal/resources';
import { bearer, useDevServices } from './support';

const r = useDevServices();

const TOKENS = '/api/design-tokens?app=tvq';

describe('the health address', () => {
  test('"/api/health" answers without a token, as the interface probes it', async () => {
    const res = await r.portal('/api/health');
    expect(res.status).toBe(200);
    expect(res.json()).toEqual({ status: 'ok', service: 'portal' });
  });

  test('a fault rule can make it fail like a portal that is down', async () => {
    await r.control.addFault({ path: '/api/*', status: 503, body: { error: 'unavailable' } });
    expect((await r.portal('/api/health')).status).toBe(503);
    expect((await r.portal('/api/health')).status).toBe(200);
  });
});

describe('the design tokens', () => {
  test.each([
    ['none', {}],
    ['palette', PALETTE_TOKENS],
    ['hostile', HOSTILE_TOKENS],
  ] as const)('switch %s serves its tokens under "tokens"', async (mode, tokens) => {
    await r.control.settings({ designTokens: mode });
    const res = await r.portal(TOKENS, { headers: { Accept: 'application/json' } });
    expect(res.status).toBe(200);
    expect(res.headers['content-type']).toMatch(/^application\/json/);
    expect(res.json()).toEqual({ app: 'tvq', tokens });
  });

  test('the hostile set smuggles a declaration into the colour the palette changes', () => {
    expect(Object.keys(HOSTILE_TOKENS)).toEqual(Object.keys(PALETTE_TOKENS));
    expect(HOSTILE_TOKENS['tarvo-dark-surface']).toMatch(/^red; background:url\(/);
  });

  test('the entity tag comes back as 304 until the tokens change', async () => {
    await r.control.settings({ designTokens: 'palette' });
    const first = await r.portal(TOKENS);
    const etag = first.headers['etag'] as string;
    expect(etag).toMatch(/^"[^"]+"$/);

    const again = await r.portal(TOKENS, { headers: { 'If-None-Match': etag } });
    expect(again.status).toBe(304);
    expect(again.body.length).toBe(0);
    expect(again.headers['etag']).toBe(etag);
    // A weak form of the same tag matches too.
    expect((await r.portal(TOKENS, { headers: { 'If-None-Match': `W/${etag}` } })).status).toBe(
      304,
    );

    await r.control.settings({ designTokens: 'hostile' });
    const changed = await r.portal(TOKENS, { headers: { 'If-None-Match': etag } });
    expect(changed.status).toBe(200);
    expect(changed.headers['etag']).not.toBe(etag);
  });

  test('it is public and needs app=tvq', async () => {
    expect((await r.portal(TOKENS, { headers: bearer('tvqat_unknown') })).status).toBe(200);
    expect((await r.portal('/api/design-tokens?app=other')).status).toBe(400);
    expect((await r.portal('/api/design-tokens')).status).toBe(400);
  });
});

describe('requests without an answer', () => {
  test('each 404 or 405 of a route is recorded with method and path, across resets', async () => {
    await r.control.call('DELETE', '/misses');
    expect((await r.portal('/api/no/such/path?x=1')).status).toBe(404);
    expect((await r.portal('/api/health', { method: 'POST' })).status).toBe(405);
    expect((await r.proxy('/v2/nothing')).status).toBe(404);
    await r.control.reset();
    expect(await r.control.misses()).toMatchObject([
      {
        server: 'portal',
        method: 'GET',
        path: '/api/no/such/path',
        status: 404,
        reason: 'No route for GET /api/no/such/path',
      },
      { server: 'portal', method: 'POST', path: '/api/health', status: 405 },
      { server: 'proxy', method: 'GET', path: '/v2/nothing', status: 404 },
    ]);
    expect(r.dev.misses()).toHaveLength(3);
  });

  test('a 404 that a fault rule asked for, a control call and an answered path are not', async () => {
    await r.control.call('DELETE', '/misses');
    await r.control.addFault({ path: '/api/me', status: 404 });
    expect((await r.portal('/api/me')).status).toBe(404);
    expect((await r.portal('/api/health')).status).toBe(200);
    await expect(r.control.call('GET', '/no-such-control')).rejects.toThrow(/404/);
    expect(await r.control.misses()).toEqual([]);
  });
});
