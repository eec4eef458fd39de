import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeHost, jsonAnswer } from '../../test/fakeHost';
import { consoleLines, silenceConsole } from '../../test/console';
import { clearFormulasCache, DEFAULT_FORMULAS, FORMULAS_TTL_MS, getFormulas } from './greenAiFormulas';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-06-01T12:00:00Z'));
});

afterEach(() => {
  fakeHost.reset();
  clearFormulasCache();
  vi.useRealTimers();
});

describe('one answer', () => {
  test.each<{ name: string; answer: () => ReturnType<typeof jsonAnswer>; want: Partial<typeof DEFAULT_FORMULAS> }>([
    {
      name: 'a field of 0 or below keeps its default, the others are taken',
      answer: () =>
        jsonAnswer(200, { formulas: { 'tokens-per-kwh': 0, 'tokens-per-kg-co2': 2_000_000, 'tokens-per-gpu-hour': -1 } }),
      want: { tokensPerKwh: 1_000_000, tokensPerKgCo2: 2_000_000, tokensPerGpuHour: 714_286 },
    },
    {
      name: 'the fields at the top level of the answer',
      answer: () => jsonAnswer(200, { 'compression-ratio-default': 0.8, 'datacenter-m2-per-kwh': 0.001 }),
      want: { compressionRatioDefault: 0.8, datacenterM2PerKwh: 0.001 },
    },
    {
      name: 'a text value is not a number',
      answer: () => jsonAnswer(200, { 'tokens-per-kwh': '5' }),
      want: { tokensPerKwh: 1_000_000 },
    },
    { name: 'a list is not an object', answer: () => jsonAnswer(200, [1, 2]), want: DEFAULT_FORMULAS },
    { name: 'a status other than 200', answer: () => jsonAnswer(503, { 'tokens-per-kwh': 9 }), want: DEFAULT_FORMULAS },
    { name: 'a body that is not JSON', answer: () => ({ status: 200, body: '<html>', headers: {} }), want: DEFAULT_FORMULAS },
  ])('$name', async ({ answer, want }) => {
    fakeHost.route = answer;
    expect(await getFormulas()).toMatchObject(want);
    const [sent] = fakeHost.sentTo('/api/green-ai/formulas');
    expect(sent?.headers).toEqual({ Accept: 'application/json' });
  });

  test('a failed request logs and answers the defaults', async () => {
    silenceConsole('warn');
    fakeHost.route = () => {
      throw 'Request failed: connection refused';
    };
    expect(await getFormulas()).toEqual(DEFAULT_FORMULAS);
    expect(consoleLines('warn')).toEqual([
      '[greenAi] fetch error, using cached/fallback: Request failed: connection refused',
    ]);
  });
});

test('the cache: nothing is sent for 30 minutes, then the ETag; a 304 keeps the values', async () => {
  fakeHost.route = () => jsonAnswer(200, { formulas: { 'tokens-per-kwh': 2_000_000 } }, { etag: '"v1"' });
  expect((await getFormulas()).tokensPerKwh).toBe(2_000_000);

  vi.setSystemTime(Date.now() + FORMULAS_TTL_MS - 1);
  expect((await getFormulas()).tokensPerKwh).toBe(2_000_000);
  expect(fakeHost.requests).toHaveLength(1);

  vi.setSystemTime(Date.now() + 1);
  fakeHost.route = () => ({ status: 304, body: '', headers: {} });
  expect((await getFormulas()).tokensPerKwh).toBe(2_000_000);
  expect(fakeHost.requests[1]?.headers['If-None-Match']).toBe('"v1"');

  // The 304 renewed the age: the next read within 30 minutes sends nothing.
  vi.setSystemTime(Date.now() + FORMULAS_TTL_MS - 1);
  await getFormulas();
  expect(fakeHost.requests).toHaveLength(2);

  // A later failure keeps the cached answer rather than the defaults.
  vi.setSystemTime(Date.now() + FORMULAS_TTL_MS);
  fakeHost.route = () => jsonAnswer(500, {});
  expect((await getFormulas()).tokensPerKwh).toBe(2_000_000);
});
