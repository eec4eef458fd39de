import { readFileSync } from 'node:fs';
import type { IncomingHttpHeaders } from 'node:http';
import https from 'node:https';
import { describe, expect, test } from 'vitest';
import { rawExchange, useDevServices } from './support';

const r = useDevServices();

describe('echo', () => {
  test('answers method, headers and body as received', async () => {
    const res = await r.proxy('/__echo/some/path?x=1&y=%C3%A6', {
      method: 'PATCH',
      headers: { 'X-Custom': 'one', 'Content-Type': 'application/octet-stream' },
      body: Buffer.from([0, 1, 2, 0xff]),
    });
    const echo = res.json<{
      method: string;
      path: string;
      query: string;
      headers: [string, string][];
      bodyBase64: string;
    }>();
    expect(echo.method).toBe('PATCH');
    expect(echo.path).toBe('/__echo/some/path');
    expect(echo.query).toBe('x=1&y=%C3%A6');
    expect(echo.headers).toContainEqual(['X-Custom', 'one']);
    expect(Buffer.from(echo.bodyBase64, 'base64')).toEqual(Buffer.from([0, 1, 2, 0xff]));
  });

  test('raw=1 sends the body back byte for byte', async () => {
    const body = Buffer.from('ÿ\u0000ab', 'latin1');
    const res = await r.portal('/__echo?raw=1', {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-thing' },
      body,
    });
    expect(res.body).toEqual(body);
    expect(res.headers['content-type']).toBe('application/x-thing');
  });

  test.each([301, 302, 303, 307, 308])(
    'a chain of redirects with %i counts down to the echo',
    async (status) => {
      let path = `/__echo/redirect/3?status=${status}`;
      const seen: string[] = [];
      for (;;) {
        const res = await r.portal(path);
        if (res.status !== status) {
          expect(res.status).toBe(200);
          break;
        }
        path = String(res.headers['location']);
        seen.push(path);
      }
      expect(seen).toEqual([2, 1, 0].map((n) => `/__echo/redirect/${n}?status=${status}`));
    },
  );

  test.each([
    ['iso-8859-1', '', 'text/plain; charset=iso-8859-1', Buffer.from('Blåbær', 'latin1')],
    [
      'utf-16le',
      '&bom=1',
      'text/plain; charset=utf-16le',
      Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from('Blåbær', 'utf16le')]),
    ],
    [
      'utf-16be',
      '&bom=1&declare=iso-8859-1',
      'text/plain; charset=iso-8859-1',
      Buffer.concat([Buffer.from([0xfe, 0xff]), Buffer.from('Blåbær', 'utf16le').swap16()]),
    ],
    [
      'utf-8',
      '&bom=1&declare=none',
      'text/plain',
      Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from('Blåbær', 'utf8')]),
    ],
  ])('text in %s%s', async (charset, extra, type, bytes) => {
    const res = await r.portal(`/__echo/text?charset=${charset}${extra}&text=Bl%C3%A5b%C3%A6r`);
    expect(res.headers['content-type']).toBe(type);
    expect(res.body).toEqual(bytes);
  });

  test('a text that does not fit the charset is refused', async () => {
    expect((await r.portal('/__echo/text?charset=iso-8859-1&text=%E2%82%AC')).status).toBe(400);
  });

  test('header values with bytes of 0x80 and above, and a header given twice', async () => {
    const res = await rawExchange(r.dev.portalOrigin, r.dev.caFile, {
      method: 'GET',
      path: '/__echo/header-bytes',
      headers: {},
    });
    const head = Buffer.from(res.head, 'latin1');
    expect(head.includes(Buffer.from('X-Echo-Latin1: caf\xe9', 'latin1'))).toBe(true);
    expect(
      head.includes(Buffer.concat([Buffer.from('X-Echo-Utf8: '), Buffer.from('blåbær', 'utf8')])),
    ).toBe(true);
    expect(res.head.match(/\r\nSet-Cookie: /g)).toHaveLength(2);
  });

  test('the last redirect of a chain can point anywhere', async () => {
    const res = await r.portal('/__echo/redirect/1?status=301&to=http%3A%2F%2Fexample.test%2Fx');
    expect(res.status).toBe(301);
    expect(res.headers['location']).toBe('http://example.test/x');
  });

  test.each([
    ['chunked', '', 'transfer-encoding', 'chunked'],
    ['with a declared length', '?length=5000000000', 'content-length', '5000000000'],
  ])('a held body arrives and the response stays open (%s)', async (_name, query, header, value) => {
    const size = 200 * 1024;
    type Seen = { headers: IncomingHttpHeaders; received: number; ended: boolean };
    const seen = await new Promise<Seen>(
      (resolve, reject) => {
        const origin = new URL(r.dev.portalOrigin);
        const req = https.get(
          {
            host: '127.0.0.1',
            port: Number(origin.port),
            servername: origin.hostname,
            headers: { host: origin.host },
            path: `/__echo/held/${size}${query}`,
            ca: readFileSync(r.dev.caFile),
          },
          (res) => {
            let received = 0;
            let ended = false;
            res.on('end', () => (ended = true));
            res.on('data', (piece: Buffer) => {
              received += piece.length;
              if (received >= size)
                // Whatever follows the last byte has had a turn to arrive.
                setImmediate(() => {
                  resolve({ headers: res.headers, received, ended });
                  req.destroy();
                });
            });
          },
        );
        req.on('error', (e) => (e.message.includes('socket hang up') ? undefined : reject(e)));
      },
    );
    expect(seen.headers[header]).toBe(value);
    expect(seen.received).toBe(size);
    expect(seen.ended).toBe(false);
  });

  test('a body of a given size', async () => {
    const res = await r.proxy('/__echo/bytes/100000');
    expect(res.body.length).toBe(100000);
  });
});
