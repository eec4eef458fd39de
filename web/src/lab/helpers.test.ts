import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { fakeHost } from '../test/fakeHost';
import { PROXY_KEY, scriptProxy } from '../test/labProxy';
import { DEFAULT_TARVO_ENDPOINT } from '../lib/portalAddress';
import { INITIAL_MODEL_STATE, useModelStore, type Model } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { intNum, num, pad, pct, pickTestModel, readTarvoFigures, resolveTarvoCreds, sendTurn, sleep } from './helpers';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());

let warn: MockInstance<typeof console.warn>;

beforeEach(() => {
  fakeHost.reset();
  localStorage.clear();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, tarvoApiKey: PROXY_KEY });
  useModelStore.setState({ ...INITIAL_MODEL_STATE });
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  warn.mockRestore();
});

describe('header text to numbers', () => {
  test.each([
    { text: '1234', whole: 1234, decimal: 1234 },
    { text: '12abc', whole: 12, decimal: 12 },
    { text: 'abc', whole: 0, decimal: 0 },
    { text: '', whole: 0, decimal: 0 },
    { text: undefined, whole: 0, decimal: 0 },
    { text: '0.375', whole: 0, decimal: 0.375 },
    { text: ' 7 ', whole: 7, decimal: 7 },
  ])('"$text" reads as $whole whole and $decimal decimal', ({ text, whole, decimal }) => {
    expect(intNum(text)).toBe(whole);
    expect(num(text)).toBe(decimal);
  });
});

describe('the proxy figures of an answer', () => {
  test.each([
    {
      name: 'the first name of a pair wins when not empty',
      headers: { 'x-tarvo-original-tokens': '900', 'x-tarvo-tokens-original': '5' },
      expected: { originalTokens: 900 },
    },
    {
      name: 'an empty first name falls back to the second',
      headers: { 'x-tarvo-original-tokens': '', 'x-tarvo-tokens-original': '640' },
      expected: { originalTokens: 640 },
    },
    {
      name: 'only the second names',
      headers: {
        'x-tarvo-tokens-compressed': '12',
        'x-tarvo-memories-recalled': '3',
        'x-tarvo-customer-charge': '0.5',
        'x-tarvo-savings-to-customer': '0.25',
        'x-tarvo-ombrix-profit': '0.125',
        'x-tarvo-cost-basis-listprice': '1',
        'x-tarvo-gross-savings': '0.375',
        'x-request-id': 'req_7',
      },
      expected: {
        compressedTokens: 12,
        recallCount: 3,
        customerCharge: 0.5,
        customerSavings: 0.25,
        ombrixProfit: 0.125,
        listpriceUsd: 1,
        grossSavings: 0.375,
        requestId: 'req_7',
      },
    },
    {
      name: 'the engine headers and the bypass mark in capitals',
      headers: {
        'x-tarvo-quarn-latency-ms': '4',
        'x-tarvo-quarn-oracle-size': '12',
        'x-tarvo-quarn-pinned-facts': '6',
        'x-tarvo-quarn-memory-kb': '65',
        'x-tarvo-bypassed': 'TRUE',
        'x-tarvo-tier': 'fast',
      },
      expected: { quarnLatencyMs: 4, oracleSize: 12, pinnedFacts: 6, memoryKb: 65, bypassed: true, tier: 'fast' },
    },
    { name: 'nothing at all', headers: {}, expected: { tier: '', requestId: '', bypassed: false, headerInvariantOk: true } },
  ])('$name', ({ headers, expected }) => {
    expect(readTarvoFigures(headers as Record<string, string>)).toMatchObject(expected);
  });

  test.each([
    { original: 0, compressed: 400, saved: 12, ok: true },
    { original: 1000, compressed: 400, saved: 600, ok: true },
    { original: 1000, compressed: 400, saved: 599, ok: true },
    { original: 1000, compressed: 400, saved: 598, ok: false },
    { original: 1000, compressed: 400, saved: 602, ok: false },
  ])('original $original against $compressed + $saved keeps the invariant: $ok', ({ original, compressed, saved, ok }) => {
    const figures = readTarvoFigures({
      'x-tarvo-original-tokens': String(original),
      'x-tarvo-compressed-tokens': String(compressed),
      'x-tarvo-tokens-saved': String(saved),
    });
    expect(figures.headerInvariantOk).toBe(ok);
    expect(warn.mock.calls.some((call) => String(call[0]).startsWith('[helpers] header invariant failed: original=1000 ≠ compressed=400 + saved='))).toBe(!ok);
  });
});

