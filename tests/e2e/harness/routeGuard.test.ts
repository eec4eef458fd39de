// The guard that fails a file whose requests met a stand-in without an answer.
import { afterEach, describe, expect, test } from 'vitest';
import {
  assertNoUnexpectedMisses,
  expectNotFound,
  takeUnexpectedMisses,
  watchForMisses,
  type Miss,
} from './routeGuard';

const miss = (method: string, path: string, status = 404, server: Miss['server'] = 'portal'): Miss => ({
  time: '2026-01-01T00:00:00.000Z',
  server,
  method,
  path,
  status,
  reason: status === 404 ? `No route for ${method} ${path}` : '',
});

afterEach(() => {
  takeUnexpectedMisses(); // nothing of these cases reaches the file's own check
});

describe('the route guard', () => {
  test('names method, path, status and server of every unexpected miss, once each', () => {
    const seen = [miss('GET', '/api/tvq/latest-version'), miss('GET', '/api/tvq/latest-version')];
    watchForMisses({ misses: () => seen });
    watchForMisses({ misses: () => [miss('PUT', '/v1/models', 405, 'proxy')] });
    expect(() => assertNoUnexpectedMisses()).toThrow(
      /no answer for 2 request\(s\)[^]*GET \/api\/tvq\/latest-version → 404 from the stand-in portal \(No route for GET \/api\/tvq\/latest-version\)\n {2}PUT \/v1\/models → 405 from the stand-in proxy$/,
    );
  });

  test.each<{ wanted: [string, string, number?]; seen: Miss; passes: boolean }>([
    { wanted: ['get', '/api/ai/conversations/x'], seen: miss('GET', '/api/ai/conversations/x'), passes: true },
    { wanted: ['GET', '/api/ai/*'], seen: miss('GET', '/api/ai/conversations/x'), passes: true },
    { wanted: ['POST', '/api/ai/*'], seen: miss('GET', '/api/ai/conversations/x'), passes: false },
    { wanted: ['GET', '/api/ai'], seen: miss('GET', '/api/ai/conversations'), passes: false },
    { wanted: ['GET', '/api/me'], seen: miss('GET', '/api/me', 405), passes: false },
    { wanted: ['GET', '/api/me', 405], seen: miss('GET', '/api/me', 405), passes: true },
  ])('declared $wanted, met $seen.method $seen.path $seen.status: passes $passes', ({ wanted, seen, passes }) => {
    expectNotFound(...wanted);
    watchForMisses({ misses: () => [seen] });
    expect(takeUnexpectedMisses()).toEqual(passes ? [] : [seen]);
  });

  test('a file starts clean: copies and declarations of the last one are forgotten', () => {
    expectNotFound('GET', '/api/x');
    watchForMisses({ misses: () => [miss('GET', '/api/y')] });
    expect(takeUnexpectedMisses()).toHaveLength(1);
    watchForMisses({ misses: () => [miss('GET', '/api/x')] });
    expect(takeUnexpectedMisses()).toHaveLength(1);
    expect(() => assertNoUnexpectedMisses()).not.toThrow();
  });
});
