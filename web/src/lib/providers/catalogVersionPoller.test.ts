import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { HttpResult } from '../../shell/http';
import { fakeHost, jsonAnswer } from '../../test/fakeHost';
import { resetAllowedModels } from './allowedModels';
import {
  CATALOG_POLL_INTERVAL_MS,
  setCatalogReloads,
  startCatalogVersionPolling,
  stopCatalogVersionPolling,
} from './catalogVersionPoller';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

// Sign-in is another service; these tests only need a token to exist.
vi.mock('../auth/auth', () => ({
  getAccessToken: async () => 'access-1',
  isAuthenticated: async () => true,
}));

let version: () => HttpResult;
let allowed: () => HttpResult;
const reloads: string[] = [];

// Lets the checks' promise chains run to their end (timeouts are real, intervals fake).
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
const tick = async () => {
  vi.advanceTimersByTime(CATALOG_POLL_INTERVAL_MS);
  await settle();
};
const versionChecks = () => fakeHost.sentTo('/api/catalog/v1/version').length;
const permissionChecks = () => fakeHost.sentTo('/api/me/allowed-models').length;

function setHidden(hidden: boolean): void {
  Object.defineProperty(document, 'visibilityState', {
    configurable: true,
    get: () => (hidden ? 'hidden' : 'visible'),
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(new Date('2025-06-01T12:00:00.000Z'));
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  fakeHost.reset();
  version = () => jsonAnswer(200, { version: '1' });
  allowed = () => jsonAnswer(200, { allowedModelIds: ['a'] });
  fakeHost.route = (req) => (req.url.includes('/version') ? version() : allowed());
  resetAllowedModels();
  reloads.length = 0;
  setCatalogReloads({
    loadAllowedModels: async () => void reloads.push('allowed'),
    loadModels: async () => void reloads.push('models'),
  });
  setHidden(false);
});

afterEach(() => {
  stopCatalogVersionPolling();
  setCatalogReloads(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('starting and stopping', () => {
  test('a second start while running does nothing; stop ends the ticks; stopping twice is harmless', async () => {
    startCatalogVersionPolling();
    startCatalogVersionPolling();
    await settle();
    expect([versionChecks(), permissionChecks()]).toEqual([1, 1]);
    await tick();
    expect([versionChecks(), permissionChecks()]).toEqual([2, 2]);
    stopCatalogVersionPolling();
    stopCatalogVersionPolling();
    await tick();
    expect([versionChecks(), permissionChecks()]).toEqual([2, 2]);
    expect(reloads).toEqual([]);
  });

  test('a restart forgets what was seen: its first answers only are remembered', async () => {
    startCatalogVersionPolling();
    await settle();
    stopCatalogVersionPolling();
    version = () => jsonAnswer(200, { version: '2' });
    allowed = () => jsonAnswer(200, { allowedModelIds: ['b'] });
    startCatalogVersionPolling();
    await settle();
    expect([versionChecks(), permissionChecks()]).toEqual([2, 2]);
    expect(reloads).toEqual([]);
  });

  test('focus runs the checks while polling runs, and not after it stopped', async () => {
    startCatalogVersionPolling();
    await settle();
    vi.advanceTimersByTime(25_000);
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect([versionChecks(), permissionChecks()]).toEqual([2, 2]);
    stopCatalogVersionPolling();
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect([versionChecks(), permissionChecks()]).toEqual([2, 2]);
  });

  test('a slow check is not overlapped by the next tick', async () => {
    let answer: (result: HttpResult) => void = () => {};
    fakeHost.route = (req) =>
      req.url.includes('/version')
        ? new Promise<HttpResult>((resolve) => (answer = resolve))
        : allowed();
    startCatalogVersionPolling();
    await settle();
    await tick();
    expect([versionChecks(), permissionChecks()]).toEqual([1, 2]);
    answer(jsonAnswer(200, { version: '1' }));
    await settle();
    await tick();
    expect(versionChecks()).toBe(2);
    answer(jsonAnswer(200, { version: '1' }));
    await settle();
  });

  test('a tick while the page is hidden does nothing', async () => {
    startCatalogVersionPolling();
    await settle();
    setHidden(true);
    await tick();
    expect([versionChecks(), permissionChecks()]).toEqual([1, 1]);
    setHidden(false);
    await tick();
    expect([versionChecks(), permissionChecks()]).toEqual([2, 2]);
  });
});

describe('what a change reloads', () => {
  test('a new catalogue version reloads allowed models, then models; the same version nothing', async () => {
    startCatalogVersionPolling();
    await settle();
    await tick();
    expect(reloads).toEqual([]);
    version = () => jsonAnswer(200, { version: '2' });
    await tick();
    expect(reloads).toEqual(['allowed', 'models']);
    await tick();
    expect(reloads).toEqual(['allowed', 'models']);
  });

  test('a changed permission list reloads the allowed models only', async () => {
    startCatalogVersionPolling();
    await settle();
    allowed = () =>
      jsonAnswer(200, {
        models: [{ id: 'a', available_for_user: false, unavailable_reason: 'no_provider_key' }],
      });
    await tick();
    expect(reloads).toEqual(['allowed']);
  });

  test('a permission check 10 s after the previous one does nothing', async () => {
    startCatalogVersionPolling();
    await settle();
    vi.advanceTimersByTime(10_000);
    allowed = () => jsonAnswer(200, { allowedModelIds: ['changed'] });
    window.dispatchEvent(new Event('focus'));
    await settle();
    expect([versionChecks(), permissionChecks()]).toEqual([2, 1]);
    expect(reloads).toEqual([]);
  });

  test.each([
    { what: 'a server error', next: () => jsonAnswer(500, { version: '9' }) },
    { what: 'a body that is not JSON', next: () => ({ status: 200, body: 'v9', headers: {} }) },
    { what: 'a reply without a version', next: () => jsonAnswer(200, { v: '9' }) },
    {
      what: 'a rejected command',
      next: (): HttpResult => {
        throw 'Request failed: Could not connect (url: x, method: GET)';
      },
    },
  ])('$what ends the version check silently', async ({ next }) => {
    startCatalogVersionPolling();
    await settle();
    version = next;
    await tick();
    version = () => jsonAnswer(200, { version: '1' });
    await tick();
    expect(reloads).toEqual([]);
  });
});
