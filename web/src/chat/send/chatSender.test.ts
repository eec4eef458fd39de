// The send path over the real stores and a real database; only the host (its command channel and
// events) and, outside the shell, the page's fetch are scripted.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { translate } from '../../i18n/dictionary';
import { resetProviderDetection } from '../../lib/providers/providers';
import { resetCatalogCache } from '../../lib/providers/catalogClient';
import type { Message } from '../../lib/chatTypes';
import { DEFAULT_TARVO_ENDPOINT } from '../../lib/portalAddress';
import { useChatStore } from '../../stores/chatStore';
import { initialKnowledgeState, useKnowledgeStore } from '../../stores/knowledgeStore';
import { INITIAL_MODEL_STATE, useModelStore } from '../../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../../stores/settingsStore';
import { testModel } from '../../test/chatRecords';
import { freshChatWindow, installChatHostForFile } from '../../test/chatWindow';
import { silenceConsole } from '../../test/console';
import type { TestDb } from '../../test/dbFixture';
import {
  chatHost,
  installChatHost,
  uninstallChatHost,
  type StreamCall,
} from '../../test/fakeChatHost';
import { REVEAL_TICK_MS } from './reveal';
import { STREAM_TIMEOUT_MS } from './answerStream';
import { invalidateBillingSettings } from '../../lib/billing/billingSettings';
import { CUSTOMER_TYPE_WAIT_MS, createChatSender, type ChatSender } from './chatSender';

const en = (key: string) => translate('en', key);
const PROXY_KEY = 'tk-proxy-key-0001';
const ACCESS_TOKEN = 'at-access-token-0001';

let testDb: TestDb;
const chat = () => useChatStore.getState();
const settings = () => useSettingsStore.getState();

interface StoredMessage {
  id: string;
  conv_id: string;
  role: string;
  content: string;
  tokens_saved: number | null;
  model_used: string | null;
  customer_charge: number | null;
}

function stored(): StoredMessage[] {
  return testDb.raw().prepare('SELECT * FROM messages ORDER BY rowid').all() as StoredMessage[];
}

function storedAnswers(): string[] {
  return stored()
    .filter((m) => m.role === 'assistant')
    .map((m) => m.content);
}

const answerInStore = (): Message | undefined =>
  chat().messages.filter((m) => m.role === 'assistant').at(-1);

// Lets the started work (store writes, listener registrations) run without moving the clock.
async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
  await vi.advanceTimersByTimeAsync(0);
}

// Waits for the host to receive its `count`-th stream request, without moving the clock.
async function nextStream(count: number): Promise<StreamCall> {
  for (let i = 0; i < 50 && chatHost.streams.length < count; i++) await settle();
  expect(chatHost.streams).toHaveLength(count);
  return chatHost.lastStream();
}

// Reveals everything queued and lets the send finish.
async function finishSend(done: Promise<void>): Promise<void> {
  for (let i = 0; i < 400; i++) {
    let finished = false;
    void done.then(() => (finished = true));
    await vi.advanceTimersByTimeAsync(REVEAL_TICK_MS);
    if (finished) break;
  }
  await done;
  await settle();
}

function send(sender: ChatSender, text: string): Promise<void> {
  return sender.sendMessage({ text });
}

installChatHostForFile();

let errorLog: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  vi.useFakeTimers();
  errorLog = silenceConsole('warn', 'info', 'error').error;
  testDb = await freshChatWindow();
  chatHost.credentials.set('AUTH_TOKEN', ACCESS_TOKEN);
  localStorage.setItem('tvq_auth_expires_at', String(Date.now() + 3_600_000));
  resetCatalogCache();
  resetProviderDetection();
  useKnowledgeStore.setState(initialKnowledgeState());
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, tarvoApiKey: PROXY_KEY, creditBalance: 5 });
  useModelStore.setState({ ...INITIAL_MODEL_STATE, isLoaded: true, models: [testModel()] });
});

afterEach(async () => {
  chatHost.reset();
  await settle();
  vi.useRealTimers();
  localStorage.clear();
  testDb.close();
  vi.restoreAllMocks();
});

