import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  bootstrapDesignTokens,
  installDesignTokensFocusSync,
  resetDesignTokenCache,
} from './designTokens';

const host = vi.hoisted(() => {
  const requests: { url: string; headers: Record<string, string> }[] = [];
  let answer: () => unknown = () => ({ status: 404, body: '', headers: {} });
  return {
    requests,
    answer: (next: () => unknown) => void (answer = next),
    invoke: async (command: string, args: { req: { url: string; headers: Record<string, string> } }) => {
      if (command !== 'http_request') throw `Command ${command} not found`;
      requests.push(args.req);
      return answer();
    },
  };
});

vi.mock('../../shell/core', () => ({ invoke: host.invoke }));

const ok = (body: unknown, headers: Record<string, string> = {}) => () => ({
  status: 200,
  body: JSON.stringify(body),
  headers,
});
const variable = (name: string) => document.documentElement.style.getPropertyValue(name);

beforeEach(() => {
  resetDesignTokenCache();
  host.requests.length = 0;
  document.documentElement.removeAttribute('style');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('applying tokens', () => {
  test.each([
    { name: 'tarvo-accent', value: 'red', applied: true },
    { name: 'tarvo-dark-bg', value: '#101010', applied: true },
    { name: 'tarvo-a-b-c', value: 'rgb(1, 2, 3)', applied: true },
    { name: 'accent', value: 'red', applied: false },
    { name: 'tarvo-Accent', value: 'red', applied: false },
    { name: 'tarvo-a-b-c-d', value: 'red', applied: false },
    { name: 'tarvo-accent', value: '', applied: false },
    { name: 'tarvo-accent', value: 'red; background: url(https://x.example/)', applied: false },
    { name: 'tarvo-accent', value: 'not-a-colour', applied: false },
  ])('$name = $value', async ({ name, value, applied }) => {
    host.answer(ok({ tokens: { [name]: value } }));
    await bootstrapDesignTokens();
    expect(variable(`--color-${name}`)).toBe(applied ? value : '');
  });

  test('a body without a tokens member is the tokens, and the address follows authUrl', async () => {
    host.answer(ok({ 'tarvo-danger': 'blue' }));
    await bootstrapDesignTokens();
    expect(variable('--color-tarvo-danger')).toBe('blue');
    expect(host.requests[0]?.url).toMatch(/^https:\/\/[^/]+\/api\/design-tokens\?app=tvq$/);
    expect(host.requests[0]?.headers).toEqual({ Accept: 'application/json' });
  });

  test.each([
    { what: 'a server error', answer: () => ({ status: 500, body: '', headers: {} }), log: '[designTokens] /api/design-tokens returned 500' },
    { what: 'a body that is not JSON', answer: () => ({ status: 200, body: '<html>', headers: {} }), log: '[designTokens] parse error:' },
    { what: 'a rejected command', answer: () => { throw 'offline'; }, log: '[designTokens] fetch error: offline' },
  ])('$what keeps the applied colours', async ({ answer, log }) => {
    host.answer(ok({ 'tarvo-accent': 'red' }, { etag: '"v1"' }));
    await bootstrapDesignTokens();
    host.answer(answer);
    await bootstrapDesignTokens();
    expect(variable('--color-tarvo-accent')).toBe('red');
    expect(host.requests[1]?.headers['If-None-Match']).toBe('"v1"');
    const logged = vi.mocked(console.warn).mock.calls.map((c) => c.map(String).join(' '));
    expect(logged.some((line) => line.startsWith(log))).toBe(true);
  });
});

describe('focus refresh', () => {
  test('checks at most every 5 minutes and fetches only a cache at least 15 minutes old; 304 renews its age', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000_000);
    host.answer(ok({ 'tarvo-accent': 'red' }, { etag: '"v1"' }));
    await bootstrapDesignTokens();
    const stop = installDesignTokensFocusSync();
    const focusAfter = async (ms: number) => {
      vi.setSystemTime(Date.now() + ms);
      window.dispatchEvent(new Event('focus'));
      // Whatever the focus started has settled by the next task.
      await new Promise((resolve) => setTimeout(resolve, 0));
      return host.requests.length;
    };
    host.answer(() => ({ status: 304, body: '', headers: {} }));
    expect(await focusAfter(600_000)).toBe(1); // checked: cache 10 min old
    expect(await focusAfter(240_000)).toBe(1); // 4 min since the check: skipped
    expect(await focusAfter(60_000)).toBe(2); // 15 min old: fetched, 304
    expect(await focusAfter(300_000)).toBe(2); // 304 renewed the age
    expect(await focusAfter(600_000)).toBe(3);
    expect(variable('--color-tarvo-accent')).toBe('red');
    stop();
    expect(await focusAfter(3_600_000)).toBe(3);
  });
});
