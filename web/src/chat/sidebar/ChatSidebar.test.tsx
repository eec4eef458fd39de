// The conversation sidebar over the real chat store and database, with the host's commands
// scripted (the save dialog and the text writer).
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Message } from '../../lib/chatTypes';
import { currencyFormat } from '../../lib/format/currency';
import { EXPIRES_AT_KEY } from '../../lib/auth/tokenStore';
import { initialChatState, useChatStore } from '../../stores/chatStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../../stores/settingsStore';
import { testConversation, testMessage } from '../../test/chatRecords';
import { consoleLines, silenceConsole } from '../../test/console';
import { openUserDb, type TestDb } from '../../test/dbFixture';
import { commandHost as host, type SentRequest } from '../../test/fakeHost';
import { historyAnswer, summaryReply } from '../../test/usagePortal';
import { ChatSidebar } from './ChatSidebar';

vi.mock('../../shell/core', async (original) =>
  (await import('../../test/fakeHost')).scriptedCoreModule(await original<typeof import('../../shell/core')>()),
);

let testDb: TestDb;
let user: UserEvent;
let alerts: string[];
const chat = () => useChatStore.getState();

const today = new Date().toISOString();
const longAgo = '2024-01-05T10:00:00.000Z';

function seedStore() {
  const conversations = [
    testConversation('c1', { title: 'Trip plan: Oslo', createdAt: today, updatedAt: today }),
    testConversation('c2', { title: '⚡ Quick question', createdAt: today, updatedAt: today }),
    testConversation('c3', { title: 'Old notes', createdAt: longAgo, updatedAt: longAgo, autoTitled: false }),
  ];
  for (const c of conversations) {
    testDb.raw()
      .prepare('INSERT INTO conversations (id, title, created_at, updated_at, auto_titled, user_id) VALUES (?, ?, ?, ?, 1, ?)')
      .run(c.id, c.title, c.createdAt, c.updatedAt, 'alice');
  }
  useChatStore.setState({ conversations });
}

function storedMessage(m: Message) {
  testDb.raw()
    .prepare('INSERT INTO messages (id, conv_id, role, content, ts, user_id) VALUES (?, ?, ?, ?, ?, ?)')
    .run(m.id, m.convId, m.role, m.content, m.ts, 'alice');
}

// The window's currency formatter, as the totals use it.
const money = (usd: number) => {
  const { currency, language, usdRates } = useSettingsStore.getState();
  return currencyFormat(currency, language, usdRates).formatCostPrecise(usd);
};

// The page also reads the portal's totals through the host; the export's own call is the dialog.
const saveDialog = () => host.calls.find((c) => c.command === 'plugin:dialog|save');

const entry = (name: string) => screen.getByRole('button', { name });

async function openMenu(name: string) {
  fireEvent.contextMenu(entry(name), { clientX: 40, clientY: 60 });
  return screen.findByRole('menu');
}

beforeEach(async () => {
  silenceConsole('warn');
  testDb = await openUserDb('alice');
  host.reset();
  useChatStore.setState(initialChatState());
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true });
  user = userEvent.setup();
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((text) => void alerts.push(String(text)));
});

afterEach(() => {
  cleanup();
  testDb.close();
  vi.restoreAllMocks();
});