describe('a streamed answer', () => {
  test('goes through the proxy, reveals its text and is stored with its figures', async () => {
    const sender = createChatSender();
    const done = send(sender, '  Hello there  ');
    const call = await nextStream(1);

    // Every listener is in place before the request goes out.
    const order = chatHost.commands
      .map((c) => (c.cmd === 'plugin:event|listen' ? String(c.args.event) : c.cmd))
      .filter((c) => c.startsWith('chat-stream') || c === 'stream_chat_request');
    expect(order).toEqual([
      'chat-stream-chunk',
      'chat-stream-headers',
      'chat-stream-error',
      'chat-stream-done',
      'stream_chat_request',
    ]);
    expect(call.req.url).toBe(`${DEFAULT_TARVO_ENDPOINT}/v1/chat/completions`);
    expect(call.req.method).toBe('POST');
    const convId = chat().activeConversationId;
    expect(Object.entries(call.req.headers)).toEqual([
      ['Content-Type', 'application/json'],
      ['X-Tarvo-Key', PROXY_KEY],
      ['Authorization', `Bearer ${ACCESS_TOKEN}`],
      ['X-Client-Id', 'tvq'],
      ['X-Tarvo-Budget', '3'],
      ['X-Client-Request-Id', expect.stringMatching(/^[0-9a-f-]{36}$/)],
      ['X-Tarvo-Conversation-Id', convId],
    ]);
    const body = JSON.parse(call.req.body ?? '{}') as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(['model', 'messages', 'stream']);
    expect(body).toMatchObject({ model: 'gpt-4o-mini', stream: true });
    expect(body.messages).toEqual([
      { role: 'system', content: expect.stringContaining('Tarvoline (TVQ)') },
      { role: 'user', content: 'Hello there' },
    ]);
    expect(chat().isLoading).toBe(true);

    call.headers({
      'x-tarvo-tokens-saved': '120',
      'x-tarvo-customer-charge-usd': '0.002',
      'x-tarvo-balance-after': '4.5',
      'x-tarvo-memory-usage': '2048',
    });
    call.chunk('Hi ').chunk('there, ').data('not json').chunk('friend.').finish();
    await finishSend(done);

    expect(chat().conversations[0]).toMatchObject({ id: convId, title: 'Hello there' });
    expect(stored()).toMatchObject([
      { role: 'user', content: 'Hello there', conv_id: convId },
      {
        role: 'assistant',
        content: 'Hi there, friend.',
        tokens_saved: 120,
        customer_charge: 0.002,
        model_used: 'gpt-4o-mini',
      },
    ]);
    expect(answerInStore()).toMatchObject({ content: 'Hi there, friend.', tokensSaved: 120 });
    expect(chat().totalTokensSaved).toBe(120);
    expect(chat().memoryPoints).toEqual([{ turn: 2, memory: 2048 }]);
    expect(settings().creditBalance).toBe(4.5);
    expect(chat().isLoading).toBe(false);
    expect(sender.isSending()).toBe(false);
    expect(chatHost.count('plugin:event|unlisten')).toBe(4);
  });

  // The proxy key and the access token go only to the proxy's own host; any other configured
  // address gives way to the built-in one.
  test.each([
    { endpoint: `https://${__TVQ_BUILD__.proxyHost}:9443`, sentTo: `https://${__TVQ_BUILD__.proxyHost}:9443` },
    { endpoint: `https://evil${__TVQ_BUILD__.proxyHost}`, sentTo: DEFAULT_TARVO_ENDPOINT },
    { endpoint: `https://a.${__TVQ_BUILD__.proxyHost}`, sentTo: DEFAULT_TARVO_ENDPOINT },
    { endpoint: `https://${__TVQ_BUILD__.proxyHost}.evil.example`, sentTo: DEFAULT_TARVO_ENDPOINT },
    { endpoint: `http://${__TVQ_BUILD__.proxyHost}`, sentTo: DEFAULT_TARVO_ENDPOINT },
    { endpoint: __TVQ_BUILD__.siteOrigin, sentTo: DEFAULT_TARVO_ENDPOINT },
  ])('with the proxy address $endpoint the key and token go to $sentTo', async ({ endpoint, sentTo }) => {
    useSettingsStore.setState({ tarvoEndpoint: endpoint });
    const done = send(createChatSender(), 'Hello');
    const call = await nextStream(1);
    expect(call.req.url).toBe(`${sentTo}/v1/chat/completions`);
    expect(call.req.headers).toMatchObject({ 'X-Tarvo-Key': PROXY_KEY, Authorization: `Bearer ${ACCESS_TOKEN}` });
    call.finish();
    await finishSend(done);
  });

  test('pinned knowledge goes in as a second system message and is kept whole', async () => {
    useKnowledgeStore.setState({
      documents: [
        { id: 'k1', filename: 'notes.md', content: 'The launch is on Friday.', pinned: true, createdAt: '2025-01-01T00:00:00.000Z' },
        { id: 'k2', filename: 'draft.md', content: 'Not pinned.', pinned: false, createdAt: '2025-01-02T00:00:00.000Z' },
      ],
    });
    const done = send(createChatSender(), 'When is the launch?');
    const call = await nextStream(1);
    const body = JSON.parse(call.req.body ?? '{}') as { messages: { content: string }[] };
    expect(body.messages[1]).toEqual({
      role: 'system',
      content:
        'Use the following reference documents as context:\n\n[notes.md]\nThe launch is on Friday.',
    });
    expect(call.req.headers['X-Tarvo-Preserve-System']).toBe('1');
    call.finish();
    await finishSend(done);
  });

  test('direct mode sends the provider key to the provider and ignores proxy headers', async () => {
    chatHost.http = (req) =>
      req.url.includes('/catalog/v1/bootstrap')
        ? {
            status: 200,
            body: JSON.stringify({
              providers: [
                {
                  id: 'openai',
                  display_name: 'OpenAI',
                  api_base_url: 'https://api.openai.com',
                  api_key_prefix: 'sk-',
                },
              ],
              models: [],
              defaults: {},
            }),
            headers: {},
          }
        : { status: 404, body: '', headers: {} };
    useSettingsStore.setState({
      apiMode: 'own-key',
      useProxy: false,
      providerKeys: [{ provider: 'openai', key: 'sk-own-provider-key-01', active: true }],
    });
    const done = send(createChatSender(), 'Hi');
    const call = await nextStream(1);
    expect(call.req.url).toBe('https://api.openai.com/v1/chat/completions');
    expect(call.req.headers.Authorization).toBe('Bearer sk-own-provider-key-01');
    expect(call.req.headers['X-Tarvo-Key']).toBeUndefined();
    call.headers({ 'x-tarvo-tokens-saved': '50' }).chunk('Direct answer').finish();
    await finishSend(done);
    expect(stored().at(-1)).toMatchObject({ content: 'Direct answer', tokens_saved: 0 });
    expect(chat().totalTokensSaved).toBe(0);
  });

  test('the answer is collected and stored in its own conversation when another is opened', async () => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    const convId = chat().activeConversationId;
    call.chunk('First part. ');
    await vi.advanceTimersByTimeAsync(REVEAL_TICK_MS * 20);
    chat().setActiveConversation('elsewhere', { skipLoad: true });
    call.chunk('Second part.').finish();
    await finishSend(done);
    expect(chat().messages).toEqual([]);
    expect(stored().at(-1)).toMatchObject({ conv_id: convId, content: 'First part. Second part.' });
  });
});

