// The chat input before its later modules have arrived: a send waits for the send path and then
// goes as any other (a module that did not arrive is reported, and the next send loads it again);
// the shortcut menu shows once its module is here.
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { expect, test, vi } from 'vitest';
import { translate } from '../i18n/dictionary';
import { useChatStore } from '../stores/chatStore';
import { installChatHostForFile, readyChatWindowEachTest } from '../test/chatWindow';
import { chatHost } from '../test/fakeChatHost';

// Each load of the send path waits until the test lets it arrive, or fail.
const loads = vi.hoisted(() => ({
  gates: [] as { arrive: () => void; fail: (error: Error) => void }[],
}));

vi.mock('./chatModules', async (original) => {
  const { loadOnce } = await import('../lib/loadOnce');
  return {
    ...(await original<typeof import('./chatModules')>()),
    loadSendPath: loadOnce(async () => {
      await new Promise<void>((arrive, fail) => loads.gates.push({ arrive, fail }));
      return import('./send/chatSender');
    }),
  };
});

import { InputBar } from './InputBar';

const en = (key: string) => translate('en', key);
const chat = () => useChatStore.getState();
const box = () => screen.getByRole<HTMLTextAreaElement>('textbox');
const userTexts = () => chat().messages.filter((m) => m.role === 'user').map((m) => m.content);

installChatHostForFile();
readyChatWindowEachTest('warn', 'error');

test('a send before the send path arrived goes once it is here; a failed load is reported and loads again', async () => {
  const user = userEvent.setup();
  chatHost.onStream = (call) => call.chunk('Answer').finish();
  const cleared = vi.fn();
  render(<InputBar attachedFiles={[]} onClearAttachedFiles={cleared} />);

  // The first load fails: the message is not taken, the box keeps it, and the page says so.
  await user.type(box(), 'Hello{Enter}');
  await waitFor(() => expect(loads.gates).toHaveLength(1));
  loads.gates[0]?.fail(new Error('module did not arrive'));
  expect(await screen.findByRole('alert')).toHaveProperty('textContent', en('menu.errorTitle'));
  expect(userTexts()).toEqual([]);
  expect(box().value).toBe('Hello');
  expect(cleared).not.toHaveBeenCalled();

  // The next send loads again. While it waits the box takes typing, and a second Enter adds nothing.
  await user.keyboard('{Enter}');
  await waitFor(() => expect(loads.gates).toHaveLength(2));
  await user.type(box(), ' and more');
  await user.keyboard('{Enter}');
  expect(box().value).toBe('Hello and more');
  expect(userTexts()).toEqual([]);
  expect(chatHost.streams).toHaveLength(0);

  // Once it is here the message goes as any other, and what was typed after it stays.
  loads.gates[1]?.arrive();
  await waitFor(() => expect(chatHost.streams).toHaveLength(1));
  expect(userTexts()).toEqual(['Hello']);
  expect(cleared).toHaveBeenCalledTimes(1);
  expect(screen.queryByRole('alert')).toBeNull();
  await waitFor(() => expect(chat().isLoading).toBe(false));
  expect(box().value).toBe(' and more');
  expect(chat().messages.at(-1)).toMatchObject({ role: 'assistant', content: 'Answer' });

  // The module is here from now on: the next send goes at once, without another load.
  await user.keyboard('{Enter}');
  await waitFor(() => expect(chatHost.streams).toHaveLength(2));
  expect(userTexts()).toEqual(['Hello', 'and more']);
  expect(loads.gates).toHaveLength(2);
});

test('the shortcut menu opened before its module arrived shows whole once it is here', async () => {
  const user = userEvent.setup();
  render(<InputBar />);
  await user.click(screen.getByRole('button', { name: en('chat.commands') }));
  const first = await screen.findByRole('menuitem', { name: new RegExp(en('chat.cmdBrief')) });
  expect(screen.getAllByRole('menuitem')).toHaveLength(9);
  await waitFor(() => expect(document.activeElement).toBe(first));
  await user.click(first);
  expect(screen.queryByRole('menu')).toBeNull();
  expect(box().value).toBe('Answer briefly in 1-2 sentences: ');
});
