import { act, cleanup, createEvent, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { translate } from '../../i18n/dictionary';
import type { Attachment } from '../../lib/chatTypes';
import { useChatStore } from '../../stores/chatStore';
import { useSettingsStore } from '../../stores/settingsStore';
import { freshChatWindow, installChatHostForFile, readyToSend } from '../../test/chatWindow';
import { consoleLines, silenceConsole } from '../../test/console';
import type { TestDb } from '../../test/dbFixture';
import { chatHost } from '../../test/fakeChatHost';
import { AttachmentChips, SaveStatusBox } from '../chatModules';
import { InputBar } from '../InputBar';
import { ATTACHMENT_MAX_BYTES, readAttachments } from './attachmentFiles';
import { pendingSaveIntent, saveAnswerToPath, noteSaveIntent } from './savedAnswers';
import { useSaveStatus } from './saveStatus';
import { ShortcutMenuList } from './PromptShortcutMenu';

const en = (key: string) => translate('en', key);
const HOME = '/home/kari';
let testDb: TestDb;

installChatHostForFile();

// The chips and the save status box, as the chat page has them once it has shown.
beforeAll(() => Promise.all([AttachmentChips.load(), SaveStatusBox.load()]));

// A scripted file system behind the host's file commands: path → text.
const files = new Map<string, string>();
const confirmAnswers: boolean[] = [];

function scriptFileHost(): void {
  chatHost.answers.set('plugin:path|resolve_directory', () => HOME);
  chatHost.answers.set('fs_get_info', ({ path }) => {
    const p = String(path);
    const isDir = [...files.keys()].some((f) => f.startsWith(`${p}/`));
    return { path: p, exists: files.has(p) || isDir, is_dir: isDir, is_file: files.has(p), size: 0 };
  });
  chatHost.answers.set('plugin:dialog|confirm', () => confirmAnswers.shift() ?? false);
  chatHost.answers.set('write_text_file_with_dirs', ({ path, contents }) => {
    const p = String(path);
    if (p.startsWith('/etc/')) throw `Refusing to write into system path: ${p}`;
    files.set(p, String(contents));
    return null;
  });
  chatHost.answers.set('read_text_file_for_chat', ({ path }) => {
    const text = files.get(String(path));
    if (text === undefined) throw `Cannot resolve path ${String(path)}: No such file or directory`;
    return text;
  });
}

function signIn(): void {
  chatHost.credentials.set('AUTH_TOKEN', 'tvqat_test_token');
  localStorage.setItem('tvq_auth_expires_at', String(Date.now() + 3_600_000));
  useSettingsStore.setState({ isConnectedToOmbrix: true });
}

beforeEach(async () => {
  silenceConsole('warn', 'error');
  testDb = await freshChatWindow();
  files.clear();
  confirmAnswers.length = 0;
  scriptFileHost();
  useSaveStatus.getState().dismiss();
  readyToSend();
});

afterEach(async () => {
  vi.useRealTimers();
  cleanup();
  chatHost.reset();
  await waitFor(() => expect(useChatStore.getState().isLoading).toBe(false));
  localStorage.removeItem('tvq_auth_expires_at');
  testDb.close();
  vi.restoreAllMocks();
});

describe('files that become attachments', () => {
  test('the size limit is inclusive; one byte more is skipped with the warning', async () => {
    const exact = new File([new Uint8Array(ATTACHMENT_MAX_BYTES).fill(0x61)], 'exact.txt');
    const over = new File([new Uint8Array(ATTACHMENT_MAX_BYTES + 1)], 'over.txt');
    const read = await readAttachments([over, exact]);
    expect(read.map((a) => [a.name, a.content.length])).toEqual([['exact.txt', ATTACHMENT_MAX_BYTES]]);
    expect(consoleLines('warn')).toContain(
      `[ChatView] Skipping over.txt: ${ATTACHMENT_MAX_BYTES + 1} bytes exceeds 10 MB limit`,
    );
  });

  test('a Makefile without a type and a text/* file are read here, without the portal', async () => {
    const read = await readAttachments([
      new File(['all:\n\tcc x.c'], 'Makefile'),
      new File(['plain'], 'README', { type: 'text/plain' }),
    ]);
    expect(read).toEqual([
      { name: 'Makefile', content: 'all:\n\tcc x.c' },
      { name: 'README', content: 'plain' },
    ]);
    expect(chatHost.count('upload_attachment')).toBe(0);
  });

  test.each<{ name: string; status: number; body: string; content: string }>([
    { name: 'converted text', status: 200, body: '{"kind":"pdf","text":"Page one"}', content: 'Page one' },
    { name: 'an image', status: 200, body: '{"kind":"image","text":"ignored"}', content: '[File attached: report.pdf]' },
    { name: 'a conversion error', status: 200, body: '{"kind":"error","text":"bad"}', content: '[File attached: report.pdf]' },
    { name: 'an empty text', status: 200, body: '{"kind":"pdf","text":""}', content: '[File attached: report.pdf]' },
    { name: 'a refusal', status: 500, body: 'oops', content: '[File attached: report.pdf]' },
    { name: 'a body that is not JSON', status: 200, body: '<html>', content: '[File attached: report.pdf]' },
  ])('a PDF goes to the portal: $name', async ({ status, body, content }) => {
    signIn();
    chatHost.answers.set('upload_attachment', () => ({ status, body, headers: {} }));
    const pdf = new File([new Uint8Array([0x25, 0x50, 0x44, 0x46])], 'report.pdf', { type: 'application/pdf' });
    expect(await readAttachments([pdf])).toEqual([{ name: 'report.pdf', content }]);
    const [call] = chatHost.commands.filter((c) => c.cmd === 'upload_attachment');
    expect(call?.args).toEqual({
      url: 'https://portal.localhost:47443/api/ai/attachments',
      token: 'tvqat_test_token',
      filename: 'report.pdf',
      data: [0x25, 0x50, 0x44, 0x46],
    });
    if (status !== 200) expect(consoleLines('warn')).toContain('[attachments] report.pdf → HTTP 500');
  });

  test('signed out, a PDF is attached as its placeholder without an upload', async () => {
    useSettingsStore.setState({ isConnectedToOmbrix: false, language: 'nb' });
    const read = await readAttachments([new File(['%PDF'], 'a.pdf')]);
    expect(read).toEqual([{ name: 'a.pdf', content: '[Fil vedlagt: a.pdf]' }]);
    expect(chatHost.count('upload_attachment')).toBe(0);
  });
});

describe('saving an answer', () => {
  test.each<{ prompt: string; written: string }>([
    { prompt: 'save this to ~/notes/', written: `${HOME}/notes/tarvo-svar-20261216-093005.md` },
    { prompt: 'Lagre dette i ~/notater', written: `${HOME}/notater/tarvo-svar-20261216-093005.md` },
    { prompt: 'write it to /tmp/out/answer.txt.', written: '/tmp/out/answer.txt' },
    { prompt: 'write it to ~/x/../a.md', written: `${HOME}/a.md` },
  ])('$prompt', async ({ prompt, written }) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 16, 9, 30, 5));
    noteSaveIntent(prompt);
    await saveAnswerToPath('# The answer');
    expect(files.get(written)).toBe('# The answer');
    expect(useSaveStatus.getState().status).toEqual({ state: 'ok', text: `Response saved to ${written}` });
    expect(pendingSaveIntent()).toBeNull();
    expect(chatHost.count('plugin:dialog|confirm')).toBe(0);
  });

  test.each([
    { agreed: true, content: 'new', state: 'ok', text: 'Response saved to /tmp/a.md' },
    { agreed: false, content: 'old', state: 'err', text: 'Response not saved: /tmp/a.md was left as it was' },
  ])('an existing file is replaced only when the user agrees ($agreed)', async ({ agreed, content, state, text }) => {
    files.set('/tmp/a.md', 'old');
    confirmAnswers.push(agreed);
    noteSaveIntent('save this to /tmp/a.md');
    await saveAnswerToPath('new');
    expect(files.get('/tmp/a.md')).toBe(content);
    const [asked] = chatHost.commands.filter((c) => c.cmd === 'plugin:dialog|confirm');
    expect(asked?.args).toEqual({
      message: '/tmp/a.md already exists. Replace it with this response?',
      title: 'Replace file?',
      kind: 'warning',
      okLabel: 'Replace',
      cancelLabel: 'Cancel',
    });
    expect(useSaveStatus.getState().status).toEqual({ state, text });
  });

  test('a refused write shows the host’s text; the box goes after 12 s, or at once on dismiss', async () => {
    vi.useFakeTimers();
    render(<InputBar />);
    noteSaveIntent('save this to /etc/motd.txt');
    await act(() => saveAnswerToPath('answer'));
    const box = screen.getByTestId('save-status');
    expect(box.dataset.state).toBe('err');
    expect(box.textContent).toBe('Could not save response: Refusing to write into system path: /etc/motd.txt');
    act(() => vi.advanceTimersByTime(11_999));
    expect(screen.queryByTestId('save-status')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByTestId('save-status')).toBeNull();

    noteSaveIntent('save this to /tmp/b.md');
    await act(() => saveAnswerToPath('answer'));
    expect(screen.getByTestId('save-status').textContent).toBe('Response saved to /tmp/b.md');
    fireEvent.click(screen.getByRole('button', { name: 'dismiss' }));
    expect(screen.queryByTestId('save-status')).toBeNull();
  });

  test('no intent, or a blank answer, writes nothing', async () => {
    await saveAnswerToPath('answer');
    noteSaveIntent('save this to /tmp/c.md');
    noteSaveIntent('and a prompt without a path');
    expect(pendingSaveIntent()).toEqual({ path: '/tmp/c.md', verb: 'save' });
    await saveAnswerToPath('   ');
    expect(pendingSaveIntent()).toBeNull();
    expect(chatHost.count('write_text_file_with_dirs')).toBe(0);
    expect(useSaveStatus.getState().status).toBeNull();
  });
});

