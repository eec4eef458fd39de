import { describe, expect, test } from 'vitest';
import { generateReply, isNorwegian, TITLE_REQUEST } from '../src/proxy/replies';
import {
  bearer,
  proxyCaller,
  rawExchange,
  sseData,
  sseText,
  useDevServices,
  type RawResponse,
} from './support';

const r = useDevServices();

const PROMPT = [
  { role: 'system', content: 'You are helpful.' },
  { role: 'user', content: 'Explain the theorem of Pythagoras' },
];

async function chat(
  body: Record<string, unknown>,
  headers?: Record<string, string>,
): Promise<ReturnType<typeof r.proxy>> {
  const h = headers ?? (await proxyCaller(r)).headers;
  return r.proxy('/v1/chat/completions', {
    method: 'POST',
    headers: h,
    body: JSON.stringify({ model: 'gpt-4o-mini', messages: PROMPT, ...body }),
  });
}

async function rawStream(
  body: Record<string, unknown> = {},
  until?: (chunks: Buffer[]) => boolean,
): Promise<RawResponse> {
  const { headers } = await proxyCaller(r);
  return rawExchange(
    r.dev.proxyOrigin,
    r.dev.caFile,
    {
      method: 'POST',
      path: '/v1/chat/completions',
      headers,
      body: JSON.stringify({ model: 'gpt-4o-mini', messages: PROMPT, stream: true, ...body }),
    },
    until,
  );
}

const bodyOf = (res: RawResponse): string => Buffer.concat(res.chunks).toString('utf8');
const streamFault = (stream: Record<string, unknown>): Promise<string> =>
  r.control.addFault({ path: '/v1/chat/completions', stream });

describe('authentication', () => {
  test.each([
    ['no credentials', 'invalid_tarvo_key', async () => ({ 'Content-Type': 'application/json' })],
    [
      'an unknown proxy key',
      'invalid_tarvo_key',
      async () => ({ ...(await proxyCaller(r)).headers, 'X-Tarvo-Key': 'tvqk_wrong' }),
    ],
    [
      'an access token but no proxy key',
      'invalid_tarvo_key',
      async () => bearer((await proxyCaller(r)).accessToken),
    ],
    [
      'the proxy key with an unknown access token',
      'invalid_token',
      async () => ({ ...(await proxyCaller(r)).headers, Authorization: 'Bearer tvqat_nope' }),
    ],
    [
      "the proxy key with another user's token",
      'invalid_token',
      async () => ({
        ...(await proxyCaller(r)).headers,
        Authorization: `Bearer ${(await r.control.tokens('b@example.test')).access_token}`,
      }),
    ],
  ])('%s: 401 %s', async (_name, code, headers) => {
    const res = await chat({}, { 'Content-Type': 'application/json', ...(await headers()) });
    expect(res.status).toBe(401);
    expect(res.json()).toMatchObject({ error: { code } });
    // The chat tells a bad proxy key from an expired session by this text.
    expect(res.text().includes('invalid_tarvo_key')).toBe(code === 'invalid_tarvo_key');
  });

  test('an expired access token is a 401 without the proxy-key text', async () => {
    const caller = await proxyCaller(r);
    await r.control.expireTokens('access');
    const res = await chat({}, caller.headers);
    expect(res.status).toBe(401);
    expect(res.text()).not.toContain('invalid_tarvo_key');
  });

  test('the older form, the proxy key alone as bearer, is accepted', async () => {
    const caller = await proxyCaller(r);
    const res = await chat(
      {},
      { 'Content-Type': 'application/json', Authorization: `Bearer ${caller.tarvoKey}` },
    );
    expect(res.status).toBe(200);
  });

  test('a rotated key is refused, the new one accepted', async () => {
    const before = await proxyCaller(r);
    await r.control.rotateTarvoKey('tester@tarvoline.test');
    expect((await chat({}, before.headers)).status).toBe(401);
    expect((await chat({})).status).toBe(200);
  });
});

