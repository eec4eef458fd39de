// Passing a chat request on to a real OpenAI-compatible service instead of the reply generator.
// The upstream's status and body are relayed as they come (streamed or not); none of the
// proxy's own figures are added, only "X-Request-Id".
import { request as httpRequest, type IncomingMessage } from 'node:http';
import { request as httpsRequest } from 'node:https';
import type { StreamReply } from '../http';

export interface Upstream {
  /** Base address in the OpenAI client's form, e.g. https://api.openai.com/v1 */
  baseUrl: string;
  apiKey: string | null;
  /** Model sent upstream in place of the one the client asked for. */
  model: string | null;
}

/** The upstream named by the environment, or null (then the generator answers). */
export function upstreamFromEnv(env: NodeJS.ProcessEnv = process.env): Upstream | null {
  const base = env['TVQ_PROXY_UPSTREAM']?.trim();
  if (base === undefined || base === '') return null;
  const url = new URL(base); // throws on a malformed address: better at start than per request
  if (url.protocol !== 'https:' && url.protocol !== 'http:') {
    throw new Error('TVQ_PROXY_UPSTREAM must be an http or https address');
  }
  return {
    baseUrl: base.replace(/\/+$/, ''),
    apiKey: env['TVQ_PROXY_UPSTREAM_KEY']?.trim() || null,
    model: env['TVQ_PROXY_UPSTREAM_MODEL']?.trim() || null,
  };
}

const RELAYED_HEADERS = ['content-type', 'retry-after'];

export function relayToUpstream(
  upstream: Upstream,
  body: Record<string, unknown>,
  requestId: string,
): Promise<StreamReply> {
  const target = new URL(`${upstream.baseUrl}/chat/completions`);
  const payload = Buffer.from(
    JSON.stringify(upstream.model === null ? body : { ...body, model: upstream.model }),
    'utf8',
  );
  const send = target.protocol === 'https:' ? httpsRequest : httpRequest;
  return new Promise((resolve) => {
    const req = send(target, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'Content-Length': String(payload.length),
        Accept: body['stream'] === true ? 'text/event-stream' : 'application/json',
        ...(upstream.apiKey === null ? {} : { Authorization: `Bearer ${upstream.apiKey}` }),
      },
    });
    req.on('response', (up: IncomingMessage) => {
      const headers: Record<string, string> = { 'X-Request-Id': requestId };
      for (const name of RELAYED_HEADERS) {
        const v = up.headers[name];
        if (typeof v === 'string') headers[name] = v;
      }
      resolve({
        kind: 'stream',
        status: up.statusCode ?? 502,
        headers,
        write: (res, signal) =>
          new Promise<void>((done) => {
            const stop = (): void => {
              up.destroy();
              done();
            };
            signal.addEventListener('abort', stop, { once: true });
            up.on('data', (b: Buffer) => res.write(b));
            up.on('end', () => {
              signal.removeEventListener('abort', stop);
              res.end();
              done();
            });
            up.on('error', () => {
              // The upstream broke off: so does the answer.
              res.socket?.destroy();
              done();
            });
          }),
      });
    });
    req.on('error', (e) => {
      const message = `upstream ${target.host} could not be reached: ${e.message}`;
      const buf = Buffer.from(JSON.stringify({ error: { message, type: 'upstream_error' } }));
      resolve({
        kind: 'stream',
        status: 502,
        headers: { 'Content-Type': 'application/json; charset=utf-8', 'X-Request-Id': requestId },
        write: async (res) => {
          res.end(buf);
        },
      });
    });
    req.end(payload);
  });
}