describe('the customer type', () => {
  const billing = (req: { url: string }) => req.url.includes('/billing');

  test('a portal that does not answer holds the request up no longer than the wait', async () => {
    invalidateBillingSettings();
    const notFound = { status: 404, body: '', headers: {} };
    let hold = true;
    let answerLate = () => {};
    chatHost.http = (req) =>
      billing(req) && hold
        ? new Promise((resolve) => (answerLate = () => resolve(notFound)))
        : notFound;
    const done = send(createChatSender(), 'Hello');
    await settle();
    expect(chatHost.streams).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(CUSTOMER_TYPE_WAIT_MS);
    const call = await nextStream(1);
    expect(call.req.headers).not.toHaveProperty('X-Payment-Method');
    call.finish();
    await finishSend(done);
    hold = false;
    answerLate();
    await settle();
  });

  test('an answer within the wait is used', async () => {
    invalidateBillingSettings();
    chatHost.http = (req) =>
      billing(req)
        ? { status: 200, body: JSON.stringify({ customer_type: 'api' }), headers: {} }
        : { status: 404, body: '', headers: {} };
    const done = send(createChatSender(), 'Hello');
    const call = await nextStream(1);
    expect(call.req.headers).toHaveProperty('X-Payment-Method', 'own-key');
    call.finish();
    await finishSend(done);
    invalidateBillingSettings();
  });
});