describe('one-shot answers', () => {
  test('the chat-completions shape with trust data and the figures in headers', async () => {
    const res = await chat({});
    expect(res.status).toBe(200);
    const body = res.json<{
      object: string;
      choices: { message: { role: string; content: string }; finish_reason: string }[];
      usage: Record<string, number>;
      _vrd: Record<string, unknown>;
    }>();
    expect(body.object).toBe('chat.completion');
    expect(body.choices[0]?.message.role).toBe('assistant');
    expect(body.choices[0]?.message.content).toBe(generateReply(PROMPT));
    expect(body.usage['total_tokens']).toBe(
      (body.usage['prompt_tokens'] ?? 0) + (body.usage['completion_tokens'] ?? 0),
    );
    expect(body._vrd).toMatchObject({
      confidence: { score: 82 },
      data_source_breakdown: { quarn_pct: 0, training_pct: 100 },
    });
    expect(res.headers['x-request-id']).toMatch(/^req_/);
    expect(res.headers['x-tarvo-mode']).toBe('first-turn');
    expect(Number(res.headers['x-tarvo-vrd-confidence'])).toBeGreaterThan(0);
  });

  test('every header value is visible ASCII, as the host requires', async () => {
    const res = await chat({
      messages: [
        { role: 'user', content: 'Første spørsmål om blåbær og ærfugl' },
        { role: 'assistant', content: 'Svar' },
        { role: 'user', content: 'Og hva med æøå?' },
      ],
    });
    const tarvo = Object.entries(res.headers).filter(([k]) => k.startsWith('x-tarvo-'));
    expect(tarvo.length).toBeGreaterThan(20);
    for (const [, v] of tarvo) expect(String(v)).toMatch(/^[\x20-\x7e\t]*$/);
    const sources = JSON.parse(
      Buffer.from(String(res.headers['x-tarvo-recall-sources']), 'base64').toString('latin1'),
    ) as { snippet: string }[];
    expect(sources[0]?.snippet).toBe('Første spørsmål om blåbær og ærfugl');
    expect(res.headers['x-tarvo-mode']).toBe('normal');
  });

  test.each([
    { turn: 'a first turn', messages: PROMPT, saved: false },
    {
      turn: 'a later turn',
      messages: [...PROMPT, { role: 'assistant', content: 'An answer' }, { role: 'user', content: 'And the converse?' }],
      saved: true,
    },
  ])('the figures of $turn agree with each other and with the charge', async ({ messages, saved }) => {
    const res = await chat({ messages });
    const n = (name: string) => Number(res.headers[`x-tarvo-${name}`]);
    const original = n('original-tokens');
    const tokensSaved = n('tokens-saved');
    expect(tokensSaved).toBe(original - n('compressed-tokens'));
    expect(tokensSaved > 0).toBe(saved);
    // The ratio is the share of the prompt that was saved.
    expect(n('compression-ratio')).toBeCloseTo(tokensSaved / original, 3);
    // Each amount is sent with 6 decimals, so sums of them may differ in the last one.
    expect(n('gross-savings-usd')).toBeCloseTo(n('customer-savings-usd') + n('ombrix-profit-usd'), 5);
    expect(n('customer-charge-usd')).toBeCloseTo(n('cost-basis-listprice-usd') - n('customer-savings-usd'), 5);
  });

  test('the charge comes off the balance the portal reports', async () => {
    const caller = await proxyCaller(r);
    const res = await chat({}, caller.headers);
    const after = Number(res.headers['x-tarvo-balance-after']);
    expect(after).toBeCloseTo(25 - Number(res.headers['x-tarvo-customer-charge-usd']), 6);
    const me = (await r.portal('/api/me', { headers: bearer(caller.accessToken) })).json<{
      credits: { balance: number };
    }>();
    expect(me.credits.balance).toBeCloseTo(after, 6);
  });

  test('without trust data in the body when switched off', async () => {
    await r.control.settings({ vrdInBody: false });
    expect((await chat({})).json()).not.toHaveProperty('_vrd');
  });

  test.each([
    ['an unknown model', { model: 'gpt-9' }, 404, 'not_found_error', 'model:'],
    ['a deprecated model', { model: 'gpt-3.5-turbo' }, 400, 'invalid_request_error', 'deprecated'],
    ['no messages', { messages: [] }, 400, 'invalid_request_error', 'messages'],
    [
      'a message without role',
      { messages: [{ content: 'x' }] },
      400,
      'invalid_request_error',
      'role',
    ],
  ])('%s is refused', async (_name, body, status, type, text) => {
    const res = await chat(body);
    expect(res.status).toBe(status);
    expect(res.json()).toMatchObject({ error: { type } });
    expect(res.text()).toContain(text);
  });

  test('an empty balance is a 402', async () => {
    await r.control.putUser('tester@tarvoline.test', { balance: 0 });
    const res = await chat({});
    expect(res.status).toBe(402);
    // An own-key payment is not refused for the credit balance.
    expect(
      (await chat({}, { ...(await proxyCaller(r)).headers, 'X-Payment-Method': 'own-key' })).status,
    ).toBe(200);
  });
});

