import { beforeEach, describe, expect, test, vi } from 'vitest';
import { fakeHost, type SentRequest } from '../test/fakeHost';
import { hostHttpRequest, type ApiRequest, type HttpResult } from './http';

vi.mock('./core', async () => (await import('../test/fakeHost')).fakeCoreModule());

// A route that answers each request only when the test says so.
function heldRoute() {
  const waiting: ((result: HttpResult) => void)[] = [];
  fakeHost.route = (_req: SentRequest) =>
    new Promise<HttpResult>((resolve) => {
      waiting.push(resolve);
    });
  return {
    answerAll(status: number) {
      for (const answer of waiting.splice(0)) answer({ status, body: '{}', headers: { a: 'b' } });
    },
  };
}

const read = (url: string, headers: Record<string, string> = {}): ApiRequest => ({
  url,
  method: 'GET',
  headers,
  body: null,
});

describe('hostHttpRequest', () => {
  beforeEach(() => fakeHost.reset());

  test('a read asked for again while under way joins it, and each caller gets its own copy', async () => {
    const held = heldRoute();
    const first = hostHttpRequest(read('https://portal.test/api/me', { A: '1', B: '2' }));
    const second = hostHttpRequest(read('https://portal.test/api/me', { B: '2', A: '1' }));
    await vi.waitFor(() => expect(fakeHost.requests).toHaveLength(1));
    held.answerAll(200);
    const [one, two] = await Promise.all([first, second]);
    expect(one).toEqual({ status: 200, body: '{}', headers: { a: 'b' } });
    expect(two).toEqual(one);
    expect(two.headers).not.toBe(one.headers);

    // Once answered, the next read goes out again.
    const third = hostHttpRequest(read('https://portal.test/api/me', { A: '1', B: '2' }));
    await vi.waitFor(() => expect(fakeHost.requests).toHaveLength(2));
    held.answerAll(200);
    await third;
  });

  test.each([
    ['another address', read('https://portal.test/api/me?x=1')],
    ['other headers', read('https://portal.test/api/me', { Authorization: 'Bearer other' })],
    ['a write', { url: 'https://portal.test/api/me', method: 'post', headers: {}, body: '{}' }],
    ['a PUT without a body', { url: 'https://portal.test/api/me', method: 'PUT', headers: {}, body: null }],
    ['a read with a body', { url: 'https://portal.test/api/me', method: 'GET', headers: {}, body: '' }],
  ])('%s is sent beside a read under way', async (_name, other: ApiRequest) => {
    const held = heldRoute();
    const pending = [hostHttpRequest(read('https://portal.test/api/me')), hostHttpRequest(other)];
    await vi.waitFor(() => expect(fakeHost.requests).toHaveLength(2));
    held.answerAll(200);
    await Promise.all(pending);
  });

  test('writes are never joined', async () => {
    const held = heldRoute();
    const write = { url: 'https://portal.test/api/x', method: 'POST', headers: {}, body: '{}' };
    const pending = [hostHttpRequest(write), hostHttpRequest(write)];
    await vi.waitFor(() => expect(fakeHost.requests).toHaveLength(2));
    held.answerAll(201);
    await Promise.all(pending);
  });

  test('a rejected read reaches every caller that joined it, and the next one is sent', async () => {
    fakeHost.route = () => {
      throw 'Request failed: operation timed out';
    };
    const results = await Promise.allSettled([
      hostHttpRequest(read('https://portal.test/api/me')),
      hostHttpRequest(read('https://portal.test/api/me')),
    ]);
    expect(results).toEqual([
      { status: 'rejected', reason: 'Request failed: operation timed out' },
      { status: 'rejected', reason: 'Request failed: operation timed out' },
    ]);
    expect(fakeHost.requests).toHaveLength(1);
    await expect(hostHttpRequest(read('https://portal.test/api/me'))).rejects.toBe(
      'Request failed: operation timed out',
    );
    expect(fakeHost.requests).toHaveLength(2);
  });
});
