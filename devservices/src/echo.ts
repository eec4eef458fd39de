// Routes for the host's HTTP client tests, under "/__echo" on every approved host:
//   /__echo[/...]                 method, path, query, headers and body of the request as JSON
//                                 (?raw=1: the body sent back byte for byte)
//   /__echo/redirect/N            a chain of N redirects ending at the echo (?status=301|302|303|307|308,
//                                 &to=URL: the last redirect points at URL instead)
//   /__echo/status/S              the echo with status S
//   /__echo/text                  a text in a chosen encoding: ?charset=utf-8|iso-8859-1|utf-16le|utf-16be,
//                                 &bom=1, &declare=NAME|none (the charset named in Content-Type), &text=...
//   /__echo/header-bytes          response headers whose values hold bytes of 0x80 and above,
//                                 and a header given twice
//   /__echo/bytes/N               N bytes of "a" (at most 64 MiB)
//   /__echo/held/N                N bytes of "a", then the response stays open until the client
//                                 leaves (?length=M: Content-Length M is declared; else chunked)
import { reply, json, type AnyReply, type Ctx, type Reply } from './http';

const MAX_BYTES = 64 * 1024 * 1024;
const REDIRECTS = new Set([301, 302, 303, 307, 308]);

function echo(ctx: Ctx, status = 200): Reply {
  if (ctx.query.get('raw') === '1') {
    const type = ctx.headers['content-type'];
    return reply(status, ctx.body, type === undefined ? {} : { 'Content-Type': type });
  }
  const raw = ctx.req.rawHeaders;
  const headers: [string, string][] = [];
  for (let i = 0; i + 1 < raw.length; i += 2)
    headers.push([raw[i] as string, raw[i + 1] as string]);
  return json(status, {
    method: ctx.method,
    path: ctx.path,
    query: ctx.req.url?.includes('?') === true ? ctx.req.url.split('?').slice(1).join('?') : '',
    headers,
    body: ctx.body.toString('utf8'),
    bodyBase64: ctx.body.toString('base64'),
  });
}

function encode(text: string, charset: string): Buffer | null {
  switch (charset) {
    case 'utf-8':
      return Buffer.from(text, 'utf8');
    case 'iso-8859-1':
      return [...text].every((c) => c.charCodeAt(0) <= 0xff && c.length === 1)
        ? Buffer.from(text, 'latin1')
        : null;
    case 'utf-16le':
      return Buffer.from(text, 'utf16le');
    case 'utf-16be':
      return Buffer.from(text, 'utf16le').swap16();
    default:
      return null;
  }
}

const BOMS: Record<string, number[]> = {
  'utf-8': [0xef, 0xbb, 0xbf],
  'utf-16le': [0xff, 0xfe],
  'utf-16be': [0xfe, 0xff],
};

function text(ctx: Ctx): Reply {
  const charset = (ctx.query.get('charset') ?? 'utf-8').toLowerCase();
  const fallback =
    charset === 'iso-8859-1' ? 'Blåbærsyltetøy, crème brûlée, 25 °C' : 'Blåbærsyltetøy — ½ € ✓ 😀';
  const body = encode(ctx.query.get('text') ?? fallback, charset);
  if (body === null) return json(400, { error: `cannot encode the text as "${charset}"` });
  const bom = ctx.query.get('bom') === '1' ? Buffer.from(BOMS[charset] ?? []) : Buffer.alloc(0);
  const declare = ctx.query.get('declare') ?? charset;
  const type = declare === 'none' ? 'text/plain' : `text/plain; charset=${declare}`;
  return reply(200, Buffer.concat([bom, body]), { 'Content-Type': type });
}

// N bytes written as the client takes them, then nothing more until it leaves.
function held(ctx: Ctx, size: number): AnyReply {
  const length = ctx.query.get('length');
  const headers: Record<string, string> = { 'Content-Type': 'application/octet-stream' };
  if (length !== null && /^\d{1,20}$/.test(length)) headers['Content-Length'] = length;
  return {
    kind: 'stream',
    status: 200,
    headers,
    write: async (res, signal) => {
      const piece = Buffer.alloc(64 * 1024, 0x61);
      for (let left = size; left > 0 && !signal.aborted; left -= piece.length) {
        if (!res.write(left >= piece.length ? piece : piece.subarray(0, left))) {
          await new Promise<void>((resolve) => {
            res.once('drain', resolve);
            signal.addEventListener('abort', () => resolve(), { once: true });
          });
        }
      }
      if (!signal.aborted)
        await new Promise<void>((resolve) =>
          signal.addEventListener('abort', () => resolve(), { once: true }),
        );
    },
  };
}

export function echoRoute(ctx: Ctx): AnyReply {
  const parts = ctx.path.split('/').filter((s) => s !== '');
  const [, what, arg] = parts;
  if (what === 'redirect' && arg !== undefined && /^\d{1,3}$/.test(arg)) {
    const n = Number(arg);
    if (n === 0) return echo(ctx);
    const status = Number(ctx.query.get('status') ?? '302');
    if (!REDIRECTS.has(status))
      return json(400, { error: 'status must be 301, 302, 303, 307 or 308' });
    const to = ctx.query.get('to');
    if (n === 1 && to !== null) return reply(status, '', { Location: to });
    const q = ctx.query.toString();
    return reply(status, '', { Location: `/__echo/redirect/${n - 1}${q === '' ? '' : `?${q}`}` });
  }
  if (what === 'status' && arg !== undefined && /^[1-5]\d\d$/.test(arg) && Number(arg) >= 200) {
    return echo(ctx, Number(arg));
  }
  if (what === 'text' && parts.length === 2) return text(ctx);
  if (what === 'header-bytes' && parts.length === 2) {
    return json(
      200,
      { note: 'see the response headers' },
      {
        // Node writes header text as Latin-1, one byte per character.
        'X-Echo-Latin1': 'caf\u00e9',
        'X-Echo-Utf8': Buffer.from('blåbær', 'utf8').toString('latin1'),
        'X-Echo-Plain': 'visible ascii\tand a tab',
        'Set-Cookie': ['first=1; Path=/', 'second=2; Path=/'],
      },
    );
  }
  if (what === 'held' && arg !== undefined && /^\d{1,9}$/.test(arg) && Number(arg) <= MAX_BYTES) {
    return held(ctx, Number(arg));
  }
  if (what === 'bytes' && arg !== undefined && /^\d{1,9}$/.test(arg) && Number(arg) <= MAX_BYTES) {
    return reply(200, Buffer.alloc(Number(arg), 0x61), {
      'Content-Type': 'application/octet-stream',
    });
  }
  return echo(ctx);
}
