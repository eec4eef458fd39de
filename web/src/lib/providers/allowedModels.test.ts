import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { HttpResult } from '../../shell/http';
import { fakeHost, jsonAnswer } from '../../test/fakeHost';
import {
  ALLOWED_MODELS_TTL_MS,
  fetchAllowedModels,
  getCachedAllowedModels,
  parseAllowedModels,
  resetAllowedModels,
} from './allowedModels';
import { groupByProvider, parseRichAllowedModels, type RichModel } from './providersApi';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

// Sign-in is another service; these tests only choose whether a token exists.
const auth = vi.hoisted(() => ({ token: 'access-1' as string | null }));
vi.mock('../auth/auth', () => ({
  getAccessToken: async () => auth.token,
  isAuthenticated: async () => auth.token !== null,
}));

const warnings = () => vi.mocked(console.warn).mock.calls.map((c) => c.map(String).join(' '));
const available = (id: string) => ({
  id,
  availableForUser: true,
  unavailableReason: null,
  isDeprecated: false,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-06-01T12:00:00.000Z'));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  fakeHost.reset();
  resetAllowedModels();
  auth.token = 'access-1';
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('reading the reply', () => {
  test.each([
    {
      what: 'a list of allowed ids',
      reply: { allowedModelIds: ['a', 7, 'b'], filteredBy: 'plan' },
      out: { allowedModelIds: ['a', 'b'], filteredBy: 'plan', meta: {} },
    },
    {
      what: 'models as ids, with filtered_by',
      reply: { models: ['a', 'b'], filteredBy: '', filtered_by: 'ct' },
      out: {
        allowedModelIds: ['a', 'b'],
        filteredBy: 'ct',
        meta: { a: available('a'), b: available('b') },
      },
    },
    {
      what: 'models as objects in both spellings',
      reply: {
        models: [
          {
            id: 'a',
            available_for_user: false,
            unavailable_reason: 'no_provider_key',
            is_deprecated: 'yes',
          },
          { id: 'b', availableForUser: 'no', unavailableReason: '', isDeprecated: true },
        ],
      },
      out: {
        allowedModelIds: ['b'],
        filteredBy: '',
        meta: {
          a: {
            id: 'a',
            availableForUser: false,
            unavailableReason: 'no_provider_key',
            isDeprecated: false,
          },
          b: { id: 'b', availableForUser: true, unavailableReason: null, isDeprecated: true },
        },
      },
    },
    {
      what: 'an empty models list: a filter that allows nothing',
      reply: { models: [] },
      out: { allowedModelIds: [], filteredBy: '', meta: {} },
    },
    { what: 'neither list', reply: { ids: ['a'] }, out: null },
  ])('$what', ({ reply, out }) => {
    expect(parseAllowedModels(reply)).toEqual(out);
  });

  test('mixed element shapes keep the texts and the objects with a text id, with a warning', () => {
    expect(
      parseAllowedModels({ models: ['a', { id: 'b' }, { id: 3 }, null] })?.allowedModelIds,
    ).toEqual(['a', 'b']);
    expect(warnings()).toContain('[allowedModels] mixed element shapes; parsed 2/4');
  });
});

describe('fetchAllowedModels', () => {
  test('sends the token, caches a result for 5 minutes and keeps it readable afterwards', async () => {
    fakeHost.route = () => jsonAnswer(200, { allowedModelIds: ['a'] });
    await fetchAllowedModels('tv q');
    expect(fakeHost.requests[0]).toMatchObject({
      url: `${__TVQ_BUILD__.siteOrigin}/api/me/allowed-models?app=tv%20q`,
      method: 'GET',
      headers: { Authorization: 'Bearer access-1', Accept: 'application/json' },
    });
    vi.advanceTimersByTime(ALLOWED_MODELS_TTL_MS - 1);
    await fetchAllowedModels();
    expect(fakeHost.requests).toHaveLength(1);
    vi.advanceTimersByTime(1);
    fakeHost.route = () => jsonAnswer(500, {});
    expect(await fetchAllowedModels()).toBeNull();
    expect(fakeHost.requests).toHaveLength(2);
    expect(getCachedAllowedModels()?.allowedModelIds).toEqual(['a']);
  });

  test.each<{ what: string; reply: () => HttpResult; warning: string | null }>([
    { what: '404', reply: () => jsonAnswer(404, {}), warning: null },
    {
      what: '500',
      reply: () => jsonAnswer(500, {}),
      warning: '[allowedModels] /api/me/allowed-models returned 500',
    },
    {
      what: 'not JSON',
      reply: () => ({ status: 200, body: '<html>', headers: {} }),
      warning: '[allowedModels] parse error, treating as no filter:',
    },
    {
      what: 'a rejected command',
      reply: () => {
        throw 'Request failed: Could not connect (url: x, method: GET)';
      },
      warning: '[allowedModels] fetch error: Request failed',
    },
  ])('$what answers null and caches nothing', async ({ reply, warning }) => {
    fakeHost.route = reply;
    expect(await fetchAllowedModels()).toBeNull();
    expect(await fetchAllowedModels()).toBeNull();
    expect(fakeHost.requests).toHaveLength(2);
    if (warning) expect(warnings().some((w) => w.startsWith(warning))).toBe(true);
    else expect(warnings()).toEqual([]);
  });

  test('signed out: nothing is sent', async () => {
    auth.token = null;
    expect(await fetchAllowedModels()).toBeNull();
    expect(fakeHost.requests).toEqual([]);
  });
});

describe('the rich reading for the provider pages', () => {
  test('defaults, both spellings, and entries without id or provider dropped', () => {
    const rich = parseRichAllowedModels({
      models: [
        {
          id: 'a',
          providerId: 'p',
          displayName: '',
          available_for_user: 'no',
          sortOrder: 2,
          supportsVision: true,
        },
        { id: 'b' },
        'c',
      ],
      customer_type: 'API',
      useProxy: false,
      fetched_at: '2025-05-01T00:00:00Z',
    });
    expect(rich).toEqual({
      models: [
        {
          id: 'a',
          provider_id: 'p',
          provider_name: '',
          provider_type: null,
          display_name: 'a',
          description: '',
          available_for_user: true,
          input_price_per_1k_usd: 0,
          output_price_per_1k_usd: 0,
          max_context_tokens: 0,
          max_output_tokens: 0,
          tier: '',
          supports_streaming: false,
          supports_vision: true,
          supports_tool_use: false,
          sort_order: 2,
        },
      ],
      filtered_by: '',
      customer_type: 'credit',
      use_proxy: false,
      app: 'tvq',
      count: 1,
      fetched_at: '2025-05-01T00:00:00Z',
    });
  });

  test('groups in provider-name order, models by sort order then name', () => {
    const m = (
      id: string,
      provider: string,
      name: string,
      sort: number,
      type: RichModel['provider_type'] = null,
    ) =>
      parseRichAllowedModels({
        models: [
          {
            id,
            provider_id: provider,
            provider_name: name,
            display_name: id,
            sort_order: sort,
            provider_type: type,
          },
        ],
      }).models[0] as RichModel;
    const groups = groupByProvider([
      m('z2', 'zp', 'Zed', 1),
      m('a-second', 'ap', 'Acme', 2, 'llm'),
      m('z1', 'zp', 'Zed', 1, 'aggregator'),
      m('a-first', 'ap', 'Acme', 1),
      m('x', 'np', '', 0),
    ]);
    expect(
      groups.map((g) => [g.provider_id, g.provider_name, g.type, g.models.map((x) => x.id)]),
    ).toEqual([
      ['ap', 'Acme', 'llm', ['a-first', 'a-second']],
      ['np', 'np', null, ['x']],
      ['zp', 'Zed', 'aggregator', ['z1', 'z2']],
    ]);
  });
});