describe('the input', () => {
  // The shortcut menu's module, here as the page has it once its first frame has shown.
  beforeAll(async () => {
    await ShortcutMenuList.load();
  });

  const box = () => screen.getByRole<HTMLTextAreaElement>('textbox');

  test('a streamed answer is saved where the prompt says; a failed one drops the intent', async () => {
    const user = userEvent.setup();
    render(<InputBar />);
    chatHost.onStream = (call) => call.chunk('Saved ').chunk('answer').finish();
    await user.type(box(), 'save this to /tmp/one.md{Enter}');
    await waitFor(() => expect(files.get('/tmp/one.md')).toBe('Saved answer'));

    chatHost.onStream = (call) => call.error({ detail: 'reset', kind: 'stream_io' }).finish();
    await waitFor(() => expect(box().disabled).toBe(false));
    await user.type(box(), 'save this to /tmp/two.md{Enter}');
    await waitFor(() => expect(useChatStore.getState().isLoading).toBe(false));
    await waitFor(() => expect(chatHost.streams).toHaveLength(2));
    await waitFor(() => expect(box().disabled).toBe(false));
    expect(files.has('/tmp/two.md')).toBe(false);
    expect(pendingSaveIntent()).toBeNull();
  });

  test('a shortcut goes in front of the text and the box takes the focus', async () => {
    const user = userEvent.setup();
    render(<InputBar />);
    await user.type(box(), 'this text');
    await user.click(screen.getByRole('button', { name: 'Commands' }));
    const items = screen.getAllByRole('menuitem');
    expect(items).toHaveLength(9);
    expect(items[5]?.textContent).toBe('Translate to English');
    await user.click(screen.getByRole('menuitem', { name: /^Summarize/ }));
    expect(box().value).toBe('Summarize the key points: this text');
    expect(document.activeElement).toBe(box());
    expect(screen.queryByRole('menu')).toBeNull();

    await user.click(screen.getByRole('button', { name: 'Commands' }));
    await user.click(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  test('from the keyboard: Down opens the shortcuts on the first, the arrows wrap, Escape gives the focus back', async () => {
    const user = userEvent.setup();
    render(<InputBar />);
    const button = screen.getByRole('button', { name: 'Commands' });
    button.focus();
    await user.keyboard('{ArrowDown}');
    const items = screen.getAllByRole('menuitem');
    expect(document.activeElement).toBe(items[0]);
    await user.keyboard('{ArrowUp}');
    expect(document.activeElement).toBe(items[8]);
    await user.keyboard('{Home}{ArrowDown}');
    expect(document.activeElement).toBe(items[1]);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(button);
    await user.keyboard('{ArrowDown}{ArrowDown}{Enter}');
    expect(box().value).toBe('Give a thorough, detailed explanation: ');
    expect(document.activeElement).toBe(box());
  });

  test('chips show each attachment as text and remove it by its position', async () => {
    const user = userEvent.setup();
    const removed = vi.fn();
    const attached: Attachment[] = [
      { name: '<img src=x onerror=alert(1)>.md', content: 'a' },
      { name: 'b.txt', content: 'b' },
    ];
    render(<InputBar attachedFiles={attached} onRemoveAttachedFile={removed} />);
    const chips = screen.getAllByTestId('attachment-chip');
    expect(chips.map((chip) => chip.textContent)).toEqual(attached.map((a) => a.name));
    expect(document.querySelector('img')).toBeNull();
    await user.click(screen.getByRole('button', { name: `${en('common.close')}: b.txt` }));
    expect(removed).toHaveBeenCalledWith(1);
  });

  test('the attach button hands the chosen files on, and the same file can be chosen again', async () => {
    const user = userEvent.setup();
    const chosen = vi.fn();
    render(<InputBar onAttachFiles={chosen} />);
    const picker = screen.getByTestId<HTMLInputElement>('attach-picker');
    const file = new File(['x'], 'x.md');
    await user.upload(picker, file);
    await user.upload(picker, file);
    expect(chosen).toHaveBeenCalledTimes(2);
    expect(chosen.mock.calls[1]?.[0]).toEqual([file]);
    expect(picker.value).toBe('');
    expect(picker.multiple).toBe(true);
  });

  test('a drop on the row rings it, and hands the files on once', () => {
    const dropped = vi.fn();
    render(<InputBar onAttachFiles={dropped} />);
    const row = screen.getByTestId('input-row');
    const file = new File(['x'], 'x.md');
    const drag = { dataTransfer: { types: ['Files'], files: [file], dropEffect: 'none' } };
    fireEvent.dragEnter(row, drag);
    fireEvent.dragOver(box(), drag);
    expect(row.dataset.dropRing).toBe('true');
    const leave = (to: Element) => {
      const event = createEvent.dragLeave(row, drag);
      Object.defineProperty(event, 'relatedTarget', { value: to });
      fireEvent(row, event);
    };
    leave(box());
    expect(row.dataset.dropRing).toBe('true');
    leave(document.body);
    expect(row.dataset.dropRing).toBe('false');
    fireEvent.dragOver(row, drag);
    fireEvent.drop(box(), drag);
    expect(dropped).toHaveBeenCalledTimes(1);
    expect(dropped).toHaveBeenCalledWith([file]);
    expect(row.dataset.dropRing).toBe('false');
  });

  test('a pasted text naming files attaches the readable ones and keeps the rest, single-spaced', async () => {
    files.set(`${HOME}/notes.md`, '# my notes');
    const attached = vi.fn();
    const user = userEvent.setup();
    render(<InputBar onAttachContent={attached} />);
    await user.type(box(), 'Look: ');
    const paste = new Event('paste', { bubbles: true, cancelable: true }) as Event & {
      clipboardData: { getData: (type: string) => string };
    };
    paste.clipboardData = {
      getData: (type) => (type === 'text/plain' ? 'compare "~/notes.md"   with\n /tmp/missing.zip please' : ''),
    };
    box().setSelectionRange(6, 6);
    act(() => {
      box().dispatchEvent(paste);
    });
    expect(paste.defaultPrevented).toBe(true);
    expect(box().disabled).toBe(true);
    expect(box().placeholder).toBe(en('chat.pastePathReading'));
    await waitFor(() => expect(box().disabled).toBe(false));
    expect(attached).toHaveBeenCalledWith([{ name: 'notes.md', content: '# my notes' }]);
    expect(box().value).toBe('Look: compare with /tmp/missing.zip please');
    expect(consoleLines('warn').some((line) => line.startsWith('[InputBar] paste-path read failed: /tmp/missing.zip'))).toBe(true);
  });

  test('a paste without a path pastes as usual', () => {
    render(<InputBar />);
    const paste = new Event('paste', { bubbles: true, cancelable: true }) as Event & {
      clipboardData: { getData: (type: string) => string };
    };
    paste.clipboardData = { getData: () => 'either/or, see https://example.com/a' };
    box().dispatchEvent(paste);
    expect(paste.defaultPrevented).toBe(false);
    expect(chatHost.count('read_text_file_for_chat')).toBe(0);
  });
});