describe('the list', () => {
  test('no conversations: the empty text, and the totals at 0', () => {
    render(<ChatSidebar />);
    expect(screen.getByText('No conversations yet')).toBeTruthy();
    expect(screen.getByTestId('sidebar-totals').textContent).toBe(`Total — all conversations+0tokens${money(0)}saved`);
  });

  test('groups in order, quick-chat titles without their sign, the open one marked', () => {
    seedStore();
    useChatStore.setState({ activeConversationId: 'c2' });
    render(<ChatSidebar />);
    const groups = screen.getAllByRole('region').map((g) => [
      g.getAttribute('aria-label'),
      within(g).getAllByRole('button').map((b) => b.textContent),
    ]);
    expect(groups).toEqual([
      ['Today', ['Trip plan: Oslo', 'Quick question']],
      ['Older', ['Old notes']],
    ]);
    expect(entry('Quick question').getAttribute('aria-current')).toBe('true');
    expect(entry('Old notes').getAttribute('aria-current')).toBeNull();
  });

  test('clicking an entry opens it with its stored messages', async () => {
    seedStore();
    storedMessage(testMessage('m1', { convId: 'c3', role: 'user', content: 'remember this' }));
    render(<ChatSidebar />);
    await user.click(entry('Old notes'));
    await vi.waitFor(() => expect(chat().messages.map((m) => m.content)).toEqual(['remember this']));
    expect(chat().activeConversationId).toBe('c3');
  });

  test('a new conversation takes the placeholder title, opens and empties the list', async () => {
    useChatStore.setState({ messages: [testMessage('m1')] });
    render(<ChatSidebar />);
    await user.click(screen.getByRole('button', { name: 'New conversation' }));
    const [made] = chat().conversations;
    expect(made).toMatchObject({ title: 'New conversation' });
    expect(made!.createdAt).toBe(made!.updatedAt);
    expect(chat().activeConversationId).toBe(made!.id);
    expect(chat().messages).toEqual([]);
    await vi.waitFor(() =>
      expect(testDb.raw().prepare('SELECT title FROM conversations WHERE id = ?').get(made!.id)).toEqual({ title: 'New conversation' }),
    );
  });

  const shownTotals = `Total — all conversations+1,234,567tokens${money(12.5)}saved`;

  // A signed-in session (the access token in the credential store, an hour before its expiry)
  // whose portal answers the year's history with these totals until `portalDown` is set.
  function totalsPortal() {
    const state = { portalDown: false };
    localStorage.setItem(EXPIRES_AT_KEY, String(Date.now() + 3_600_000));
    host.answers.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'access-1' : null));
    host.answers.set('http_request', (args) =>
      historyAnswer(args.req as SentRequest, {
        month: state.portalDown
          ? undefined
          : summaryReply({ totalTokensUsed: 1234567, totalCustomerSavingsUsd: 12.5, totalSpentUsd: 3 }),
      }),
    );
    return state;
  }

  const historyReads = () => host.calls.filter((c) => c.command === 'http_request').length;

  test('the totals come from the billing overview', async () => {
    totalsPortal();
    render(<ChatSidebar />);
    await vi.waitFor(() => expect(screen.getByTestId('sidebar-totals').textContent).toBe(shownTotals));
  });

  test('a read whose total fails keeps the figures shown', async () => {
    useSettingsStore.setState({ syncFrequency: 'live' });
    const portal = totalsPortal();
    render(<ChatSidebar />);
    await vi.waitFor(() => expect(screen.getByTestId('sidebar-totals').textContent).toBe(shownTotals));
    const before = historyReads();
    portal.portalDown = true;
    // With "live" every focus reads again: the four histories, the year's failing.
    fireEvent.focus(window);
    await vi.waitFor(() => expect(historyReads()).toBe(before + 4));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(screen.getByTestId('sidebar-totals').textContent).toBe(shownTotals);
  });
});

