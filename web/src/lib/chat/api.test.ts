import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeHost, jsonAnswer, type SentRequest } from '../../test/fakeHost';
import { chatCompletion } from './api';
import { fromAnthropicResponse, type ChatMessage } from './completionAdapters';
import { buildTarvoProxyHeaders, detectProvider, resetProviderDetection } from '../providers/providers';
import { httpRequest, parseJsonOrError } from '../transport';
import { resetCatalogCache, type CatalogBootstrap } from '../providers/catalogClient';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

// Sign-in is another service; these tests only choose whether a token exists.
const auth = vi.hoisted(() => ({ token: null as string | null }));
vi.mock('../auth/auth', () => ({
  getAccessToken: async () => auth.token,
  isAuthenticated: async () => auth.token !== null,
}));

const PROXY = __TVQ_BUILD__.proxyOrigin;

const catalog: CatalogBootstrap = {
  providers: [
    { id: 'tarvo', display_name: 'Tarvo', api_base_url: '', api_key_prefix: 'tvq_' },
    {
      id: 'openai',
      display_name: 'OpenAI',
      api_base_url: 'https://api.openai.com',
      api_key_regex: '^sk-proj-',
      api_key_prefix: 'sk-',
    },
    {
      id: 'anthropic',
      display_name: 'Anthropic',
      api_base_url: 'https://api.anthropic.com',
      api_key_regex: 'ant',
    },
    {
      id: 'broken',
      display_name: 'Broken',
      api_base_url: '',
      api_key_regex: '(',
      api_key_prefix: 'brk-',
    },
  ],
  models: [
    model('gpt-4o-mini', 'openai', 16384),
    model('claude-big', 'anthropic', 8192),
    model('claude-zero', 'anthropic', 0),
  ],
  defaults: { openai: 'gpt-4o-mini', anthropic: 'claude-big' },
  categories: [],
};

function model(id: string, provider: string, maxOutput: number) {
  return {
    id,
    display_name: id,
    provider_id: provider,
    input_price_per_1k_usd: 0.001,
    output_price_per_1k_usd: 0.002,
    is_deprecated: false,
    categories: [],
    tier: 'standard',
    max_context_tokens: 100000,
    max_output_tokens: maxOutput,
  };
}

// The portal serves the catalogue; every other address answers `chat`.
let chat: (req: SentRequest) => ReturnType<typeof jsonAnswer> = () =>
  jsonAnswer(200, { choices: [{ message: { role: 'assistant', content: 'ok' } }] });

const chatRequests = () => fakeHost.requests.filter((r) => !r.url.includes('/bootstrap?'));
const lastChat = () => chatRequests().at(-1);
const sentBody = () => JSON.parse(lastChat()?.body ?? 'null') as Record<string, unknown>;
const warnings = () => vi.mocked(console.warn).mock.calls.map((c) => c.map(String).join(' '));

const prompt: ChatMessage[] = [{ role: 'user', content: 'Hi' }];

