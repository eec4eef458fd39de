// The proxy passing chats to an OpenAI-compatible service. The service is a small fake on
// loopback: the edge these tests cut.
import { createServer, type IncomingHttpHeaders, type Server } from 'node:http';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { upstreamFromEnv } from '../src/proxy/upstream';
import { devRequest, startDevServices } from '../src/harness';
import { jsonBody, proxyCaller, rawExchange, sseText, useDevServices } from './support';

interface Seen {
  path: string;
  headers: IncomingHttpHeaders;
  body: Record<string, unknown>;
}
const seen: Seen[] = [];
let fake: Server;
let fakePort = 0;

beforeAll(async () => {
  fake = createServer((req, res) => {
    const parts: Buffer[] = [];
    req.on('data', (b: Buffer) => parts.push(b));
    req.on('end', () => {
      const body = JSON.parse(Buffer.concat(parts).toString('utf8')) as Record<string, unknown>;
      seen.push({ path: req.url ?? '', headers: req.headers, body });
      if (body['stream'] === true) {
        res.writeHead(200, { 'Content-Type': 'text/event-stream', 'X-Upstream-Secret': 'x' });
        res.write('data: {"choices":[{"delta":{"content":"from "}}]}\n\n');
        res.end('data: {"choices":[{"delta":{"content":"upstream"}}]}\n\ndata: [DONE]\n\n');
      } else {
        res.writeHead(429, { 'Content-Type': 'application/json', 'Retry-After': '7' });
        res.end('{"error":{"message":"slow down"}}');
      }
    });
  });
  await new Promise<void>((resolve) => fake.listen(0, '127.0.0.1', () => resolve()));
  fakePort = (fake.address() as { port: number }).port;
});
afterAll(() => new Promise<void>((resolve) => fake.close(() => resolve())));

const r = useDevServices({
  upstream: {
    baseUrl: 'http://127.0.0.1:0/v1',
    apiKey: 'sk-upstream-secret',
    model: 'local-model',
  },
});

describe('upstream', () => {
  test('the environment names the upstream', () => {
    expect(upstreamFromEnv({})).toBeNull();
    expect(
      upstreamFromEnv({
        TVQ_PROXY_UPSTREAM: 'https://api.example.test/v1/',
        TVQ_PROXY_UPSTREAM_KEY: 'k',
      }),
    ).toEqual({
      baseUrl: 'https://api.example.test/v1',
      apiKey: 'k',
      model: null,
    });
    expect(() => upstreamFromEnv({ TVQ_PROXY_UPSTREAM: 'ftp://x' })).toThrow();
  });

  test('a streamed chat is relayed with its key and model, without the proxy figures', async () => {
    // The upstream port is known only now; a second copy points at it.
    const dev = await startDevServices({
      portalPort: 0,
      proxyPort: 0,
      upstream: {
        baseUrl: `http://127.0.0.1:${fakePort}/v1`,
        apiKey: 'sk-upstream-secret',
        model: 'local-model',
      },
    });
    try {
      const tokens = await devRequest(`${dev.portalOrigin}/__control/tokens`, {
        method: 'POST',
        headers: { 'X-Control-Token': dev.controlToken },
        caFile: dev.caFile,
      });
      const at = tokens.json<{ access_token: string }>().access_token;
      const key = (
        await devRequest(`${dev.portalOrigin}/api/account/tarvo-key?app=tvq`, {
          headers: { Authorization: `Bearer ${at}` },
          caFile: dev.caFile,
        })
      ).json<{ tarvoKey: string }>().tarvoKey;
      const headers = {
        'Content-Type': 'application/json',
        'X-Tarvo-Key': key,
        Authorization: `Bearer ${at}`,
      };
      const send = (stream: boolean): ReturnType<typeof devRequest> =>
        devRequest(`${dev.proxyOrigin}/v1/chat/completions`, {
          ...jsonBody(
            'POST',
            { model: 'gpt-4o-mini', messages: [{ role: 'user', content: 'hi' }], stream },
            headers,
          ),
          caFile: dev.caFile,
        });

      const res = await send(true);
      expect(res.status).toBe(200);
      expect(sseText(res.text())).toBe('from upstream');
      expect(res.headers['x-request-id']).toMatch(/^req_/);
      expect(
        Object.keys(res.headers).filter(
          (h) => h.startsWith('x-tarvo-') || h === 'x-upstream-secret',
        ),
      ).toEqual([]);
      const last = seen.at(-1);
      expect(last?.path).toBe('/v1/chat/completions');
      expect(last?.headers['authorization']).toBe('Bearer sk-upstream-secret');
      expect(last?.body).toMatchObject({ model: 'local-model', stream: true });

      const limited = await send(false);
      expect(limited.status).toBe(429);
      expect(limited.headers['retry-after']).toBe('7');
    } finally {
      await dev.close();
    }
  });

  test('an upstream that cannot be reached is a 502', async () => {
    const caller = await proxyCaller(r);
    const res = await r.proxy(
      '/v1/chat/completions',
      jsonBody(
        'POST',
        { model: 'gpt-4o-mini', messages: [{ role: 'user', content: 'hi' }] },
        caller.headers,
      ),
    );
    expect(res.status).toBe(502);
    expect(res.json()).toMatchObject({ error: { type: 'upstream_error' } });
  });

  test('the proxy key is still checked', async () => {
    const res = await r.proxy(
      '/v1/chat/completions',
      jsonBody('POST', { model: 'gpt-4o-mini', messages: [{ role: 'user', content: 'hi' }] }),
    );
    expect(res.status).toBe(401);
  });
});

describe('lifecycle', () => {
  test('close ends open streams and frees the ports', async () => {
    const dev = await startDevServices({ portalPort: 0, proxyPort: 0 });
    expect(dev.portalOrigin).toBe(`https://portal.localhost:${dev.portalPort}`);
    expect(dev.proxyOrigin).toBe(`https://proxy.localhost:${dev.proxyPort}`);
    await devRequest(`${dev.portalOrigin}/__control/faults`, {
      method: 'POST',
      headers: { 'X-Control-Token': dev.controlToken, 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: '/v1/chat/completions', stream: { stallAfter: 0 } }),
      caFile: dev.caFile,
    });
    const tokens = (
      await devRequest(`${dev.portalOrigin}/__control/tokens`, {
        method: 'POST',
        headers: { 'X-Control-Token': dev.controlToken },
        caFile: dev.caFile,
      })
    ).json<{ access_token: string }>();
    const key = (
      await devRequest(`${dev.portalOrigin}/api/account/tarvo-key?app=tvq`, {
        headers: { Authorization: `Bearer ${tokens.access_token}` },
        caFile: dev.caFile,
      })
    ).json<{ tarvoKey: string }>().tarvoKey;
    const stalled = await rawExchange(
      dev.proxyOrigin,
      dev.caFile,
      {
        method: 'POST',
        path: '/v1/chat/completions',
        headers: { 'Content-Type': 'application/json', 'X-Tarvo-Key': key },
        body: JSON.stringify({
          model: 'gpt-4o-mini',
          messages: [{ role: 'user', content: 'hi' }],
          stream: true,
        }),
      },
      (chunks) => chunks.length > 0,
    );
    // The stall holds the response open; only close can end it.
    expect(stalled.ended).toBe(false);
    const ended = new Promise<void>((resolve) => stalled.socket.once('close', () => resolve()));
    await dev.close();
    await ended;
    expect(stalled.complete).toBe(false);
    const again = await startDevServices({ portalPort: dev.portalPort, proxyPort: dev.proxyPort });
    await again.close();
  });
});