describe('reply generator', () => {
  test.each([
    ['English', 'Explain the theorem of Pythagoras', false],
    ['Norwegian with letters of its own', 'Forklar Pytagoras’ læresetning', true],
    ['Norwegian without them', 'Hva er det du kan gjøre?', true],
  ])('%s prompt', (_name, prompt, norwegian) => {
    expect(isNorwegian(prompt)).toBe(norwegian);
    const text = generateReply([{ role: 'user', content: prompt }]);
    expect(text.startsWith(norwegian ? '## Svar' : '## Answer')).toBe(true);
    for (const part of ['\n### ', '**', '\n```ts\n', '\n```\n', '\\(a^2', '$$E = mc^2$$'])
      expect(text).toContain(part);
    expect(generateReply([{ role: 'user', content: prompt }])).toBe(text);
  });

  test('a title request gets a short title from the first question', () => {
    const title = generateReply([
      { role: 'system', content: 'rules' },
      { role: 'user', content: 'how do rainbows form in the sky?' },
      { role: 'assistant', content: 'Light…' },
      { role: 'user', content: TITLE_REQUEST },
    ]);
    expect(title).toBe('How do rainbows form');
  });
});

describe('streamed answers', () => {
  test('events are "data: " lines each followed by a blank line, ending with [DONE]', async () => {
    const res = await rawStream();
    expect(res.status).toBe(200);
    expect(res.head).toMatch(/\r\ncontent-type: text\/event-stream/i);
    expect(res.head).toMatch(/\r\nx-tarvo-vrd-confidence: \d+/i);
    expect(res.complete).toBe(true);
    const body = bodyOf(res);
    expect(body.endsWith('data: [DONE]\n\n')).toBe(true);
    expect(
      body
        .split('\n\n')
        .slice(0, -1)
        .every((e) => e.startsWith('data: ') && !e.includes('\n')),
    ).toBe(true);
    expect(sseText(body)).toBe(generateReply(PROMPT));
    const data = sseData(body);
    expect(JSON.parse(data[0] ?? '')).toMatchObject({
      object: 'chat.completion.chunk',
      choices: [{ delta: { role: 'assistant' } }],
    });
    expect(JSON.parse(data[data.length - 2] ?? '')).toMatchObject({
      choices: [{ finish_reason: 'stop' }],
      usage: {},
    });
  });

  test('split lines: pieces end inside lines and join to the same stream', async () => {
    await streamFault({ splitLines: true, pieceDelayMs: 0, text: 'short answer here' });
    const res = await rawStream();
    expect(res.chunks.some((c) => !c.toString('utf8').endsWith('\n'))).toBe(true);
    expect(
      res.chunks.some((c) => c.toString('utf8').startsWith('data: ') && !c.includes(0x0a)),
    ).toBe(true);
    expect(sseText(bodyOf(res))).toBe('short answer here');
  });

  test('split UTF-8: a piece ends after the lead byte of a multi-byte character', async () => {
    await streamFault({ splitUtf8: true, pieceDelayMs: 0, text: 'blåbær 🎉 ok' });
    const res = await rawStream();
    const cut = res.chunks.filter((c) => (c[c.length - 1] ?? 0) >= 0xc0);
    expect(cut.length).toBeGreaterThan(0);
    expect(() => new TextDecoder('utf-8', { fatal: true }).decode(cut[0])).toThrow();
    expect(sseText(bodyOf(res))).toBe('blåbær 🎉 ok');
  });

  test('CRLF: every line ends in CR LF', async () => {
    await streamFault({ crlf: true });
    const body = bodyOf(await rawStream());
    expect(body.replace(/\r\n/g, '')).not.toContain('\n');
    expect(body.endsWith('data: [DONE]\r\n\r\n')).toBe(true);
    expect(sseText(body)).toBe(generateReply(PROMPT));
  });

  test('noise: lines a client must ignore are interleaved, the data is the same', async () => {
    await streamFault({ noise: true });
    const body = bodyOf(await rawStream());
    for (const l of [
      ': stand-in proxy keep-alive',
      'event: completion',
      'id: 7',
      'retry: 1500',
      '\ndata:\n',
    ])
      expect(body).toContain(l);
    expect(sseText(body)).toBe(generateReply(PROMPT));
  });

  test('a last line without line feed, and no [DONE]', async () => {
    await streamFault({ tailWithoutLf: true, text: 'abc' });
    const res = await rawStream();
    const body = bodyOf(res);
    expect(res.complete).toBe(true);
    expect(body.endsWith('\n')).toBe(false);
    expect(body).not.toContain('[DONE]');
    expect(body.slice(body.lastIndexOf('\n') + 1)).toMatch(
      /^data: \{.*unterminated last line.*\}$/,
    );
  });

  test('cut: the connection drops after N content events, the body incomplete', async () => {
    await streamFault({ cutAfter: 2 });
    const res = await rawStream();
    expect(res.complete).toBe(false);
    expect(res.ended).toBe(true);
    expect(sseData(bodyOf(res))).toHaveLength(3); // the opening event and two of content
  });

  test('stall: after N content events nothing more comes, the connection stays open', async () => {
    await streamFault({ stallAfter: 1 });
    const res = await rawStream(
      {},
      (chunks) => sseData(Buffer.concat(chunks).toString('utf8')).length >= 2,
    );
    // A round trip to the same process: anything the stream was going to send without waiting
    // has been written by the time this answers.
    await r.control.log();
    expect(sseData(bodyOf(res))).toHaveLength(2);
    expect(res.ended).toBe(false);
    res.socket.destroy();
  });

  test('duration: content keeps coming until the time is up, then [DONE]', async () => {
    await streamFault({ durationMs: 200, chunkDelayMs: 10, text: 'tick ' });
    const body = bodyOf(await rawStream());
    expect(sseText(body).split('tick').length - 1).toBeGreaterThan(1);
    expect(body.endsWith('data: [DONE]\n\n')).toBe(true);
  });

  test('a paced stream of fixed pieces carries the whole text, a character beyond the basic plane kept whole', async () => {
    const text = `${'Long answers arrive in small pieces. '.repeat(2000)}🎉 end`;
    await streamFault({ chunksPerSecond: 1_000_000, pieceChars: 5, text });
    const body = bodyOf(await rawStream());
    const pieces = sseData(body)
      .filter((d) => d !== '[DONE]')
      .map((d) => (JSON.parse(d) as { choices: { delta: { content?: string } }[] }).choices[0]?.delta.content)
      .filter((c): c is string => c !== undefined && c !== '');
    expect(pieces.join('')).toBe(text);
    expect(pieces.every((p) => p.length === 5 || p.length === 6 || p === pieces.at(-1))).toBe(true);
    expect(pieces.some((p) => p.includes('🎉'))).toBe(true);
    expect(body.endsWith('data: [DONE]\n\n')).toBe(true);
  });

  test.each([{ chunksPerSecond: 0 }, { pieceChars: 0 }, { chunksPerSecond: 2.5 }])(
    'a pace or piece size that is not a positive whole number is refused: %o',
    async (stream) => {
      await expect(r.control.addFault({ path: '/v1/chat/completions', stream })).rejects.toThrow();
    },
  );

  test('an error status comes as a plain JSON answer, no event stream', async () => {
    await r.control.addFault({ path: '/v1/chat/completions', preset: 'insufficient_balance' });
    const res = await rawStream();
    expect(res.status).toBe(402);
    expect(res.head).toMatch(/\r\ncontent-type: application\/json/i);
    expect(JSON.parse(bodyOf(res))).toMatchObject({ error: { code: 'insufficient_balance' } });
  });
});