describe('one turn', () => {
  test('sends the conversation with the proxy headers and the extra ones, and reads the answer', async () => {
    const turns = scriptProxy(() => ({
      reply: 'Hello there',
      headers: { 'X-Tarvo-Original-Tokens': '40', 'x-tarvo-request-id': 'req_1' },
    }));
    const { baseURL, tarvoKey } = await resolveTarvoCreds();
    const result = await sendTurn(baseURL, tarvoKey, [{ role: 'user', content: 'Hi' }], 'gpt-4o-mini', {
      'X-Tarvo-Session': 'lab-iso-A-1',
    });
    expect(result).toMatchObject({ reply: 'Hello there', status: 200 });
    expect(result.headers['x-tarvo-original-tokens']).toBe('40');
    expect(result.tarvo).toMatchObject({ originalTokens: 40, requestId: 'req_1' });
    expect(turns[0]!.headers).toMatchObject({ 'X-Tarvo-Key': PROXY_KEY, 'X-Tarvo-Session': 'lab-iso-A-1' });
    expect(fakeHost.requests[0]!.url).toBe(`${DEFAULT_TARVO_ENDPOINT}/v1/chat/completions`);
  });

  test.each([
    {
      name: 'a status outside 200..299',
      answer: { status: 402, body: { error: { message: 'Insufficient balance. '.repeat(20) } } },
      error: /^HTTP 402: \{"error":\{"message":"Insufficient balance\. /,
    },
    { name: 'a 3xx status', answer: { status: 304, body: {} }, error: /^HTTP 304: \{\}$/ },
  ])('rejects on $name with at most 200 characters of the body', async ({ answer, error }) => {
    scriptProxy(() => answer);
    const failure = sendTurn(DEFAULT_TARVO_ENDPOINT, PROXY_KEY, [{ role: 'user', content: 'Hi' }], 'm');
    await expect(failure).rejects.toThrow(error);
    const message = await failure.then(() => '', (e: Error) => e.message);
    expect(message.length).toBeLessThanOrEqual('HTTP 402: '.length + 200);
  });

  test('a cancelled signal sends nothing', async () => {
    scriptProxy(() => ({}));
    const controller = new AbortController();
    controller.abort();
    await expect(
      sendTurn(DEFAULT_TARVO_ENDPOINT, PROXY_KEY, [{ role: 'user', content: 'Hi' }], 'm', {}, controller.signal),
    ).rejects.toThrow('Cancelled');
    expect(fakeHost.requests).toEqual([]);
  });

  test('without a proxy key anywhere the credentials are refused', async () => {
    useSettingsStore.setState({ tarvoApiKey: '' });
    fakeHost.commands.set('get_credential', () => null);
    await expect(resolveTarvoCreds()).rejects.toThrow(
      `TARVO_API_KEY missing — sign in via ${__TVQ_BUILD__.siteHost} first.`,
    );
  });

  test('the credential store fills in a key the settings store does not hold yet', async () => {
    useSettingsStore.setState({ tarvoApiKey: '' });
    fakeHost.commands.set('get_credential', (args) => (args.key === 'TARVO_API_KEY' ? 'tk_from_keychain' : null));
    await expect(resolveTarvoCreds()).resolves.toEqual({ baseURL: DEFAULT_TARVO_ENDPOINT, tarvoKey: 'tk_from_keychain' });
  });
});

describe('the model of a test', () => {
  const model = (id: string, tier?: string): Model => ({
    id,
    name: id,
    provider: 'OpenAI',
    providerKey: 'openai',
    inputPricePer1k: 0.001,
    outputPricePer1k: 0.002,
    available: true,
    tier,
  });

  test.each([
    { name: 'an override padded with blanks', override: '  claude-haiku  ', models: [model('a')], chosen: 'claude-haiku' },
    { name: 'the first fast or budget model', override: ' ', models: [model('big', 'premium'), model('small', 'budget')], chosen: 'small' },
    { name: 'else the first model', override: undefined, models: [model('big', 'premium'), model('huge')], chosen: 'big' },
    { name: 'no models and no catalogue default', override: undefined, models: [], chosen: 'gpt-4o-mini' },
  ])('$name', async ({ override, models, chosen }) => {
    useModelStore.setState({ models, isLoaded: true });
    await expect(pickTestModel(override)).resolves.toBe(chosen);
  });
});

describe('formatting and pauses', () => {
  test.each([
    { value: 12345, width: 4, right: false, text: '12345' },
    { value: 42, width: 5, right: true, text: '   42' },
    { value: 'ab', width: 4, right: false, text: 'ab  ' },
  ])('pad($value, $width, $right) is "$text"', ({ value, width, right, text }) => {
    expect(pad(value, width, right)).toBe(text);
  });

  test.each([
    { ratio: 0.456, decimals: 1, text: '45.6%' },
    { ratio: 0.3, decimals: 0, text: '30%' },
    { ratio: 0, decimals: 1, text: '0.0%' },
  ])('pct($ratio, $decimals) is $text', ({ ratio, decimals, text }) => {
    expect(pct(ratio, decimals)).toBe(text);
  });

  test('a pause ends after its time, or at once when cancelled, clearing its timer', async () => {
    vi.useFakeTimers();
    const done = vi.fn();
    void sleep(800).then(done);
    await vi.advanceTimersByTimeAsync(799);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toHaveBeenCalled();

    const controller = new AbortController();
    const cancelled = sleep(10_000, controller.signal);
    controller.abort();
    await expect(cancelled).rejects.toThrow('Cancelled');
    expect(vi.getTimerCount()).toBe(0);
    await expect(sleep(5, controller.signal)).rejects.toThrow('Cancelled');
  });
});