describe('while an answer streams', () => {
  const lost = () => en('chatErrors.streamConnectionLost');
  const portalSaw = (text: string) => chatHost.httpRequests.some((r) => (r.body ?? '').includes(text));

  test('its row holds the text shown with the lost-connection notice, a second behind at most', async () => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    await settle();
    // From the start the row says what it must should the program end now.
    expect(storedAnswers()).toEqual([lost()]);

    call.chunk('[CTX] engine line\nFirst part. ');
    await vi.advanceTimersByTimeAsync(1000);
    expect(storedAnswers()).toEqual([`First part.\n\n${lost()}`]);
    call.chunk('Second part.');
    await vi.advanceTimersByTimeAsync(1000);
    expect(storedAnswers()).toEqual([`First part. Second part.\n\n${lost()}`]);
    // Partial text never goes to the portal.
    expect(portalSaw('First part.')).toBe(false);

    call.finish();
    await finishSend(done);
    expect(storedAnswers()).toEqual(['First part. Second part.']);
  });

  test('at most one write a second, however fast the text comes', async () => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    await settle();
    const writes = () => chatHost.commands.filter((c) => c.cmd === 'plugin:sql|execute' && String(c.args.query).startsWith('INSERT OR REPLACE INTO messages')).length;
    const before = writes();
    for (let i = 0; i < 100; i++) {
      call.chunk(`piece ${i} `);
      await vi.advanceTimersByTimeAsync(REVEAL_TICK_MS * 2);
    }
    // 100 pieces over 3.2 s of reveal ticks.
    expect(writes() - before).toBeLessThanOrEqual(4);
    call.finish();
    await finishSend(done);
  });

  test('the conversation opened again meanwhile shows the text received, not the stored row', async () => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    const convId = chat().activeConversationId ?? '';
    call.chunk('Shown so far.');
    await vi.advanceTimersByTimeAsync(1500);
    chat().setActiveConversation('elsewhere', { skipLoad: true });
    chat().setActiveConversation(convId);
    for (let i = 0; i < 10; i++) await settle();
    expect(answerInStore()?.content).toBe('Shown so far.');
    call.finish();
    await finishSend(done);
    expect(storedAnswers()).toEqual(['Shown so far.']);
  });

  test('a read-back of an earlier row, issued before the latest write landed, is not shown', async () => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    await settle();
    call.chunk('First part. ');
    await vi.advanceTimersByTimeAsync(1000);
    expect(storedAnswers()).toEqual([`First part.\n\n${lost()}`]);
    // The open conversation's messages come back from a read that saw the first row only.
    const id = answerInStore()?.id;
    useChatStore.setState((s) => ({ messages: s.messages.map((m) => (m.id === id ? { ...m, content: lost() } : m)) }));
    expect(answerInStore()?.content).toBe('First part. ');
    call.chunk('Second part.');
    await vi.advanceTimersByTimeAsync(REVEAL_TICK_MS * 20);
    expect(answerInStore()?.content).toBe('First part. Second part.');
    call.finish();
    await finishSend(done);
    expect(storedAnswers()).toEqual(['First part. Second part.']);
  });
});