beforeEach(() => {
  fakeHost.reset();
  fakeHost.route = (req) =>
    req.url.includes('/bootstrap?') ? jsonAnswer(200, catalog) : chat(req);
  chat = () => jsonAnswer(200, { choices: [{ message: { role: 'assistant', content: 'ok' } }] });
  resetCatalogCache();
  resetProviderDetection();
  auth.token = null;
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('httpRequest', () => {
  test('answers the host command unchanged, whatever the status, with GET and no body by default', async () => {
    fakeHost.route = () => jsonAnswer(500, { error: 'x' }, { 'x-a': '1' });
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    const result = await httpRequest('https://portal.example/api', { body: '' });
    expect(result).toEqual({ status: 500, body: '{"error":"x"}', headers: { 'x-a': '1' } });
    expect(fakeHost.requests).toEqual([
      { url: 'https://portal.example/api', method: 'GET', headers: {}, body: null },
    ]);
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  test.each([
    { rejection: 'the desktop shell is not available', fetched: true },
    { rejection: 'Command http_request not found', fetched: true },
    { rejection: 'Command http_request not allowed by ACL', fetched: true },
    {
      rejection: 'invalid args `req` for command `http_request`: expected struct ApiRequest',
      fetched: true,
    },
    { rejection: 'Refusing request to unapproved host: https://evil.example/', fetched: false },
    {
      rejection: 'Request failed: Could not connect (url: https://p/, method: POST)',
      fetched: false,
    },
    { rejection: 'Read body failed: connection reset', fetched: false },
  ])('host rejects with "$rejection": fetched $fetched', async ({ rejection, fetched }) => {
    fakeHost.route = () => {
      throw rejection;
    };
    const fetchSpy = vi.fn(
      async () => new Response('{"ok":true}', { status: 201, headers: { 'X-Thing': 'v' } }),
    );
    vi.stubGlobal('fetch', fetchSpy);
    const call = httpRequest('https://portal.example/api', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{"a":1}',
    });
    if (fetched) {
      await expect(call).resolves.toEqual({
        status: 201,
        body: '{"ok":true}',
        headers: expect.objectContaining({ 'x-thing': 'v' }),
      });
      expect(fetchSpy).toHaveBeenCalledTimes(1);
      expect(fetchSpy).toHaveBeenCalledWith('https://portal.example/api', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: '{"a":1}',
      });
    } else {
      await expect(call).rejects.toBe(rejection);
      expect(fetchSpy).not.toHaveBeenCalled();
    }
  });

  test('when both paths fail, the fetch failure reaches the caller', async () => {
    fakeHost.route = () => {
      throw 'Command http_request not found';
    };
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Load failed'))),
    );
    await expect(httpRequest('https://portal.example/api')).rejects.toThrow('Load failed');
  });
});

describe('parseJsonOrError', () => {
  const long = 'y'.repeat(300);
  test.each([
    {
      body: '{"error":{"message":"bad key"}}',
      status: 401,
      out: { error: { message: 'bad key' } },
    },
    { body: '[1,2]', status: 200, out: [1, 2] },
    {
      body: '<html><body><h1>Bad gateway</h1></body></html>',
      status: 502,
      message: 'HTTP 502: Bad gateway',
    },
    { body: '', status: 500, message: 'HTTP 500: Server error' },
    { body: '<p>  </p>', status: 503, message: 'HTTP 503: Server error' },
    { body: 'a < b', status: 400, message: 'HTTP 400: a < b' },
    { body: long, status: 404, message: `HTTP 404: ${'y'.repeat(200)}` },
    { body: 'plain text', status: 200, message: 'Unexpected response (not JSON): plain text' },
    { body: long, status: 204, message: `Unexpected response (not JSON): ${'y'.repeat(100)}` },
    {
      body: '😀'.repeat(150),
      status: 200,
      message: `Unexpected response (not JSON): ${'😀'.repeat(100)}`,
    },
  ])('$status $body', ({ body, status, out, message }) => {
    expect(parseJsonOrError(body, status)).toEqual(out ?? { error: { message } });
  });
});

describe('detectProvider', () => {
  test.each([
    { key: 'sk-proj-abc', provider: 'openai' },
    { key: 'sk-other', provider: 'openai' },
    // Begins with OpenAI's prefix, matches Anthropic's pattern: the pattern wins.
    { key: 'sk-ant-abc', provider: 'anthropic' },
    // A pattern that does not compile is skipped; the prefix still finds the provider.
    { key: 'brk-1', provider: 'broken' },
    { key: 'tvq_live_1', provider: 'tarvo' },
    { key: 'zzz', provider: null },
    { key: '', provider: null },
  ])('$key → $provider', async ({ key, provider }) => {
    expect(await detectProvider(key)).toBe(provider);
  });

  test('the 51st key evicts the least recently used one; a key looked up again is the newest', async () => {
    const keys = Array.from({ length: 51 }, (_, i) => `tvq_${i}`);
    for (const key of keys.slice(0, 50)) expect(await detectProvider(key)).toBe('tarvo');
    await detectProvider('tvq_0');
    await detectProvider(keys[50] ?? '');
    // A catalogue in which nothing matches shows which answers were remembered.
    resetCatalogCache();
    fakeHost.route = () => jsonAnswer(200, { ...catalog, providers: [] });
    expect(await detectProvider('tvq_1')).toBeNull();
    expect(await detectProvider('tvq_0')).toBe('tarvo');
    expect(await detectProvider('tvq_3')).toBe('tarvo');
  });

  test('without a catalogue nothing is remembered: the key is recognised once one loads', async () => {
    fakeHost.route = () => {
      throw 'Request failed: Could not connect (url: x, method: GET)';
    };
    expect(await detectProvider('sk-proj-1')).toBeNull();
    fakeHost.route = () => jsonAnswer(200, catalog);
    expect(await detectProvider('sk-proj-1')).toBe('openai');
  });
});

describe('chatCompletion to the proxy', () => {
  test('with an access token: the proxy key, the token and the client id', async () => {
    auth.token = 'access-1';
    const result = await chatCompletion(PROXY, 'pk-1', prompt, 'gpt-4o-mini', {
      'X-Tarvo-Budget': '3',
    });
    expect(result.status).toBe(200);
    expect(result.data.choices?.[0]?.message?.content).toBe('ok');
    expect(lastChat()?.url).toBe(`${PROXY}/v1/chat/completions`);
    expect(lastChat()?.headers).toEqual({
      'Content-Type': 'application/json',
      'X-Tarvo-Key': 'pk-1',
      Authorization: 'Bearer access-1',
      'X-Client-Id': 'tvq',
      'X-Tarvo-Budget': '3',
    });
    expect(sentBody()).toEqual({ model: 'gpt-4o-mini', messages: prompt });
  });

  test('without a token: the proxy key alone as bearer, with a warning', async () => {
    expect(await buildTarvoProxyHeaders('pk-1')).toEqual({ Authorization: 'Bearer pk-1' });
    expect(warnings()).toContain(
      '[api] buildTarvoProxyHeaders: no OIDC token, falling back to legacy single-key auth',
    );
    expect(warnings().join('\n')).not.toContain('pk-1');
  });

  test.each([
    { base: `${PROXY}/`, url: `${PROXY}/v1/chat/completions`, proxy: true },
    { base: PROXY.toUpperCase(), url: `${PROXY.toUpperCase()}/v1/chat/completions`, proxy: true },
    {
      base: `https://${__TVQ_BUILD__.proxyHost}.evil.example`,
      url: 'https://api.openai.com/v1/chat/completions',
      proxy: false,
    },
    {
      base: `https://evil${__TVQ_BUILD__.proxyHost}`,
      url: 'https://api.openai.com/v1/chat/completions',
      proxy: false,
    },
    {
      base: `https://a.${__TVQ_BUILD__.proxyHost}`,
      url: 'https://api.openai.com/v1/chat/completions',
      proxy: false,
    },
    {
      base: `https://evil.example/${__TVQ_BUILD__.proxyHost}`,
      url: 'https://api.openai.com/v1/chat/completions',
      proxy: false,
    },
    {
      base: `http://${__TVQ_BUILD__.proxyHost}`,
      url: 'https://api.openai.com/v1/chat/completions',
      proxy: false,
    },
  ])('base $base: proxy $proxy', async ({ base, url, proxy }) => {
    auth.token = 'access-1';
    await chatCompletion(base, 'sk-proj-1', prompt, 'gpt-4o-mini');
    expect(lastChat()?.url).toBe(url);
    const headers = lastChat()?.headers ?? {};
    expect(headers.Authorization).toBe(proxy ? 'Bearer access-1' : 'Bearer sk-proj-1');
    expect('X-Tarvo-Key' in headers).toBe(proxy);
  });

  test('tools go with tool_choice "auto"; an empty list sends neither', async () => {
    const tools = [{ type: 'function', function: { name: 'f', parameters: {} } }];
    await chatCompletion(PROXY, 'pk-1', prompt, 'm', {}, tools);
    expect(sentBody()).toMatchObject({ tools, tool_choice: 'auto' });
    await chatCompletion(PROXY, 'pk-1', prompt, 'm', {}, []);
    expect(sentBody()).not.toHaveProperty('tools');
    expect(sentBody()).not.toHaveProperty('tool_choice');
  });
});

describe('chatCompletion to a provider', () => {
  test('an Authorization in the extra headers replaces the computed one, whatever its case', async () => {
    await chatCompletion('', 'sk-proj-1', prompt, '', { authorization: 'Bearer other' });
    expect(lastChat()?.headers).toEqual({
      'Content-Type': 'application/json',
      authorization: 'Bearer other',
    });
    // An empty model is the catalogue's default for the provider.
    expect(sentBody().model).toBe('gpt-4o-mini');
  });

  test('a key is never sent to another provider’s address', async () => {
    await chatCompletion('https://api.openai.com', 'sk-ant-1', prompt, 'claude-big');
    expect(lastChat()?.url).toBe('https://api.anthropic.com/v1/messages');
    await chatCompletion('https://api.anthropic.com', 'sk-proj-1', prompt, 'gpt-4o-mini');
    expect(lastChat()?.url).toBe('https://api.openai.com/v1/chat/completions');
  });

  test.each([
    {
      base: '',
      key: 'zzz',
      model: 'm',
      text: 'Unable to detect provider from API key — set provider manually in Settings → Providers.',
    },
    {
      base: '',
      key: 'brk-1',
      model: '',
      text: 'No default model in catalog for provider "broken" — pick a model manually.',
    },
    {
      base: '',
      key: 'tvq_1',
      model: 'm',
      text: 'Tarvo proxy URL not in catalog and no baseURL provided.',
    },
    { base: '', key: 'brk-1', model: 'm', text: 'No base URL in catalog for provider "broken".' },
  ])('throws "$text"', async ({ base, key, model, text }) => {
    await expect(chatCompletion(base, key, prompt, model)).rejects.toThrow(text);
    expect(chatRequests()).toEqual([]);
  });
});

describe('the Anthropic messages protocol', () => {
  test.each([
    { model: 'claude-big', maxTokens: 8192 },
    { model: 'claude-zero', maxTokens: 4096 },
    { model: 'not-in-catalogue', maxTokens: 4096 },
  ])(
    '$model: system messages joined, the others in order, max_tokens $maxTokens',
    async ({ model: id, maxTokens }) => {
      const messages: ChatMessage[] = [
        { role: 'system', content: 'A' },
        { role: 'user', content: 'question' },
        { role: 'system', content: 'B' },
        { role: 'assistant', content: 'answer' },
      ];
      await chatCompletion('', 'sk-ant-1', messages, id, { 'X-Extra': '1' });
      expect(lastChat()?.url).toBe('https://api.anthropic.com/v1/messages');
      expect(lastChat()?.headers).toEqual({
        'Content-Type': 'application/json',
        'x-api-key': 'sk-ant-1',
        'anthropic-version': '2023-06-01',
        'X-Extra': '1',
      });
      expect(sentBody()).toEqual({
        model: id,
        max_tokens: maxTokens,
        messages: [
          { role: 'user', content: 'question' },
          { role: 'assistant', content: 'answer' },
        ],
        system: 'A\n\nB',
      });
    },
  );

  test('without system messages there is no system member', async () => {
    await chatCompletion('', 'sk-ant-1', prompt, 'claude-big');
    expect(sentBody()).not.toHaveProperty('system');
  });

  const usage = (input: number, output: number) => ({
    prompt_tokens: input,
    completion_tokens: output,
    total_tokens: input + output,
  });

  test.each([
    {
      what: 'one text block',
      m: {
        id: 'msg_1',
        content: [{ type: 'text', text: 'Hi' }],
        stop_reason: 'end_turn',
        usage: { input_tokens: 3, output_tokens: 5 },
      },
      out: {
        id: 'msg_1',
        choices: [{ message: { role: 'assistant', content: 'Hi' }, finish_reason: 'end_turn' }],
        usage: usage(3, 5),
      },
    },
    {
      what: 'several text blocks and a block of another kind',
      m: {
        id: 'msg_2',
        content: [
          { type: 'thinking', thinking: 'hmm' },
          { type: 'text', text: 'Hello ' },
          { type: 'text', text: 'world' },
        ],
        stop_reason: 'max_tokens',
        usage: { input_tokens: 1 },
      },
      out: {
        id: 'msg_2',
        choices: [
          { message: { role: 'assistant', content: 'Hello world' }, finish_reason: 'max_tokens' },
        ],
        usage: usage(1, 0),
      },
    },
    {
      what: 'no stop reason, no usage, no content',
      m: {},
      out: {
        id: '',
        choices: [{ message: { role: 'assistant', content: '' }, finish_reason: 'stop' }],
        usage: usage(0, 0),
      },
    },
    {
      what: 'an Anthropic error',
      m: { type: 'error', error: { type: 'overloaded_error', message: 'Overloaded' } },
      out: {
        id: '',
        choices: [],
        usage: usage(0, 0),
        error: { type: 'overloaded_error', message: 'Overloaded' },
      },
    },
    {
      what: 'an HTML error page',
      m: parseJsonOrError('<h1>Bad gateway</h1>', 502),
      out: { id: '', choices: [], usage: usage(0, 0), error: { message: 'HTTP 502: Bad gateway' } },
    },
  ])('answer mapped back: $what', ({ m, out }) => {
    expect(fromAnthropicResponse(m)).toEqual(out);
  });

  test('an error status is answered, not thrown, with its headers', async () => {
    chat = () =>
      jsonAnswer(
        529,
        { type: 'error', error: { type: 'overloaded_error', message: 'Overloaded' } },
        { 'request-id': 'r1' },
      );
    const result = await chatCompletion('', 'sk-ant-1', prompt, 'claude-big');
    expect(result.status).toBe(529);
    expect(result.headers).toEqual({ 'request-id': 'r1' });
    expect(result.data.error?.message).toBe('Overloaded');
    expect(result.data.choices).toEqual([]);
  });
});
