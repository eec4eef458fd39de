import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import userEvent, { type UserEvent } from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Conversation, Message } from '../lib/chatTypes';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { silenceConsole } from '../test/console';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { commandHost as host } from '../test/fakeHost';
import { renderAt, resetToSignedInSettings } from './layoutTesting';
import { exportFileName } from '../lib/reports/conversationExport';
import { MenuBar, menuContents } from './MenuBar';

// The host as the menu bar sees it: each command answers what the test scripted.
vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);
// Signed out as far as the portal is concerned: the billing settings are the defaults.
vi.mock('../lib/auth/auth', () => ({ getAccessToken: async () => null }));

let user: UserEvent;
let alerts: string[];
let testDb: TestDb;

// The menus' entries load once the layout has painted, before these tests open a menu.
beforeAll(async () => {
  await menuContents.load();
});
beforeEach(async () => {
  host.reset();
  testDb = await openUserDb();
  useChatStore.setState(initialChatState());
  alerts = [];
  user = userEvent.setup();
  resetToSignedInSettings();
  vi.spyOn(window, 'alert').mockImplementation((text?: unknown) => void alerts.push(String(text)));
  silenceConsole('error', 'warn');
});
afterEach(async () => {
  cleanup();
  // The new conversation's row is written after the click returns.
  await new Promise<void>((resolve) => setTimeout(resolve, 0));
  testDb.close();
  vi.restoreAllMocks();
});

const where = () => screen.getByTestId('where').textContent;
const title = (name: string) => screen.getByRole('menuitem', { name });
const openMenu = () => screen.queryByRole('menu')?.getAttribute('aria-label') ?? null;

describe('opening and closing', () => {
  type Step = ['click' | 'hover', string] | ['escape'] | ['press outside'];
  test.each<{ case: string; steps: Step[]; open: string | null }>([
    { case: 'a click opens', steps: [['click', 'File']], open: 'File' },
    { case: 'a second click closes', steps: [['click', 'File'], ['click', 'File']], open: null },
    { case: 'pointing at another title switches', steps: [['click', 'File'], ['hover', 'Edit']], open: 'Edit' },
    { case: 'pointing opens nothing while all are closed', steps: [['hover', 'Edit']], open: null },
    // Pointing at Help opens it on the way, so the click is a click on the open menu's title.
    { case: 'a click on another title after pointing at it closes', steps: [['click', 'File'], ['click', 'Help']], open: null },
    { case: 'after closing, a click opens again', steps: [['click', 'File'], ['click', 'File'], ['click', 'Help']], open: 'Help' },
    { case: 'Escape closes', steps: [['click', 'View'], ['escape']], open: null },
    { case: 'a press outside closes', steps: [['click', 'View'], ['press outside']], open: null },
  ])('$case', async ({ steps, open }) => {
    renderAt('/dashboard', <MenuBar />);
    for (const step of steps) {
      if (step[0] === 'click') await user.click(title(step[1]));
      else if (step[0] === 'hover') await user.hover(title(step[1]));
      else if (step[0] === 'escape') await user.keyboard('{Escape}');
      else await user.click(document.body);
    }
    expect(openMenu()).toBe(open);
    if (open) expect(title(open).getAttribute('aria-expanded')).toBe('true');
  });

  test('choosing an entry runs it and closes the menu', async () => {
    renderAt('/chat', <MenuBar />);
    await user.click(title('View'));
    const menu = screen.getByRole('menu', { name: 'View' });
    expect(within(menu).getByRole('menuitem', { name: /Token Analytics/ }).textContent).toBe('Token AnalyticsCtrl+4');
    await user.click(within(menu).getByRole('menuitem', { name: /Models/ }));
    expect([openMenu(), where()]).toEqual([null, '/settings?tab=models']);
  });

  test('the keyboard walks the menus and Escape gives the focus back to the title', async () => {
    renderAt('/dashboard', <MenuBar />);
    title('File').focus();
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement?.textContent).toBe('New ConversationCtrl+N');
    await user.keyboard('{ArrowUp}');
    expect(document.activeElement?.textContent).toBe('ExitCtrl+Q');
    await user.keyboard('{ArrowRight}');
    expect([openMenu(), document.activeElement?.textContent]).toEqual(['Edit', 'UndoCtrl+Z']);
    await user.keyboard('{Escape}');
    expect([openMenu(), document.activeElement]).toEqual([null, title('Edit')]);
  });
});