describe('the context menu', () => {
  // Its module is one of those the chat page loads once it has shown; a menu opened before then
  // waits for it.
  test('opened before its module arrived, shows once it is here, whole and with the focus on its first entry', async () => {
    seedStore();
    render(<ChatSidebar />);
    entry('Old notes').focus();
    await user.keyboard('{Shift>}{F10}{/Shift}');
    const menu = await screen.findByRole('menu', { name: 'Old notes' });
    expect(within(menu).getAllByRole('menuitem').map((i) => i.textContent)).toEqual(['Rename', 'Export', 'Delete']);
    expect(document.activeElement).toBe(within(menu).getByRole('menuitem', { name: 'Rename' }));
    await user.keyboard('{Enter}');
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Old notes' }));
  });

  test('holds rename, export, a line and delete; a click outside closes it', async () => {
    seedStore();
    render(<ChatSidebar />);
    const menu = await openMenu('Old notes');
    expect(within(menu).getAllByRole('menuitem').map((i) => i.textContent)).toEqual(['Rename', 'Export', 'Delete']);
    expect(within(menu).getByRole('separator')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  test.each([
    { name: 'Enter commits the trimmed text', type: '  Packing list {Enter}', title: 'Packing list', renamed: true },
    { name: 'leaving the field commits', type: 'Packing list', blur: true, title: 'Packing list', renamed: true },
    { name: 'Escape changes nothing', type: 'Packing list{Escape}', title: 'Trip plan: Oslo', renamed: false },
    { name: 'blanks change nothing', type: '   {Enter}', title: 'Trip plan: Oslo', renamed: false },
  ])('rename: $name', async ({ type, blur, title, renamed }) => {
    seedStore();
    render(<ChatSidebar />);
    await user.click(within(await openMenu('Trip plan: Oslo')).getByRole('menuitem', { name: 'Rename' }));
    const field = screen.getByRole('textbox', { name: 'Trip plan: Oslo' });
    expect(document.activeElement).toBe(field);
    expect((field as HTMLInputElement).value).toBe('Trip plan: Oslo');
    await user.clear(field);
    await user.type(field, type);
    if (blur) act(() => field.blur());
    expect(screen.queryByRole('textbox')).toBeNull();
    expect([chat().conversations[0]?.title, chat().conversations[0]?.autoTitled]).toEqual([title, renamed ? false : undefined]);
    await vi.waitFor(() =>
      expect(testDb.raw().prepare('SELECT title, auto_titled FROM conversations WHERE id = ?').get('c1')).toEqual({
        title,
        auto_titled: renamed ? 0 : 1,
      }),
    );
  });

  test.each([
    { key: '{Shift>}{F10}{/Shift}', how: 'Shift+F10' },
    { key: '{ContextMenu}', how: 'the menu key' },
  ])('from the keyboard ($how): opens on Rename, the arrows move, Escape and a rename give the focus back', async ({ key }) => {
    seedStore();
    render(<ChatSidebar />);
    entry('Old notes').focus();
    await user.keyboard(key);
    const menu = await screen.findByRole('menu', { name: 'Old notes' });
    expect(document.activeElement).toBe(within(menu).getByRole('menuitem', { name: 'Rename' }));
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement?.textContent).toBe('Export');
    await user.keyboard('{ArrowUp}{ArrowUp}');
    expect(document.activeElement?.textContent).toBe('Delete');
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(entry('Old notes'));

    await user.keyboard(key);
    await user.keyboard('{Enter}');
    const field = screen.getByRole('textbox', { name: 'Old notes' });
    expect(document.activeElement).toBe(field);
    await user.keyboard('{Control>}a{/Control}Archive{Enter}');
    expect(document.activeElement).toBe(entry('Archive'));
  });

  test('delete removes the conversation and its stored messages at once', async () => {
    seedStore();
    storedMessage(testMessage('m1', { convId: 'c3' }));
    render(<ChatSidebar />);
    await user.click(within(await openMenu('Old notes')).getByRole('menuitem', { name: 'Delete' }));
    expect(screen.queryByRole('button', { name: 'Old notes' })).toBeNull();
    await vi.waitFor(() =>
      expect(testDb.raw().prepare("SELECT COUNT(*) AS n FROM messages WHERE conv_id = 'c3'").get()).toEqual({ n: 0 }),
    );
    expect(testDb.raw().prepare("SELECT COUNT(*) AS n FROM conversations WHERE id = 'c3'").get()).toEqual({ n: 0 });
  });
});

describe('export', () => {
  function scriptDialog(path: string | null, write: () => unknown = () => null) {
    host.answers.set('plugin:dialog|save', () => path);
    host.answers.set('write_text_file', write);
  }

  const written = () => {
    const call = host.calls.find((c) => c.command === 'write_text_file');
    return call?.args as { path: string; contents: string } | undefined;
  };

  async function exportEntry(name: string) {
    await user.click(within(await openMenu(name)).getByRole('menuitem', { name: 'Export' }));
    await act(async () => {});
  }

  test('a conversation that is not open: its messages from the database; the export is audited', async () => {
    seedStore();
    storedMessage(testMessage('m1', { convId: 'c3', role: 'user', content: 'first', ts: '2024-01-05T10:00:00.000Z' }));
    storedMessage(testMessage('m2', { convId: 'c3', content: 'second', ts: '2024-01-05T10:00:05.000Z' }));
    scriptDialog('/home/kari/old.json');
    render(<ChatSidebar />);
    await exportEntry('Old notes');
    await vi.waitFor(() => expect(written()).toBeDefined());
    expect(saveDialog()?.args).toEqual({
      options: { defaultPath: 'Old-notes.json', filters: [{ name: 'JSON', extensions: ['json'] }] },
    });
    const parsed = JSON.parse(written()!.contents) as { conversation: object; messages: Message[] };
    expect(written()!.path).toBe('/home/kari/old.json');
    expect(parsed.conversation).toEqual(chat().conversations[2]);
    expect(parsed.messages.map((m) => m.content)).toEqual(['first', 'second']);
    await vi.waitFor(() =>
      expect(testDb.raw().prepare('SELECT category, action, details FROM audit_log').all()).toEqual([
        { category: 'export', action: 'export.json.conversation', details: 'messages=2' },
      ]),
    );
  });

  test('a 100 KB title is cut for display, and the store and the export keep it whole', async () => {
    const title = `Fjord survey ${'x'.repeat(100_000)}`;
    const conversation = testConversation('long', { title, createdAt: today, updatedAt: today });
    useChatStore.setState({ conversations: [conversation] });
    scriptDialog('/tmp/long.json');
    render(<ChatSidebar />);
    const button = screen.getByRole('button', { name: /^Fjord survey x+…$/ });
    expect(button.textContent!.length).toBeLessThan(400);
    expect(button.title.length).toBeLessThan(400);
    expect(button.querySelector('bdi')).not.toBeNull();
    expect(chat().conversations[0]!.title).toBe(title);
    fireEvent.contextMenu(button, { clientX: 40, clientY: 60 });
    await user.click(within(await screen.findByRole('menu')).getByRole('menuitem', { name: 'Export' }));
    await vi.waitFor(() => expect(written()).toBeDefined());
    expect((JSON.parse(written()!.contents) as { conversation: { title: string } }).conversation.title).toBe(title);
  });

  test('the open conversation: the messages in memory, an answer still being written included', async () => {
    seedStore();
    storedMessage(testMessage('stale', { convId: 'c1' }));
    useChatStore.setState({
      activeConversationId: 'c1',
      messages: [testMessage('m1', { role: 'user', content: 'Hi' }), testMessage('m2', { content: 'Hel' })],
    });
    scriptDialog('/tmp/open.json');
    render(<ChatSidebar />);
    await exportEntry('Trip plan: Oslo');
    await vi.waitFor(() => expect(written()).toBeDefined());
    expect(saveDialog()?.args).toMatchObject({ options: { defaultPath: 'Trip-plan-Oslo.json' } });
    expect((JSON.parse(written()!.contents) as { messages: Message[] }).messages.map((m) => m.content)).toEqual(['Hi', 'Hel']);
  });

  test.each([
    { name: 'a cancelled dialog writes nothing', path: null, write: () => null, alerts: [], warned: false },
    {
      name: 'a failed write warns and alerts',
      path: '/full/x.json',
      write: () => {
        throw 'failed to write /full/x.json: No space left on device';
      },
      alerts: ['Error: failed to write /full/x.json: No space left on device'],
      warned: true,
    },
  ])('$name', async ({ path, write, alerts: expected, warned }) => {
    seedStore();
    scriptDialog(path, write);
    render(<ChatSidebar />);
    await exportEntry('Old notes');
    await vi.waitFor(() => expect(saveDialog()).toBeDefined());
    await act(async () => {});
    expect(alerts).toEqual(expected);
    expect(consoleLines('warn').some((line) => line.startsWith('[ChatSidebar] export failed:'))).toBe(warned);
    expect(testDb.raw().prepare('SELECT COUNT(*) AS n FROM audit_log').get()).toEqual({ n: 0 });
  });
});