describe('the title of the conversation', () => {
  test.each([
    {
      name: 'a new conversation takes the first 40 characters and "..."',
      open: null,
      text: 'a'.repeat(41),
      title: `${'a'.repeat(40)}...`,
    },
    { name: 'a text of 40 characters stays whole', open: null, text: 'b'.repeat(40), title: 'b'.repeat(40) },
    { name: 'the English placeholder', open: 'New conversation', text: 'Trip plans', title: 'Trip plans' },
    { name: 'the Norwegian placeholder', open: 'Ny samtale', text: 'Reiseplaner', title: 'Reiseplaner' },
    { name: 'a title of its own stays', open: 'Budget', text: 'Trip plans', title: 'Budget' },
  ])('$name', async ({ open, text, title }) => {
    if (open !== null) {
      chat().addConversation({ id: 'c1', title: open, createdAt: 'x', updatedAt: 'x', autoTitled: false });
      chat().setActiveConversation('c1', { skipLoad: true });
    }
    const done = send(createChatSender(), text);
    (await nextStream(1)).chunk('ok').finish();
    await finishSend(done);
    expect(chat().conversations[0]?.title).toBe(title);
    if (open !== null && title !== open) expect(chat().conversations[0]?.autoTitled).toBe(true);
  });
});

describe('the 120 s wait', () => {
  test.each([
    { name: 'a silent stream ends with the time-out text', partial: null },
    { name: 'text that arrived stays the answer', partial: 'Partial answer' },
  ])('$name', async ({ partial }) => {
    // A host that only notices the abort when something more arrives.
    chatHost.onAbort = () => {};
    const sender = createChatSender();
    const done = send(sender, 'Slow question');
    const call = await nextStream(1);
    if (partial !== null) call.chunk(partial);
    await vi.advanceTimersByTimeAsync(STREAM_TIMEOUT_MS - 1);
    expect(chatHost.count('abort_chat_stream')).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(chatHost.count('abort_chat_stream')).toBe(1);
    // Whatever the host still sends for this stream is not part of the answer.
    call.chunk(' late text').finish();
    await finishSend(done);
    const expected = partial ?? en('chatErrors.streamTimeout');
    expect(storedAnswers()).toEqual([expected]);
    expect(answerInStore()?.content).toBe(expected);
    expect(chat().isLoading).toBe(false);
    expect(sender.isSending()).toBe(false);
  });
});

describe('stop', () => {
  test.each([
    { name: 'before any text', partial: null, answer: '[Stopped]' },
    { name: 'after some text', partial: 'Some text', answer: 'Some text' },
  ])('$name', async ({ partial, answer }) => {
    // The host has not noticed the abort yet: the send ends anyway.
    chatHost.onAbort = () => {};
    const sender = createChatSender();
    const done = send(sender, 'Long essay please');
    const call = await nextStream(1);
    if (partial !== null) call.chunk(partial);
    sender.stopGeneration();
    await finishSend(done);
    expect(chatHost.count('abort_chat_stream')).toBe(1);
    expect(chat().isLoading).toBe(false);
    expect(sender.isSending()).toBe(false);
    call.chunk(' more').finish();
    await settle();
    expect(storedAnswers()).toEqual([answer]);
    expect(answerInStore()?.content).toBe(answer);
  });
});

describe('late events of an ended stream', () => {
  test('never reach the next answer: the next request waits for the old stream to end', async () => {
    chatHost.onAbort = () => {};
    const sender = createChatSender();
    const first = send(sender, 'First');
    const old = await nextStream(1);
    await vi.advanceTimersByTimeAsync(STREAM_TIMEOUT_MS);
    await finishSend(first);

    const second = send(sender, 'Second');
    await settle();
    expect(chatHost.count('plugin:event|listen')).toBe(8);
    // Still running in the host: its events come in while the second send listens.
    expect(chatHost.streams).toHaveLength(1);
    old.chunk('stale words').error({ detail: 'reset', kind: 'stream_io' }).finish();
    const fresh = await nextStream(2);
    fresh.chunk('fresh words').finish();
    await finishSend(second);

    expect(storedAnswers()).toEqual([en('chatErrors.streamTimeout'), 'fresh words']);
    expect(answerInStore()?.content).toBe('fresh words');
  });
});

