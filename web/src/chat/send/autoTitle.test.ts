import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Conversation, Message } from '../../lib/chatTypes';
import { DEFAULT_TARVO_ENDPOINT } from '../../lib/portalAddress';
import { useChatStore } from '../../stores/chatStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../../stores/settingsStore';
import { testConversation } from '../../test/chatRecords';
import { freshChatWindow, installChatHostForFile } from '../../test/chatWindow';
import { silenceConsole } from '../../test/console';
import type { TestDb } from '../../test/dbFixture';
import { chatHost, type HostRequest } from '../../test/fakeChatHost';
import { buildTitleMessages, cleanTitle, generateTitle, maybeAutoTitle } from './autoTitle';

describe('cleanTitle', () => {
  test.each([
    { raw: '  "Planning a trip to Bergen"  ', title: 'Planning a trip to Bergen' },
    { raw: "`'Budget review'`", title: 'Budget review' },
    { raw: 'Title: Rust lifetimes explained.', title: 'Rust lifetimes explained' },
    { raw: 'TITLE:   Why is the sky blue?!', title: 'Why is the sky blue' },
    { raw: 'one two three four five six seven eight nine ten', title: 'one two three four five six seven eight' },
    { raw: 'Keep   inner   spacing', title: 'Keep   inner   spacing' },
    { raw: 'x'.repeat(70), title: 'x'.repeat(60) },
    { raw: '"..."', title: '' },
  ])('$raw', ({ raw, title }) => {
    expect(cleanTitle(raw)).toBe(title);
  });
});

test('the title request carries the last four turns, cut to 400 characters', () => {
  const turns = ['a', 'b', 'c', 'd', 'e'].map((id, i) =>
    message(id, 'c1', i % 2 === 0 ? 'user' : 'assistant', id.repeat(500)),
  );
  const sent = buildTitleMessages(turns);
  expect(sent.map((m) => m.role)).toEqual(['system', 'assistant', 'user', 'assistant', 'user', 'user']);
  expect(sent[1]?.content).toBe('b'.repeat(400));
  expect(sent[0]?.content.split('\n')).toHaveLength(8);
  expect(sent.at(-1)?.content).toBe(
    'Now write the title for this conversation. Reply with the title only.',
  );
});

// --- the gate, over the real store and database ----------------------------------------------

let testDb: TestDb;
const chat = () => useChatStore.getState();

function message(id: string, convId: string, role: Message['role'], content = `text ${id}`): Message {
  return { id, convId, role, content, ts: '2025-03-01T10:00:00.000Z', tokensSaved: 0, recallCount: 0 };
}

function conversation(fields: Partial<Conversation> = {}): Conversation {
  return testConversation('c1', { title: 'First words of the chat', ...fields });
}

function turns(userCount: number): Message[] {
  const out: Message[] = [];
  for (let i = 0; i < userCount; i++) {
    out.push(message(`u${i}`, 'c1', 'user'), message(`a${i}`, 'c1', 'assistant'));
  }
  return out;
}

function titleReply(title: string, status = 200) {
  return (req: HostRequest) => {
    if (!req.url.endsWith('/v1/chat/completions')) return { status: 404, body: '', headers: {} };
    return {
      status,
      body: JSON.stringify({ choices: [{ message: { role: 'assistant', content: title } }] }),
      headers: {},
    };
  };
}

const storedTitle = () =>
  (testDb.raw().prepare("SELECT title FROM conversations WHERE id = 'c1'").get() as
    | { title: string }
    | undefined)?.title;

installChatHostForFile();

beforeEach(async () => {
  silenceConsole('warn');
  testDb = await freshChatWindow();
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, tarvoApiKey: 'tk-title-key-0001' });
});

afterEach(async () => {
  await vi.waitFor(() => undefined);
  testDb.close();
  vi.restoreAllMocks();
});

describe('maybeAutoTitle', () => {
  test.each([
    { name: 'five user messages', users: 5, conv: {}, reply: '"Trip to Bergen."', title: 'Trip to Bergen' },
    { name: 'autoTitled absent counts as true', users: 5, conv: { autoTitled: undefined }, reply: 'Trip', title: 'Trip' },
    { name: 'four user messages', users: 4, conv: {}, reply: 'Trip', title: null },
    { name: 'six user messages', users: 6, conv: {}, reply: 'Trip', title: null },
    { name: 'a title the user chose', users: 5, conv: { autoTitled: false }, reply: 'Trip', title: null },
    { name: 'a one-character title', users: 5, conv: {}, reply: '"A."', title: null },
    { name: 'the same title', users: 5, conv: {}, reply: 'First words of the chat', title: null },
  ])('$name', async ({ users, conv, reply, title }) => {
    const c = conversation(conv);
    chat().addConversation(c);
    useChatStore.setState({ activeConversationId: 'c1', messages: turns(users) });
    chatHost.http = titleReply(reply);
    await maybeAutoTitle('c1');
    await vi.waitFor(() => expect(storedTitle()).toBe(title ?? c.title));
    expect(chat().conversations[0]?.title).toBe(title ?? c.title);
    const asked = chatHost.httpRequests.filter((r) => r.url.endsWith('/v1/chat/completions'));
    expect(asked.length).toBe(users === 5 && conv.autoTitled !== false ? 1 : 0);
  });

  test('a rename while the title is asked for wins', async () => {
    chat().addConversation(conversation());
    useChatStore.setState({ activeConversationId: 'c1', messages: turns(5) });
    chatHost.http = (req) => {
      chat().renameConversation('c1', 'Mine');
      return titleReply('Trip')(req);
    };
    await maybeAutoTitle('c1');
    expect(chat().conversations[0]).toMatchObject({ title: 'Mine', autoTitled: false });
  });
});

describe('generateTitle', () => {
  test('asks the proxy with the stored key when the store holds none', async () => {
    useSettingsStore.setState({ tarvoApiKey: '', tarvoEndpoint: '' });
    chatHost.credentials.set('TARVO_API_KEY', 'tk-from-keychain-01');
    chatHost.http = titleReply('Keychain title');
    await expect(generateTitle(turns(1))).resolves.toBe('Keychain title');
    const [sent] = chatHost.httpRequests;
    expect(sent?.url).toBe(`${DEFAULT_TARVO_ENDPOINT}/v1/chat/completions`);
    expect(sent?.headers.Authorization).toBe('Bearer tk-from-keychain-01');
    expect(JSON.parse(sent?.body ?? '{}')).toMatchObject({ model: 'gpt-4o-mini' });
  });

  test.each([
    { name: 'an error status', setup: () => (chatHost.http = titleReply('Trip', 500)) },
    {
      name: 'no key anywhere',
      setup: () => useSettingsStore.setState({ tarvoApiKey: '' }),
    },
    {
      name: 'a failed request',
      setup: () =>
        (chatHost.http = () => {
          throw new Error('Request failed: timeout (url: x)');
        }),
    },
  ])('none after $name', async ({ setup }) => {
    setup();
    await expect(generateTitle(turns(1))).resolves.toBeNull();
  });
});