describe('window-wide keys', () => {
  test.each([
    { case: 'Ctrl+1 outside a text field', key: '1', inField: false, to: '/chat', handled: true },
    { case: 'Ctrl+1 in a text field', key: '1', inField: true, to: '/dashboard', handled: false },
    { case: 'Ctrl+6 outside a text field', key: '6', inField: false, to: '/credit-balance', handled: true },
  ])('$case', ({ key, inField, to, handled }) => {
    renderAt('/dashboard', (
      <>
        <MenuBar />
        <input aria-label="note" />
      </>
    ));
    const target = inField ? screen.getByLabelText('note') : document.body;
    const notPrevented = fireEvent.keyDown(target, { key, ctrlKey: true });
    expect([where(), !notPrevented]).toEqual([to, handled]);
  });

  test.each([
    { trigger: 'the File menu', language: 'en' as const, title: 'New conversation' },
    { trigger: 'Ctrl+N', language: 'nb' as const, title: 'Ny samtale' },
  ])('a new conversation from $trigger in $language', async ({ trigger, language, title: expected }) => {
    useSettingsStore.setState({ language });
    renderAt('/dashboard', <MenuBar />);
    const before = Date.now();
    if (trigger === 'Ctrl+N') {
      fireEvent.keyDown(document.body, { key: 'n', ctrlKey: true });
    } else {
      await user.click(title('File'));
      await user.click(screen.getByRole('menuitem', { name: /New Conversation/ }));
    }
    const { conversations, activeConversationId, messages } = useChatStore.getState();
    expect(conversations).toHaveLength(1);
    const made = conversations[0];
    expect(made?.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(made?.title).toBe(expected);
    expect(Date.parse(made?.createdAt ?? '')).toBeGreaterThanOrEqual(before);
    expect([activeConversationId, messages]).toEqual([made?.id, []]);
    expect(where()).toBe('/chat');
  });
});

describe('export', () => {
  test.each([
    { title: 'Trip plan: Oslo→Bergen', file: 'Trip-plan-Oslo-Bergen.json' },
    { title: 'Hei på deg!', file: 'Hei-p-deg-.json' },
    { title: 'report-2026', file: 'report-2026.json' },
    { title: '../../etc/passwd', file: '-etc-passwd.json' },
    { title: '', file: 'conversation.json' },
  ])('default file name of "$title" is $file', ({ title: name, file }) => {
    expect(exportFileName(name)).toBe(file);
  });

  const conversation: Conversation = {
    id: 'c1',
    title: 'Trip plan',
    createdAt: '2026-03-01T10:00:00.000Z',
    updatedAt: '2026-03-01T10:05:00.000Z',
  };
  const messages: Message[] = [
    { id: 'm1', convId: 'c1', role: 'user', content: 'Hi "there"', ts: '2026-03-01T10:00:00.000Z', tokensSaved: 0, recallCount: 0 },
  ];

  async function exportFromMenu() {
    await user.click(title('File'));
    await user.click(screen.getByRole('menuitem', { name: 'Export Conversation...' }));
    await act(async () => {});
  }

  const openInStore = () =>
    useChatStore.setState({ conversations: [conversation], activeConversationId: 'c1', messages });

  test('writes the open conversation where the save dialog says', async () => {
    openInStore();
    host.answers.set('plugin:dialog|save', () => '/home/kari/Trip-plan.json');
    host.answers.set('write_text_file', () => null);
    renderAt('/chat', <MenuBar />);
    await exportFromMenu();
    // The audit record of the export goes to the database, which this test does not script.
    expect(host.calls.map((c) => c.command).filter((c) => !c.startsWith('plugin:sql|'))).toEqual(['plugin:dialog|save', 'write_text_file']);
    expect(host.calls[0]?.args).toEqual({
      options: { defaultPath: 'Trip-plan.json', filters: [{ name: 'JSON', extensions: ['json'] }] },
    });
    const written = host.calls[1]?.args as { path: string; contents: string };
    expect(written.path).toBe('/home/kari/Trip-plan.json');
    expect(written.contents.split('\n')[1]).toBe('  "conversation": {');
    const parsed = JSON.parse(written.contents) as Record<string, unknown>;
    expect(Object.keys(parsed)).toEqual(['conversation', 'messages', 'exportedAt']);
    expect([parsed.conversation, parsed.messages]).toEqual([conversation, messages]);
    expect(new Date(parsed.exportedAt as string).toISOString()).toBe(parsed.exportedAt);
    expect(alerts).toEqual([]);
  });

  interface Row {
    case: string;
    open: boolean;
    save: () => string | null;
    write: () => null;
    commands: string[];
    alerts: string[];
  }
  test.each<Row>([
    { case: 'no open conversation', open: false, save: () => '/x.json', write: () => null, commands: [], alerts: ['No active conversation to export.'] },
    { case: 'a cancelled dialog', open: true, save: () => null, write: () => null, commands: ['plugin:dialog|save'], alerts: [] },
    {
      case: 'a failed write',
      open: true,
      save: () => '/x.json',
      write: () => {
        throw 'failed to write /x.json: No space left on device';
      },
      commands: ['plugin:dialog|save', 'write_text_file'],
      alerts: ['Error: failed to write /x.json: No space left on device'],
    },
  ])('$case', async (row) => {
    if (row.open) openInStore();
    host.answers.set('plugin:dialog|save', row.save);
    host.answers.set('write_text_file', row.write);
    renderAt('/chat', <MenuBar />);
    await exportFromMenu();
    expect([host.calls.map((c) => c.command), alerts]).toEqual([row.commands, row.alerts]);
  });
});

describe('editing entries act on the field the user was in', () => {
  function Field() {
    const [value, setValue] = useState('hello world');
    return (
      <>
        <input aria-label="note" value={value} onChange={(event) => setValue(event.target.value)} />
        <output data-testid="seen">{value}</output>
      </>
    );
  }

  test.each([
    { entry: 'Copy', clipboard: 'spare', readFails: false, seen: 'hello world', after: 'hello', caret: 0 },
    { entry: 'Cut', clipboard: 'spare', readFails: false, seen: ' world', after: 'hello', caret: 0 },
    { entry: 'Paste', clipboard: 'XY', readFails: false, seen: 'XY world', after: 'XY', caret: 2 },
    { entry: 'Paste', clipboard: 'XY', readFails: true, seen: 'hello world', after: 'XY', caret: 0 },
  ])('$entry (clipboard read fails: $readFails)', async ({ entry, clipboard, readFails, seen, after, caret }) => {
    renderAt('/chat', (
      <>
        <MenuBar />
        <Field />
      </>
    ));
    await navigator.clipboard.writeText(clipboard);
    if (readFails) vi.spyOn(navigator.clipboard, 'readText').mockRejectedValue(new Error('denied'));
    const field = screen.getByLabelText<HTMLInputElement>('note');
    field.focus();
    field.setSelectionRange(0, 5);
    await user.click(title('Edit'));
    await user.click(screen.getByRole('menuitem', { name: new RegExp(`^${entry}`) }));
    await act(async () => {});
    vi.restoreAllMocks();
    expect(document.activeElement).toBe(field);
    expect([screen.getByTestId('seen').textContent, await navigator.clipboard.readText(), field.selectionStart]).toEqual([
      seen,
      after,
      caret,
    ]);
  });
});

// A fresh copy of the bar, as in a window that has just started: its menus' entries have not been
// loaded yet.
describe('a menu opened before its entries have arrived', () => {
  afterEach(() => {
    vi.doUnmock('./MenuContents');
  });

  async function renderFreshBar() {
    vi.resetModules();
    const dictionary = await import('../i18n/dictionary');
    await Promise.all(dictionary.TEXT_PARTS.map((part) => dictionary.loadTextPart('en', part)));
    const fresh = await import('./MenuBar');
    const { renderAt: renderFresh, resetToSignedInSettings: resetFresh } = await import('./layoutTesting');
    resetFresh();
    renderFresh('/dashboard', <fresh.MenuBar />);
  }

  test('shows them whole once they are here, the first entry focused when opened from the keyboard', async () => {
    await renderFreshBar();
    title('File').focus();
    await user.keyboard('{ArrowDown}');
    const menu = await screen.findByRole('menu', { name: 'File' });
    expect(within(menu).getAllByRole('menuitem').map((entry) => entry.textContent)).toEqual([
      'New ConversationCtrl+N',
      'Export Conversation...',
      'ExitCtrl+Q',
    ]);
    await vi.waitFor(() => expect(document.activeElement?.textContent).toBe('New ConversationCtrl+N'));
  });

  test('a failed load says so and closes the menu, and the next opening loads them', async () => {
    vi.doMock('./MenuContents', () => {
      throw new Error('the module did not arrive');
    });
    await renderFreshBar();
    await user.click(title('Edit'));
    await vi.waitFor(() => expect(alerts).toEqual([expect.stringMatching(/^Error: /)]));
    expect(openMenu()).toBeNull();

    vi.doUnmock('./MenuContents');
    await user.click(title('Edit'));
    expect(await screen.findByRole('menu', { name: 'Edit' })).toBeTruthy();
  });
});