describe('status switches', () => {
  test.each([
    [
      { preset: 'invalid_tarvo_key' },
      401,
      (b: string) => expect(b).toContain('invalid_tarvo_key'),
      undefined,
    ],
    [
      { preset: 'session_expired' },
      401,
      (b: string) => expect(b).not.toContain('invalid_tarvo_key'),
      undefined,
    ],
    [
      { preset: 'insufficient_balance' },
      402,
      (b: string) => expect(b).toContain('insufficient_balance'),
      undefined,
    ],
    [
      { preset: 'rate_limit', retryAfter: 12.2 },
      429,
      (b: string) => expect(JSON.parse(b)).toMatchObject({ retry_after: 12.2 }),
      undefined,
    ],
    [
      { preset: 'rate_limit', retryAfter: 30, retryAfterIn: 'header' },
      429,
      (b: string) => expect(b).not.toContain('retry_after'),
      '30',
    ],
    [
      { preset: 'rate_limit', retryAfter: 4.5, retryAfterIn: 'both' },
      429,
      (b: string) => expect(b).toContain('4.5'),
      '5',
    ],
    [
      { status: 503, body: 'upstream down' },
      503,
      (b: string) => expect(b).toBe('upstream down'),
      undefined,
    ],
  ])('%j', async (rule, status, checkBody, retryAfter) => {
    await r.control.addFault({ path: '/v1/chat/completions', ...rule });
    const res = await chat({});
    expect(res.status).toBe(status);
    checkBody(res.text());
    expect(res.headers['retry-after']).toBe(retryAfter);
  });

  test('a rule lasts for its number of calls, then the normal answer returns', async () => {
    await r.control.addFault({ path: '/v1/chat/completions', status: 500, times: 2 });
    const statuses = [];
    for (let i = 0; i < 3; i++) statuses.push((await chat({})).status);
    expect(statuses).toEqual([500, 500, 200]);
  });

  test('a rule only hits its own server, method and path', async () => {
    await r.control.addFault({ path: '/health', server: 'portal', status: 500 });
    await r.control.addFault({ path: '/api/me', method: 'PUT', status: 500, times: null });
    await r.control.addFault({ path: '/api/catalog/*', server: 'proxy', status: 500, times: null });
    const t = (await r.control.tokens()).access_token;
    expect((await r.portal('/api/me', { headers: bearer(t) })).status).toBe(200);
    expect((await r.portal('/api/catalog/v1/version')).status).toBe(200);
    expect((await r.proxy('/health')).status).toBe(200);
  });

  test('malformed: the answer is no longer JSON', async () => {
    await r.control.addFault({ path: '/api/catalog/v1/version', malformed: true });
    const res = await r.portal('/api/catalog/v1/version');
    expect(res.status).toBe(200);
    expect(() => res.json()).toThrow();
    expect((await r.portal('/api/catalog/v1/version')).json()).toHaveProperty('version');
  });

  test('a prefix rule with a delay still answers normally', async () => {
    await r.control.addFault({ path: '/api/catalog/*', delayMs: 30 });
    const res = await r.portal('/api/catalog/v1/version');
    expect(res.status).toBe(200);
    const [entry] = await r.control.log({ path: '/api/catalog/v1/version' });
    expect(entry?.note['fault']).toMatch(/^f\d+$/);
  });

  test('a hanging rule never answers, and the other paths answer meanwhile', async () => {
    await r.control.addFault({ path: '/api/catalog/*', hang: true, times: null });
    // Settles only when the listener closes its connections at the end of the file.
    let settled = false;
    void r.portal('/api/catalog/v1/version').then(
      () => (settled = true),
      () => (settled = true),
    );
    const arrived = async () =>
      (await r.control.call<{ rules: { used: number }[] }>('GET', '/faults')).rules[0]?.used === 1;
    while (!(await arrived())) await new Promise((resolve) => setTimeout(resolve, 20));
    expect((await r.portal('/api/health')).status).toBe(200);
    expect(settled).toBe(false);
  });

  test.each([
    [{ path: 'no-slash' }],
    [{ path: '/x', status: 99 }],
    [{ path: '/x', times: 0 }],
    [{ path: '/x', preset: 'teapot' }],
    [{ path: '/x', stream: { wobble: true } }],
    [{ path: '/x', delayMs: -1 }],
    [{ path: '/x', hang: 'yes' }],
  ])('an invalid rule %j is refused', async (rule) => {
    await expect(r.control.addFault(rule)).rejects.toThrow(/ 400 /);
  });
});