describe('errors of the stream', () => {
  const status = (code: number, body: unknown) => ({
    body: typeof body === 'string' ? body : JSON.stringify(body),
    status: code,
  });

  test.each([
    {
      name: 'out of credits opens the buy dialog',
      partial: null,
      error: status(402, { error: { message: 'Insufficient balance' } }),
      answer: en('chat.insufficientBalance'),
      check: () => expect(settings()).toMatchObject({ showBuyCreditsModal: true, buyCreditsReason: 'lowBalance' }),
    },
    {
      name: 'a rate limit names its wait',
      partial: null,
      error: status(429, { retry_after: 12.2 }),
      answer: en('rateLimit.body').replace('{seconds}', '13'),
      check: () => expect(settings().rateLimitInfo).toMatchObject({ retryAfterSec: 13 }),
    },
    {
      name: 'a cut stream keeps the text it delivered',
      partial: 'Half an answer',
      error: { detail: 'Connection reset by peer', kind: 'stream_io' },
      answer: `Half an answer\n\n${en('chatErrors.streamConnectionLost')}`,
      check: () => undefined,
    },
    {
      name: 'a server error',
      partial: null,
      error: status(500, 'Upstream exploded'),
      answer: `${en('chat.apiError')}: Upstream exploded`,
      check: () => undefined,
    },
  ])('$name', async ({ partial, error, answer, check }) => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    if (partial !== null) call.chunk(partial);
    call.error(error).finish();
    await finishSend(done);
    expect(storedAnswers()).toEqual([answer]);
    expect(answerInStore()?.content).toBe(answer);
    check();
  });

  test('a refused proxy key is fetched again in the background', async () => {
    chatHost.http = (req) =>
      req.url.includes('api/account/tarvo-key')
        ? { status: 200, body: JSON.stringify({ tarvoKey: 'tk-new-key-0002' }), headers: {} }
        : { status: 404, body: '', headers: {} };
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    call.error(status(401, { error: { code: 'invalid_tarvo_key' } })).finish();
    await finishSend(done);
    await vi.waitFor(() =>
      expect(answerInStore()?.content).toBe(en('chat.tarvoKeyRefreshedRetry')),
    );
    expect(settings().tarvoApiKey).toBe('tk-new-key-0002');
    expect(storedAnswers()).toEqual([en('chat.refreshingTarvoKey')]);
    const logged = JSON.stringify(vi.mocked(console.info).mock.calls);
    expect(logged).not.toContain('tk-new-key');
    expect(logged).not.toContain(PROXY_KEY);
  });

  test('a refused session renews the tokens and warns when that fails', async () => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    call.error(status(401, { error: { message: 'token expired' } })).finish();
    await finishSend(done);
    expect(storedAnswers()).toEqual([en('chat.sessionExpired')]);
    await vi.waitFor(() => expect(settings().sessionWarning).toBe(true));
  });

  test('the logged payload carries no key', async () => {
    const done = send(createChatSender(), 'Question');
    const call = await nextStream(1);
    call.error(status(400, `bad key ${PROXY_KEY} / sk-ab***********wxyz`)).finish();
    await finishSend(done);
    const logged = JSON.stringify(errorLog.mock.calls);
    expect(logged).toContain('[InputBar] chat-stream-error payload:');
    expect(logged).not.toContain(PROXY_KEY);
    expect(logged).not.toContain('wxyz');
    expect(storedAnswers()[0]).not.toContain(PROXY_KEY);
  });

  test('a refused request appends the host text', async () => {
    chatHost.onStream = (call) => call.reject('Refusing stream request to unapproved host: x');
    const done = send(createChatSender(), 'Question');
    await finishSend(done);
    expect(storedAnswers()).toEqual([
      `${en('chat.apiError')}: Refusing stream request to unapproved host: x`,
    ]);
  });

  test('a listener that cannot be registered ends the send before any request', async () => {
    chatHost.refuseListen.add('chat-stream-headers');
    const done = send(createChatSender(), 'Question');
    await finishSend(done);
    expect(chatHost.streams).toHaveLength(0);
    expect(storedAnswers()).toEqual([`${en('chat.apiError')}: cannot listen to chat-stream-headers`]);
    expect(errorLog).toHaveBeenCalledWith(
      '[InputBar] Failed to register headers listener:',
      expect.anything(),
    );
    expect(chat().isLoading).toBe(false);
  });
});

