import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expect, test, vi } from 'vitest';
import { translate } from '../i18n/dictionary';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';
import { installChatHostForFile, readyChatWindowEachTest } from '../test/chatWindow';
import { chatHost } from '../test/fakeChatHost';
import { InputBar } from './InputBar';

const en = (key: string) => translate('en', key);
const chat = () => useChatStore.getState();
const box = () => screen.getByRole<HTMLTextAreaElement>('textbox');
const userTexts = () => chat().messages.filter((m) => m.role === 'user').map((m) => m.content);

installChatHostForFile();
readyChatWindowEachTest('warn');

test('Enter sends, Shift+Enter breaks the line, blanks send nothing, stop ends the answer', async () => {
  const user = userEvent.setup();
  const cleared = vi.fn();
  render(<InputBar attachedFiles={[]} onClearAttachedFiles={cleared} />);
  expect(box().placeholder).toBe(en('chat.placeholder'));
  expect(screen.getByRole('button', { name: en('chat.send') })).toHaveProperty('disabled', true);

  await user.type(box(), '   {Enter}');
  expect(chat().conversations).toEqual([]);

  await user.clear(box());
  await user.type(box(), 'Line one{Shift>}{Enter}{/Shift}line two');
  expect(box().value).toBe('Line one\nline two');

  await user.keyboard('{Enter}');
  await waitFor(() => expect(chatHost.streams).toHaveLength(1));
  expect(userTexts()).toEqual(['Line one\nline two']);
  expect(box().value).toBe('');
  expect(cleared).toHaveBeenCalledTimes(1);
  expect(box().disabled).toBe(true);
  expect(screen.queryByRole('button', { name: en('chat.send') })).toBeNull();
  // The focus waits on the stop button, and goes back to the box when the answer has ended.
  const stop = screen.getByRole('button', { name: en('chat.stopGeneration') });
  await waitFor(() => expect(document.activeElement).toBe(stop));

  await user.keyboard('{Enter}');
  await waitFor(() => expect(screen.getByRole('button', { name: en('chat.send') })).toBeTruthy());
  expect(box().disabled).toBe(false);
  await waitFor(() => expect(document.activeElement).toBe(box()));
  expect(chat().messages.at(-1)?.content).toBe(en('chat.stopped'));
  expect(chatHost.streams).toHaveLength(1);
});

test('the send button stays off while the buy-credits dialog is open', async () => {
  const user = userEvent.setup();
  useSettingsStore.getState().setShowBuyCreditsModal(true, 'userInitiated');
  render(<InputBar />);
  await user.type(box(), 'Hello{Enter}');
  expect(screen.getByRole('button', { name: en('chat.send') })).toHaveProperty('disabled', true);
  expect(chat().conversations).toEqual([]);
  // The refused Enter says why, for as long as the dialog stays open.
  expect(screen.getByRole('status').textContent).toBe(en('chat.sendBlockedBuyDialog'));
  act(() => useSettingsStore.getState().setShowBuyCreditsModal(false));
  expect(screen.queryByRole('status')).toBeNull();
  expect(box().value).toBe('Hello');
});

test.each([
  { autoSend: true, sent: ['Explain QUARN'] },
  { autoSend: false, sent: [] },
])('a seed prompt fills the input and sends itself when asked to ($autoSend)', async ({ autoSend, sent }) => {
  chatHost.onStream = (call) => call.chunk('Answer').finish();
  useChatStore.getState().setPendingSeedPrompt({ text: 'Explain QUARN', autoSend });
  render(<InputBar />);
  await waitFor(() => expect(chat().pendingSeedPrompt).toBeNull());
  if (autoSend) await waitFor(() => expect(chatHost.streams).toHaveLength(1));
  expect(userTexts()).toEqual(sent);
  expect(box().value).toBe(autoSend ? '' : 'Explain QUARN');
});
