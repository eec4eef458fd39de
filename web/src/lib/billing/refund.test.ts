import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { silenceConsole } from '../../test/console';
import { fakeHost, jsonAnswer, type Route } from '../../test/fakeHost';
import { requestRefund } from './refund';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

let signedIn = true;
beforeEach(() => {
  silenceConsole('warn');
  fakeHost.reset();
  signedIn = true;
  fakeHost.commands.set('get_credential', (args) => (signedIn && args.key === 'AUTH_TOKEN' ? 'tvqat_r' : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
});
afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const status = (code: number, body = ''): Route => () => ({ status: code, body, headers: {} });

test.each([
  { name: '200 snake_case', route: () => jsonAnswer(200, { amount_usd: 11, refund_id: 'rf_1' }), result: { ok: true, amountUsd: 11, refundId: 'rf_1' } },
  { name: '201 PascalCase', route: () => jsonAnswer(201, { AmountUsd: 2.5, RefundId: 'rf_2' }), result: { ok: true, amountUsd: 2.5, refundId: 'rf_2' } },
  { name: '200 without members', route: () => jsonAnswer(200, {}), result: { ok: true, amountUsd: 0, refundId: '' } },
  { name: '404', route: status(404), result: { ok: false, code: 'endpoint_missing' } },
  { name: '410', route: status(410), result: { ok: false, code: 'expired' } },
  { name: '409', route: status(409), result: { ok: false, code: 'used' } },
  { name: '500', route: status(500, '{"amount_usd":11}'), result: { ok: false, code: 'server', message: 'HTTP 500' } },
  { name: '401', route: status(401), result: { ok: false, code: 'server', message: 'HTTP 401' } },
  { name: 'a 200 that is not JSON', route: status(200, 'ok'), result: { ok: false, code: 'network', message: 'the reply is not JSON' } },
  {
    name: 'a rejected command',
    route: (() => {
      throw new Error('connection refused');
    }) as Route,
    result: { ok: false, code: 'network', message: 'connection refused' },
  },
])('$name', async ({ route, result }) => {
  fakeHost.route = route;
  expect(await requestRefund()).toEqual(result);
  expect(fakeHost.requests).toHaveLength(1);
  expect(fakeHost.requests[0]).toMatchObject({ method: 'POST', body: '{}' });
  expect(fakeHost.requests[0]!.url).toMatch(/\/api\/refund\/request$/);
});

test('without a token nothing is sent', async () => {
  signedIn = false;
  expect(await requestRefund()).toEqual({ ok: false, code: 'unauthenticated' });
  expect(fakeHost.requests).toEqual([]);
});