describe('a send that ends before the request', () => {
  test.each([
    {
      name: 'proxy mode without a proxy key',
      setup: () => useSettingsStore.setState({ tarvoApiKey: '' }),
      answer: 'chat.noTarvoKey',
    },
    {
      // The portal knows of an active key, this machine holds no key text for it.
      name: 'direct mode without a provider key at hand',
      setup: () =>
        useSettingsStore.setState({
          apiMode: 'own-key',
          useProxy: false,
          providerKeys: [
            { provider: 'openai', key: '', active: true, syncedFromRemote: true },
            { provider: 'mistral', key: 'mk-off-0001', active: false },
          ],
        }),
      answer: 'chat.noApiKey',
    },
    {
      name: 'a model that can no longer be used',
      setup: () => useSettingsStore.setState({ creditBalance: 0 }),
      answer: 'chat.modelInactiveError',
    },
  ])('$name', async ({ setup, answer }) => {
    setup();
    const sender = createChatSender();
    await send(sender, 'Hello');
    await settle();
    expect(chatHost.streams).toHaveLength(0);
    expect(stored().map((m) => [m.role, m.content])).toEqual([
      ['user', 'Hello'],
      ['assistant', en(answer)],
    ]);
    expect(chat().isLoading).toBe(false);
    expect(sender.isSending()).toBe(false);
  });

  test.each([
    { name: 'blank text', text: '   ', setup: () => undefined },
    { name: 'an answer in progress', text: 'Hi', setup: () => chat().setLoading(true) },
    {
      name: 'the buy dialog open',
      text: 'Hi',
      setup: () => settings().setShowBuyCreditsModal(true, 'userInitiated'),
    },
  ])('nothing happens with $name', async ({ text, setup }) => {
    setup();
    await send(createChatSender(), text);
    await settle();
    expect(stored()).toEqual([]);
    expect(chat().conversations).toEqual([]);
  });

  test('a second send while one runs does nothing', async () => {
    const sender = createChatSender();
    const first = send(sender, 'One');
    const call = await nextStream(1);
    await send(sender, 'Two');
    call.chunk('answer').finish();
    await finishSend(first);
    expect(stored().map((m) => m.content)).toEqual(['One', 'answer']);
  });
});

describe('outside the desktop shell', () => {
  test.each([
    { name: 'with the event channel the answer streams', shell: true },
    { name: 'without it the same request goes out once, unstreamed', shell: false },
  ])('$name', async ({ shell }) => {
    const fetched: { url: string; headers: Record<string, string> }[] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      fetched.push({ url, headers: init.headers as Record<string, string> });
      return new Response(
        JSON.stringify({ choices: [{ message: { role: 'assistant', content: 'One-shot answer' } }] }),
        { status: 200, headers: { 'x-tarvo-tokens-saved': '30' } },
      );
    });
    if (!shell) uninstallChatHost();
    try {
      const done = send(createChatSender(), 'Question');
      if (shell) (await nextStream(1)).chunk('Streamed answer').finish();
      await finishSend(done);
    } finally {
      installChatHost();
      vi.unstubAllGlobals();
    }
    if (shell) {
      expect(fetched).toEqual([]);
      expect(storedAnswers()).toEqual(['Streamed answer']);
      return;
    }
    expect(chatHost.streams).toHaveLength(0);
    expect(fetched).toHaveLength(1);
    expect(fetched[0]?.url).toBe(`${DEFAULT_TARVO_ENDPOINT}/v1/chat/completions`);
    expect(fetched[0]?.headers).toMatchObject({
      'X-Tarvo-Budget': '3',
      'X-Tarvo-Conversation-Id': chat().activeConversationId,
    });
    expect(stored().at(-1)).toMatchObject({ content: 'One-shot answer', tokens_saved: 30 });
    expect(chat().totalTokensSaved).toBe(30);
  });
});
