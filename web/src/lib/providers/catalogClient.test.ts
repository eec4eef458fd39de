import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeHost, jsonAnswer } from '../../test/fakeHost';
import type { HttpResult } from '../../shell/http';
import {
  CATALOG_TTL_MS,
  catalogBaseUrl,
  getCatalog,
  getCategories,
  getDefaultModelForProvider,
  getDefaults,
  getModel,
  getProviders,
  refresh,
  resetCatalogCache,
  type CatalogBootstrap,
} from './catalogClient';
import { DEFAULT_AUTH_URL, setAuthUrlSource } from '../portalAddress';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

const SITE = __TVQ_BUILD__.siteOrigin;

function catalogue(version: string, models = [version]): CatalogBootstrap {
  return {
    providers: [{ id: 'openai', display_name: 'OpenAI', api_base_url: 'https://api.openai.com' }],
    models: models.map((id) => ({
      id,
      display_name: id,
      provider_id: 'openai',
      input_price_per_1k_usd: 0,
      output_price_per_1k_usd: 0,
      is_deprecated: false,
      categories: [],
      tier: 'standard',
      max_context_tokens: 1,
      max_output_tokens: 1,
    })),
    defaults: { openai: models[0] ?? '' },
  };
}

const OLD = catalogue('old');
const NEW = catalogue('new');

let answer: () => HttpResult;
const warnings = () => vi.mocked(console.warn).mock.calls.map((c) => c.map(String).join(' '));
const modelIds = (c: CatalogBootstrap | null) => c?.models.map((m) => m.id) ?? null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-06-01T12:00:00.000Z'));
  fakeHost.reset();
  fakeHost.route = () => answer();
  answer = () => jsonAnswer(200, OLD, { etag: '"v1"' });
  resetCatalogCache();
  setAuthUrlSource(() => DEFAULT_AUTH_URL);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the catalogue address', () => {
  test.each([
    { authUrl: `${SITE}/api/auth`, base: `${SITE}/api/catalog/v1` },
    { authUrl: `${SITE}/api/auth/`, base: `${SITE}/api/catalog/v1` },
    { authUrl: '', base: `${SITE}/api/catalog/v1` },
    { authUrl: `${SITE}/api/authority`, base: `${SITE}/api/authority` },
    { authUrl: `${SITE}/auth/other`, base: `${SITE}/auth/other` },
  ])('authUrl "$authUrl" → $base', ({ authUrl, base }) => {
    setAuthUrlSource(() => authUrl);
    expect(catalogBaseUrl()).toBe(base);
  });

  test('one public GET of the bootstrap', async () => {
    await getCatalog();
    expect(fakeHost.requests).toEqual([
      {
        url: `${SITE}/api/catalog/v1/bootstrap?app=tvq`,
        method: 'GET',
        headers: { Accept: 'application/json' },
        body: null,
      },
    ]);
  });
});

describe('the cache', () => {
  test('fresh for 15 minutes, then revalidated by entity tag; a 304 counts as fresh again', async () => {
    expect(modelIds(await getCatalog())).toEqual(['old']);
    vi.advanceTimersByTime(CATALOG_TTL_MS - 1);
    await getCatalog();
    expect(fakeHost.requests).toHaveLength(1);

    vi.advanceTimersByTime(1);
    answer = () => ({ status: 304, body: '', headers: {} });
    expect(modelIds(await getCatalog())).toEqual(['old']);
    expect(fakeHost.requests).toHaveLength(2);
    expect(fakeHost.requests[1]?.headers['If-None-Match']).toBe('"v1"');

    vi.advanceTimersByTime(CATALOG_TTL_MS - 1);
    await getCatalog();
    expect(fakeHost.requests).toHaveLength(2);
  });

  test.each([
    {
      what: 'a failed request',
      next: (): HttpResult => {
        throw 'Request failed: Could not connect (url: x, method: GET)';
      },
      models: ['old'],
      fresh: false,
      warning: '[catalog] bootstrap network error: Request failed',
    },
    {
      what: 'a server error',
      next: () => jsonAnswer(500, {}),
      models: ['old'],
      fresh: false,
      warning: '[catalog] bootstrap returned 500, keeping cache',
    },
    {
      what: 'a body that is not JSON',
      next: () => ({ status: 200, body: '<html>', headers: {} }),
      models: ['old'],
      fresh: false,
      warning: '[catalog] bootstrap parse error, keeping cache:',
    },
    {
      what: 'no defaults',
      next: () => jsonAnswer(200, { providers: [], models: [] }),
      models: ['old'],
      fresh: false,
      warning:
        '[catalog] bootstrap parse error, keeping cache: Error: bootstrap response missing required fields',
    },
    {
      what: 'models that are not a list',
      next: () => jsonAnswer(200, { providers: [], models: {}, defaults: {} }),
      models: ['old'],
      fresh: false,
      warning:
        '[catalog] bootstrap parse error, keeping cache: Error: bootstrap response missing required fields',
    },
    {
      what: 'an empty models list',
      next: () => jsonAnswer(200, catalogue('empty', [])),
      models: ['old'],
      fresh: true,
      warning: '[catalog] bootstrap returned empty models array, keeping cache',
    },
    {
      what: 'a new catalogue',
      next: () => jsonAnswer(200, NEW),
      models: ['new'],
      fresh: true,
      warning: null,
    },
  ])('an expired cache meets $what', async ({ next, models, fresh, warning }) => {
    await getCatalog();
    vi.advanceTimersByTime(CATALOG_TTL_MS);
    answer = next;
    expect(modelIds(await getCatalog())).toEqual(models);
    if (warning) expect(warnings().some((w) => w.startsWith(warning))).toBe(true);
    else expect(warnings()).toEqual([]);
    answer = () => jsonAnswer(200, NEW);
    await getCatalog();
    expect(fakeHost.requests).toHaveLength(fresh ? 2 : 3);
  });

  test('with nothing cached: a 304 or a failure gives null and empty readers; an empty list is taken', async () => {
    answer = () => ({ status: 304, body: '', headers: {} });
    expect(await getCatalog()).toBeNull();
    expect(warnings()).toContain('[catalog] bootstrap returned 304, keeping cache');
    answer = () => jsonAnswer(503, {});
    expect(await getProviders()).toEqual([]);
    expect(await getCategories()).toEqual([]);
    expect(await getDefaults()).toEqual({});
    expect(await getModel('old')).toBeNull();
    expect(await getDefaultModelForProvider('openai')).toBeNull();
    answer = () => jsonAnswer(200, catalogue('empty', []));
    expect(modelIds(await getCatalog())).toEqual([]);
  });

  test('readers of a loaded catalogue; absent categories read as an empty list', async () => {
    expect(await getCategories()).toEqual([]);
    expect((await getModel('old'))?.display_name).toBe('old');
    expect(await getModel('nope')).toBeNull();
    expect(await getDefaultModelForProvider('openai')).toBe('old');
    expect(await getDefaultModelForProvider('anthropic')).toBeNull();
  });

  test('refresh asks again at once, with the tag, and keeps the catalogue when that fails', async () => {
    await getCatalog();
    answer = () => {
      throw 'Request failed: Could not connect (url: x, method: GET)';
    };
    expect(modelIds(await refresh())).toEqual(['old']);
    expect(fakeHost.requests[1]?.headers['If-None-Match']).toBe('"v1"');
    answer = () => jsonAnswer(200, NEW, { etag: '"v2"' });
    expect(modelIds(await refresh())).toEqual(['new']);
    expect(fakeHost.requests).toHaveLength(3);
  });
});
