// The read-only account paths that the profile page's sync diagnostics probe, and the ID token's
// `roles` as a test sets them for one account.
import { describe, expect, test } from 'vitest';
import { DIAGNOSTIC_ENDPOINTS as DIAGNOSTIC_PATHS } from '../../web/src/lib/account/diagnosticEndpoints';
import { bearer, decodeJwtPayload, jsonBody, signIn, useDevServices } from './support';

const r = useDevServices();
const EMAIL = 'diagnostics@tarvoline.test';


describe('the diagnostics paths', () => {
  test('each answers the signed-in user with JSON, and asks for a token', async () => {
    const t = (await r.control.tokens(EMAIL)).access_token;
    for (const path of DIAGNOSTIC_PATHS) {
      const res = await r.portal(path, { headers: { ...bearer(t), Accept: 'application/json' } });
      expect(res.status, path).toBe(200);
      expect(() => res.json<unknown>(), path).not.toThrow();
      if (path !== '/api/exchange-rates') expect((await r.portal(path)).status, path).toBe(401);
    }
  });

  test('the new paths read back what the account holds', async () => {
    await r.control.putUser(EMAIL, { balance: 12.5 });
    const t = (await r.control.tokens(EMAIL)).access_token;
    for (const [path, body] of [
      ['/api/me/theme', { theme: 'light' }],
      ['/api/me/culture', { culture: 'nb-NO' }],
      ['/api/me/currency', { currency: 'NOK' }],
      ['/api/me/api-settings', { useProxy: false }],
    ] as const) {
      expect((await r.portal(path, jsonBody('PUT', body, bearer(t)))).status, path).toBe(200);
    }
    const read = async (path: string) => (await r.portal(path, { headers: bearer(t) })).json<Record<string, unknown>>();
    expect(await read('/api/me/credits')).toMatchObject({ balance: 12.5, lowBalanceLevel: 'ok' });
    expect(await read('/api/me/api-settings')).toEqual({ apiMode: 'tarvo-credits', useProxy: false });
    expect(await read('/api/me/theme')).toEqual({ theme: 'light' });
    expect(await read('/api/account/balance')).toMatchObject({ balance: 12.5, currency: 'USD' });
    expect(await read('/api/account/preferences')).toEqual({ theme: 'light', culture: 'nb-NO', currency: 'NOK' });
    const key = await read('/api/account/tarvo-key?app=tvq');
    expect(await read('/api/me/tarvo-key')).toEqual({ tarvoKey: key['tarvoKey'] });
  });
});

describe('roles in the ID token', () => {
  test.each([[['user']], ['Admin'], [['user', 'systemadmin']]])('%j as a test sets them', async (roles) => {
    await r.control.putUser(EMAIL, { roles });
    const { tokens } = await signIn(r, EMAIL);
    expect(decodeJwtPayload(tokens.id_token ?? '')?.['roles']).toEqual(roles);
  });
});
