import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { translate } from '../i18n/dictionary';
import { useChatStore } from '../stores/chatStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { consoleLines, silenceConsole } from '../test/console';
import { DemoMessagesView, previewText } from './DemoMessagesView';

beforeEach(() => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true, welcomeCompleted: true });
  useChatStore.setState({ pendingSeedPrompt: null });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function renderDemo() {
  return render(
    <MemoryRouter initialEntries={['/help/demo']}>
      <Routes>
        <Route path="/help/demo" element={<DemoMessagesView />} />
        <Route path="/chat" element={<p>chat page</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const cards = () => screen.getAllByRole('listitem').filter((li) => li.querySelector('h3'));

describe('previewText', () => {
  test.each([
    { text: 'short', preview: 'short', shortened: false },
    { text: 'a\nb\nc', preview: 'a\nb\nc', shortened: false },
    { text: 'a\nb\nc\nd', preview: 'a\nb\nc…', shortened: true },
    { text: 'x'.repeat(240), preview: 'x'.repeat(240), shortened: false },
    { text: 'x'.repeat(241), preview: `${'x'.repeat(240)}…`, shortened: true },
    { text: `${'y'.repeat(100)}\n${'z'.repeat(200)}`, preview: `${'y'.repeat(100)}\n${'z'.repeat(139)}…`, shortened: true },
  ])('$text.length characters', ({ text, preview, shortened }) => {
    expect(previewText(text)).toEqual({ preview, shortened });
  });
});

describe('the test prompts page', () => {
  test('all twenty prompts by default; the recall filter numbers its two cards #01 and #02', () => {
    renderDemo();
    expect(cards()).toHaveLength(20);
    fireEvent.click(screen.getByRole('button', { name: 'Context buildup (recall demo)' }));
    const shown = cards();
    expect(shown.map((card) => within(card).getByRole('heading').textContent)).toEqual([
      'SaaS go-to-market math',
      'Cache strategy for microservices',
    ]);
    expect(shown.map((card) => card.textContent?.match(/#\d\d/)?.[0])).toEqual(['#01', '#02']);
  });

  test("a card's size line, and a long prompt shortened until asked", () => {
    renderDemo();
    const first = cards()[2]!;
    const text = translate('en', 'demoMessages.m03.text');
    expect(first.textContent).toContain(`~${Math.ceil(text.length / 4)} tokens · ${text.length} chars`);
    const long = cards()[8]!;
    expect(long.textContent).not.toContain('Set minimum training requirements');
    fireEvent.click(within(long).getByRole('button', { name: 'Show full text' }));
    expect(long.textContent).toContain('Set minimum training requirements');
    expect(within(long).getByRole('button', { name: 'Show less' })).toBeTruthy();
  });

  test('Copy puts the prompt on the clipboard and into the chat input, unsent, and opens the chat', async () => {
    const user = userEvent.setup();
    renderDemo();
    await user.click(within(cards()[12]!).getByRole('button', { name: 'Copy' }));
    const text = translate('en', 'demoMessages.m13.text');
    await waitFor(() => expect(screen.getByText('chat page')).toBeTruthy());
    expect(useChatStore.getState().pendingSeedPrompt).toEqual({ text, autoSend: false });
    expect(await navigator.clipboard.readText()).toBe(text);
  });

  test('a clipboard that refuses is logged and the prompt still reaches the chat', async () => {
    silenceConsole('warn');
    const user = userEvent.setup();
    vi.spyOn(navigator.clipboard, 'writeText').mockRejectedValue(new Error('denied'));
    useSettingsStore.getState().setLanguage('nb');
    renderDemo();
    await user.click(within(cards()[0]!).getByRole('button', { name: 'Kopier' }));
    await waitFor(() => expect(screen.getByText('chat page')).toBeTruthy());
    expect(useChatStore.getState().pendingSeedPrompt?.text).toBe(translate('nb', 'demoMessages.m01.text'));
    expect(consoleLines('warn').join('\n')).toContain('[demoMessages] clipboard write failed:');
  });
});
