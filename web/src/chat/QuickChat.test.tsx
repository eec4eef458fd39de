import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { encodeProviderKeyEntry, PROVIDER_KEYCHAIN_NAMES } from '../lib/providers/providerKeyEntry';
import { EXPIRES_AT_KEY } from '../lib/auth/tokenStore';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { INITIAL_MODEL_STATE, useModelStore } from '../stores/modelStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { testModel } from '../test/chatRecords';
import { silenceConsole } from '../test/console';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { ShortcutMenuList } from './attachments/PromptShortcutMenu';
import { QuickChat } from './QuickChat';

// The host's command channel, scripted per test: window operations, events and HTTP.
vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

const PROXY = __TVQ_BUILD__.proxyOrigin;

function Where() {
  return <span data-testid="where">{useLocation().pathname}</span>;
}

function renderQuickChat() {
  return render(
    <MemoryRouter initialEntries={['/quickchat']}>
      <Routes>
        <Route path="/quickchat" element={<QuickChat />} />
        <Route path="*" element={null} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

const where = () => screen.getByTestId('where').textContent;
const settle = () => act(async () => {});
const ok = () => null;
const commands = () => host.calls.map((c) => c.command);
const hostCalls = (prefix: string) => host.calls.filter((c) => c.command.startsWith(prefix));

function replyWith(status: number, body: unknown) {
  host.answers.set('http_request', () => ({ status, body: JSON.stringify(body), headers: {} }));
}

function storedRows(sql: string): Record<string, unknown>[] {
  return testDb.raw().prepare(sql).all() as Record<string, unknown>[];
}

let testDb: TestDb;
let user: UserEvent;

// The credential store holds the keys the settings hold when the window opens (it reads them again
// on opening).
function heldCredential(name: string): string | null {
  const { tarvoApiKey, providerKeys } = useSettingsStore.getState();
  if (name === 'TARVO_API_KEY') return tarvoApiKey === '' ? null : tarvoApiKey;
  const entry = PROVIDER_KEYCHAIN_NAMES.find((known) => known.name === name);
  const held = providerKeys.find((key) => key.provider === entry?.provider);
  return held ? encodeProviderKeyEntry(held.key, held.active) : null;
}

beforeEach(async () => {
  host.reset();
  host.answers.set('get_credential', (args) => heldCredential(String(args.key)));
  silenceConsole('warn', 'error', 'debug');
  testDb = await openUserDb();
  window.__TVQ_WINDOW_LABEL__ = 'quickchat';
  useSettingsStore.setState({
    ...DEFAULT_SETTINGS,
    isConnectedToOmbrix: true,
    apiMode: 'tarvo-credits',
    tarvoApiKey: 'tvq_proxy',
    providerKeys: [
      { provider: 'anthropic', key: 'sk-ant-1', active: true },
      { provider: 'openai', key: 'sk-open-1', active: true },
    ],
  });
  useChatStore.setState(initialChatState());
  useModelStore.setState({ ...INITIAL_MODEL_STATE, models: [testModel()] });
  user = userEvent.setup();
});

afterEach(async () => {
  cleanup();
  await new Promise<void>((resolve) => setTimeout(resolve, 0));
  delete window.__TVQ_WINDOW_LABEL__;
  localStorage.clear();
  testDb.close();
  vi.restoreAllMocks();
});

describe('closing', () => {
  test.each<{ name: string; label: string; hides: boolean; trigger: 'Escape' | 'Close'; lands: string }>([
    { name: 'Esc hides the quick-chat window', label: 'quickchat', hides: true, trigger: 'Escape', lands: '/quickchat' },
    { name: 'the close button hides the quick-chat window', label: 'quickchat', hides: true, trigger: 'Close', lands: '/quickchat' },
    { name: 'a window that cannot be hidden goes to the chat page', label: 'quickchat', hides: false, trigger: 'Escape', lands: '/chat' },
    { name: 'in the main window Esc goes to the chat page', label: 'main', hides: true, trigger: 'Escape', lands: '/chat' },
  ])('$name', async ({ label, hides, trigger, lands }) => {
    window.__TVQ_WINDOW_LABEL__ = label;
    if (hides) host.answers.set('plugin:window|hide', ok);
    renderQuickChat();
    if (trigger === 'Escape') await user.keyboard('{Escape}');
    else await user.click(screen.getByRole('button', { name: 'Close' }));
    await settle();
    expect(where()).toBe(lands);
    const hidden = hostCalls('plugin:window|hide').map((c) => c.args.label);
    expect(hidden).toEqual(label === 'quickchat' ? ['quickchat'] : []);
    // Nothing is closed or destroyed: the window is reused.
    expect(commands()).not.toContain('plugin:window|close');
  });
});

describe('open in main', () => {
  test.each<{ name: string; failing: string[] }>([
    { name: 'brings the main window forward, tells it, then hides', failing: [] },
    { name: 'a main window that cannot be reached still gets the event', failing: ['plugin:window|show'] },
    { name: 'a failed emit still hides the window', failing: ['plugin:event|emit'] },
  ])('$name', async ({ failing }) => {
    for (const command of ['plugin:window|show', 'plugin:window|unminimize', 'plugin:window|set_focus', 'plugin:window|hide', 'plugin:event|emit']) {
      if (!failing.includes(command)) host.answers.set(command, ok);
    }
    renderQuickChat();
    await user.click(screen.getByRole('button', { name: 'Open in main window' }));
    await settle();
    const steps = host.calls
      .filter((c) => c.command.startsWith('plugin:window|') || c.command.startsWith('plugin:event|'))
      .map((c) => `${c.command} ${JSON.stringify(c.args.label ?? c.args.payload)}`);
    const forward = failing.includes('plugin:window|show')
      ? ['plugin:window|show "main"']
      : ['plugin:window|show "main"', 'plugin:window|unminimize "main"', 'plugin:window|set_focus "main"'];
    expect(steps).toEqual([
      ...forward,
      // Before any question there is no conversation to open.
      'plugin:event|emit {"convId":null}',
      'plugin:window|hide "quickchat"',
    ]);
    expect(hostCalls('plugin:event|emit')[0]?.args.event).toBe('quickchat:open-in-main');
  });
});

describe('asking', () => {
  // The shortcut menu's module, here as the page has it once its first frame has shown.
  beforeAll(async () => {
    await ShortcutMenuList.preload();
  });

  const QUESTION_41 = 'How do I keep the token count low in long chats?'.slice(0, 41);

  test('proxy mode: the proxy key joined to the provider key, one unstreamed answer stored as its own conversation', async () => {
    replyWith(200, { choices: [{ message: { role: 'assistant', content: 'Line one\nLine two' } }] });
    for (const command of ['plugin:window|show', 'plugin:window|unminimize', 'plugin:window|set_focus', 'plugin:window|hide', 'plugin:event|emit']) {
      host.answers.set(command, ok);
    }
    renderQuickChat();
    const input = screen.getByRole('textbox');
    expect(input.getAttribute('placeholder')).toBe('Type a message…  (Shift+Enter for new line)');
    expect(document.activeElement).toBe(input);
    expect(QUESTION_41).toHaveLength(41);
    await user.type(input, `  ${QUESTION_41} {Enter}`);
    expect((await screen.findByTestId('quickchat-answer')).textContent).toBe('Line one\nLine two');

    const [request] = hostCalls('http_request').map((c) => c.args.req as { url: string; headers: Record<string, string>; body: string });
    expect(request?.url).toBe(`${PROXY}/v1/chat/completions`);
    // The model's provider is OpenAI, so its key goes with the proxy key, not the first key.
    expect(request?.headers.Authorization).toBe('Bearer tvq_proxy:sk-open-1');
    const body = JSON.parse(request?.body ?? '{}') as { model: string; messages: { role: string; content: string }[] };
    expect(body.model).toBe('gpt-4o-mini');
    expect(body.messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(body.messages[1]?.content).toBe(QUESTION_41);

    await vi.waitFor(() =>
      expect(storedRows('SELECT role, content FROM messages ORDER BY ts, role DESC')).toHaveLength(2),
    );
    const [conversation] = storedRows('SELECT id, title FROM conversations');
    expect(conversation?.title).toBe(`⚡ ${QUESTION_41.slice(0, 40)}…`);
    expect(storedRows('SELECT role, content FROM messages ORDER BY role DESC')).toEqual([
      { role: 'user', content: QUESTION_41 },
      { role: 'assistant', content: 'Line one\nLine two' },
    ]);
    expect(useChatStore.getState().activeConversationId).toBe(conversation?.id);

    await user.click(screen.getByRole('button', { name: 'Open in main window' }));
    await settle();
    expect(hostCalls('plugin:event|emit')[0]?.args.payload).toEqual({ convId: conversation?.id });
  });

  test.each<{
    name: string;
    setup: () => void;
    reply?: { status: number; body: unknown } | { rejects: string };
    shown: string | null;
    stored: boolean;
    requested: boolean;
    authorization?: string;
  }>([
    {
      name: 'proxy mode without a proxy key',
      setup: () => useSettingsStore.setState({ tarvoApiKey: '' }),
      shown: '⚠️ TARVO API key is missing. Try signing out and back in, or contact support.',
      stored: false,
      requested: false,
    },
    {
      name: 'direct mode without an active provider key',
      setup: () =>
        useSettingsStore.setState({
          apiMode: 'own-key',
          useProxy: false,
          providerKeys: [{ provider: 'openai', key: 'sk-open-1', active: false }],
        }),
      shown: '⚠️ No API key configured. Go to Settings → Payment method to choose Tarvo Credits or add your own provider key in Settings → Providers.',
      stored: false,
      requested: false,
    },
    {
      name: 'no models',
      setup: () => useModelStore.setState({ models: [] }),
      shown: 'No models available. Open the main app and configure an API key in Settings.',
      stored: false,
      requested: false,
    },
    {
      name: 'proxy mode without provider keys sends the proxy key alone',
      setup: () => useSettingsStore.setState({ providerKeys: [] }),
      reply: { status: 200, body: { choices: [{ message: { content: 'Hi' } }] } },
      shown: 'Hi',
      stored: true,
      requested: true,
      authorization: 'Bearer tvq_proxy',
    },
    {
      name: 'a provider error becomes the answer',
      setup: () => {},
      reply: { status: 400, body: { error: { message: 'model not found' } } },
      shown: 'Error: model not found',
      stored: true,
      requested: true,
    },
    {
      name: 'a failed exchange becomes the answer',
      setup: () => {},
      reply: { rejects: 'Request failed: connection refused' },
      shown: 'Error: Request failed: connection refused',
      stored: true,
      requested: true,
    },
    {
      name: 'a reply with neither text nor error shows and stores nothing',
      setup: () => {},
      reply: { status: 200, body: { choices: [{ message: { content: '' } }] } },
      shown: null,
      stored: false,
      requested: true,
    },
  ])('$name', async ({ setup, reply, shown, stored, requested, authorization }) => {
    setup();
    if (reply && 'rejects' in reply) {
      host.answers.set('http_request', () => {
        throw reply.rejects;
      });
    } else if (reply) {
      replyWith(reply.status, reply.body);
    }
    renderQuickChat();
    await user.type(screen.getByRole('textbox'), 'Hello there{Enter}');
    await settle();
    const send = screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement;
    await vi.waitFor(() => expect(send.getAttribute('aria-busy')).toBe('false'));
    expect(screen.queryByTestId('quickchat-answer')?.textContent ?? null).toBe(shown);
    // The asking, not the portal writes of the conversation the quick chat stores.
    const requests = hostCalls('http_request').filter(
      (call) => !(call.args.req as { url: string }).url.includes('/api/ai/conversations'),
    );
    expect(requests.length > 0).toBe(requested);
    if (authorization) {
      expect((requests[0]?.args.req as { headers: Record<string, string> }).headers.Authorization).toBe(authorization);
    }
    // The question is stored whatever the outcome; only a real answer joins it.
    await vi.waitFor(() => expect(storedRows("SELECT 1 FROM messages WHERE role = 'user'")).toHaveLength(1));
    await settle();
    expect(storedRows("SELECT content FROM messages WHERE role = 'assistant'")).toEqual(
      stored && shown !== null ? [{ content: shown }] : [],
    );
  });

  test('a blank question sends nothing and a chosen prefix goes in front of the question', async () => {
    renderQuickChat();
    const input = screen.getByRole('textbox') as HTMLInputElement;
    const send = screen.getByRole('button', { name: 'Send' }) as HTMLButtonElement;
    await user.type(input, '   {Enter}');
    expect(send.disabled).toBe(true);
    await settle();
    expect(storedRows('SELECT 1 FROM conversations')).toEqual([]);
    expect(hostCalls('http_request')).toEqual([]);

    await user.clear(input);
    await user.type(input, 'what is QUARN');
    await user.click(screen.getByRole('button', { name: 'Commands' }));
    await user.click(screen.getByRole('menuitem', { name: /^Brief answer/ }));
    expect(input.value).toBe('Answer briefly in 1-2 sentences: what is QUARN');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(input);
  });
});

describe('on opening', () => {
  test.each<{ name: string; hydrateFails: boolean; fetched: string | null; key: string }>([
    { name: 'a proxy key from the portal replaces the held one', hydrateFails: false, fetched: 'tvq_new', key: 'tvq_new' },
    { name: 'no key from the portal keeps the held one', hydrateFails: false, fetched: null, key: 'tvq_proxy' },
    { name: 'a failed credential read still asks the portal', hydrateFails: true, fetched: 'tvq_new', key: 'tvq_new' },
  ])('$name', async ({ hydrateFails, fetched, key }) => {
    // A signed-in session; the credential store holds the proxy key the window has.
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
    host.answers.set('get_credential', (args) => {
      if (args.key === 'AUTH_TOKEN') return 'tvqat_token';
      if (hydrateFails) throw 'the credential store is locked';
      return args.key === 'TARVO_API_KEY' ? 'tvq_proxy' : null;
    });
    host.answers.set('http_request', (args) => {
      const url = String((args.req as { url: string }).url);
      if (!url.includes('/api/account/tarvo-key') || fetched === null) return { status: 404, body: '', headers: {} };
      return { status: 200, body: JSON.stringify({ tarvoKey: fetched }), headers: {} };
    });
    renderQuickChat();
    await vi.waitFor(() => expect(hostCalls('http_request')).toHaveLength(1));
    await settle();
    // The proxy key is read from the credential store before the portal is asked for one.
    const at = (command: string, key?: string) =>
      host.calls.findIndex((c) => c.command === command && (key === undefined || c.args.key === key));
    expect(at('get_credential', 'TARVO_API_KEY')).toBeGreaterThanOrEqual(0);
    expect(at('get_credential', 'TARVO_API_KEY')).toBeLessThan(at('http_request'));
    expect(useSettingsStore.getState().tarvoApiKey).toBe(key);
  });
});
