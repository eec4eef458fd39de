import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { OfflineBanner, healthProbeUrl, probeReachable } from './OfflineBanner';

// The host's http_request as the probe sees it: each test decides how it answers.
const host = vi.hoisted(() => {
  const requests: unknown[] = [];
  let httpRequest: () => Promise<unknown> = () => new Promise(() => {});
  return {
    requests,
    answer(next: () => Promise<unknown>) {
      httpRequest = next;
    },
    async invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
      if (command !== 'http_request') throw `Command ${command} not found`;
      requests.push(args.req);
      return httpRequest();
    },
  };
});

vi.mock('../shell/core', async (original) => ({
  ...(await original<typeof import('../shell/core')>()),
  invoke: host.invoke,
}));

const status = (code: number) => async () => ({ status: code, body: '', headers: {} });
const hostFails = async () => {
  throw 'failed to connect';
};
const never = () => new Promise<never>(() => {});

let online: boolean;
let pageFetches: string[];
let pageAnswer: () => Promise<Response>;

beforeEach(() => {
  vi.useFakeTimers();
  online = true;
  pageFetches = [];
  pageAnswer = () => Promise.reject(new TypeError('no page fetch scripted'));
  host.requests.length = 0;
  host.answer(never);
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });
  vi.stubGlobal('fetch', (url: string) => {
    pageFetches.push(url);
    return pageAnswer();
  });
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isUlvirReachable: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete (navigator as { onLine?: boolean }).onLine;
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const banner = () => screen.queryByRole('status')?.textContent ?? null;
const OFFLINE = 'You are offlineYour changes are saved locally and will sync when the connection returns.';
const BACK = 'Back onlinePending changes are syncing now.';

describe('probe', () => {
  test.each([
    { case: '404 through the command', host: status(404), page: null, after: 0, reachable: true, fetched: false },
    { case: '200 through the command', host: status(200), page: null, after: 0, reachable: true, fetched: false },
    { case: '500 through the command', host: status(500), page: null, after: 0, reachable: false, fetched: false },
    { case: 'command failed, page 404', host: hostFails, page: 404, after: 0, reachable: false, fetched: true },
    { case: 'command failed, page 401', host: hostFails, page: 401, after: 0, reachable: true, fetched: true },
    { case: 'command failed, page 204', host: hostFails, page: 204, after: 0, reachable: true, fetched: true },
    { case: 'command failed, page fetch failed', host: hostFails, page: 'fails', after: 0, reachable: false, fetched: true },
    { case: 'no answer within 5 s', host: never, page: null, after: 5000, reachable: false, fetched: false },
  ] as const)('$case', async (row) => {
    host.answer(row.host);
    if (row.page === 'fails') pageAnswer = () => Promise.reject(new TypeError('refused'));
    else if (row.page !== null) {
      const code = row.page;
      pageAnswer = async () => new Response(code === 204 ? null : '', { status: code });
    }
    let result: boolean | null = null;
    void probeReachable('https://portal.example/api/health').then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(row.after === 0 ? 0 : row.after - 1);
    if (row.after > 0) {
      expect(result).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(result).toBe(row.reachable);
    expect(host.requests).toEqual([{ url: 'https://portal.example/api/health', method: 'GET', headers: {}, body: null }]);
    expect(pageFetches.length > 0).toBe(row.fetched);
  });

  test.each([
    { authUrl: 'https://portal.example:8443/api/auth', url: 'https://portal.example:8443/api/health' },
    { authUrl: '', url: `${__TVQ_BUILD__.siteOrigin}/api/health` },
    { authUrl: 'not a url', url: `${__TVQ_BUILD__.siteOrigin}/api/health` },
  ])('probe address for "$authUrl"', ({ authUrl, url }) => {
    expect(healthProbeUrl(authUrl)).toBe(url);
  });
});

describe('banner', () => {
  test('online from the first probe: no banner, no notice', async () => {
    host.answer(status(200));
    render(<OfflineBanner />);
    await advance(0);
    expect([banner(), useSettingsStore.getState().isUlvirReachable]).toEqual([null, true]);
  });

  test('an unreachable portal shows the offline banner', async () => {
    host.answer(hostFails);
    pageAnswer = async () => new Response('', { status: 404 });
    render(<OfflineBanner />);
    await advance(0);
    expect([banner(), useSettingsStore.getState().isUlvirReachable]).toEqual([OFFLINE, false]);
  });

  test('offline, then online through a checking display: the notice shows for 4 s', async () => {
    online = false;
    render(<OfflineBanner />);
    await advance(0);
    expect([banner(), host.requests.length, useSettingsStore.getState().isUlvirReachable]).toEqual([OFFLINE, 0, false]);

    let answerProbe: (value: unknown) => void = () => {};
    host.answer(() => new Promise((resolve) => (answerProbe = resolve)));
    online = true;
    await act(async () => void window.dispatchEvent(new Event('online')));
    // Checking: neither banner while the probe runs.
    expect([banner(), host.requests.length]).toEqual([null, 1]);

    await act(async () => answerProbe({ status: 200, body: '', headers: {} }));
    expect([banner(), useSettingsStore.getState().isUlvirReachable]).toEqual([BACK, true]);
    await advance(3999);
    expect(banner()).toBe(BACK);
    await advance(1);
    expect(banner()).toBeNull();
  });

  test('the 30 s check and the focus check find the portal again', async () => {
    host.answer(status(503));
    render(<OfflineBanner />);
    await advance(0);
    expect(banner()).toBe(OFFLINE);
    await advance(29_999);
    expect(host.requests).toHaveLength(1);
    host.answer(status(204));
    await advance(1);
    expect([host.requests.length, banner()]).toEqual([2, BACK]);

    host.answer(status(502));
    await act(async () => void window.dispatchEvent(new Event('focus')));
    expect([host.requests.length, banner()]).toEqual([3, OFFLINE]);
  });

  test('the offline event applies at once and outdates a running probe', async () => {
    let answerProbe: (value: unknown) => void = () => {};
    host.answer(() => new Promise((resolve) => (answerProbe = resolve)));
    render(<OfflineBanner />);
    await advance(0);
    online = false;
    await act(async () => void window.dispatchEvent(new Event('offline')));
    expect(banner()).toBe(OFFLINE);
    await act(async () => answerProbe({ status: 200, body: '', headers: {} }));
    expect([banner(), useSettingsStore.getState().isUlvirReachable]).toEqual([OFFLINE, false]);
  });
});
