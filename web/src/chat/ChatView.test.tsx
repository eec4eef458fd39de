import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Message } from '../lib/chatTypes';
import { initialChatState, useChatStore } from '../stores/chatStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { ChatView } from './ChatView';

function renderChat() {
  return render(
    <MemoryRouter initialEntries={['/chat']}>
      <ChatView />
    </MemoryRouter>,
  );
}

const userMessage = (id: string): Message => ({
  id,
  convId: 'c1',
  role: 'user',
  content: `question ${id}`,
  ts: '2025-03-01T10:00:00.000Z',
  tokensSaved: 0,
  recallCount: 0,
});

const column = () => screen.getByTestId('chat-column');
const overlay = () => screen.queryByTestId('drop-overlay');
const withFiles = (files: File[] = []) => ({ dataTransfer: { types: ['Files'], files } });

beforeEach(() => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true });
  useChatStore.setState(initialChatState());
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

test('the parts sit where the page puts them: the list left, the chip and the picker in the two bars', () => {
  renderChat();
  const sidebar = screen.getByRole('complementary', { name: 'Conversations' });
  expect(sidebar.nextElementSibling).toBe(column());
  const balanceBar = screen.getByTestId('chat-bar-balance');
  const modelBar = screen.getByTestId('chat-bar-model');
  expect(balanceBar.nextElementSibling).toBe(modelBar);
  expect(balanceBar.contains(screen.getByTestId('chat-balance-chip'))).toBe(true);
  expect(balanceBar.contains(screen.getByTestId('proxy-savings'))).toBe(true);
  expect(modelBar.contains(screen.getByTestId('model-picker'))).toBe(true);
  expect(modelBar.contains(screen.getByTestId('environment-savings'))).toBe(true);
  expect(screen.getByRole('heading', { name: 'Chat' })).toBeTruthy();
});

test.each([
  { name: 'no messages: the empty state', messages: [], empty: true },
  { name: 'messages: the list', messages: [userMessage('m1')], empty: false },
])('$name', ({ messages, empty }) => {
  useChatStore.setState({ activeConversationId: 'c1', messages });
  renderChat();
  expect(screen.queryByTestId('chat-empty') !== null).toBe(empty);
  expect(screen.queryByTestId('message-list') !== null).toBe(!empty);
});

describe('dropping files on the page', () => {
  test.each<{ name: string; steps: ('enter' | 'leave' | 'enterText')[]; shown: boolean }>([
    { name: 'a drag with files shows the overlay', steps: ['enter'], shown: true },
    { name: 'moving onto a child keeps it', steps: ['enter', 'enter', 'leave'], shown: true },
    { name: 'leaving the page hides it', steps: ['enter', 'enter', 'leave', 'leave'], shown: false },
    { name: 'extra leaves never go below zero', steps: ['leave', 'leave', 'enter'], shown: true },
    { name: 'a drag of text shows nothing', steps: ['enterText'], shown: false },
  ])('$name', ({ steps, shown }) => {
    renderChat();
    for (const step of steps) {
      if (step === 'enter') fireEvent.dragEnter(column(), withFiles());
      else if (step === 'enterText') fireEvent.dragEnter(column(), { dataTransfer: { types: ['text/plain'], files: [] } });
      else fireEvent.dragLeave(column(), withFiles());
    }
    expect(overlay() !== null).toBe(shown);
  });

  test.each([
    { name: 'a drop on the page reads the files', onInput: false },
    { name: 'a drop on the input row adds them once', onInput: true },
  ])('$name', async ({ onInput }) => {
    renderChat();
    const target = onInput ? screen.getByRole('textbox') : screen.getByTestId('chat-empty');
    const files = [new File(['# a'], 'notes.md'), new File(['a,b'], 'data.csv')];
    fireEvent.dragEnter(column(), withFiles(files));
    fireEvent.dragEnter(target, withFiles(files));
    expect(overlay()).not.toBeNull();
    fireEvent.drop(target, withFiles(files));
    await act(async () => {});
    expect(overlay()).toBeNull();
    expect((await screen.findAllByTestId('attachment-chip')).map((chip) => chip.textContent)).toEqual([
      'notes.md',
      'data.csv',
    ]);
    // The counter was reset: one more enter shows the overlay, one leave hides it.
    fireEvent.dragEnter(column(), withFiles());
    fireEvent.dragLeave(column(), withFiles());
    expect(overlay()).toBeNull();
  });
});

test('the polite live region receives an answer once, whole, when it has ended', async () => {
  const answer = (content: string): Message => ({ ...userMessage('a1'), role: 'assistant', content });
  useChatStore.setState({ activeConversationId: 'c1', messages: [userMessage('m1')] });
  renderChat();
  const region = screen.getByTestId('answer-announcer');
  expect(region.getAttribute('aria-live')).toBe('polite');
  const seen: string[] = [];
  const observer = new MutationObserver(() => seen.push(region.textContent ?? ''));
  observer.observe(region, { subtree: true, childList: true, characterData: true });
  act(() => useChatStore.setState({ isLoading: true }));
  for (const part of ['Clear', 'Clear skies', 'Clear skies tonight.'])
    act(() => useChatStore.setState({ messages: [userMessage('m1'), answer(part)] }));
  act(() => useChatStore.setState({ isLoading: false }));
  act(() => useChatStore.setState({ messages: [userMessage('m1'), answer('Clear skies tonight.')] }));
  await Promise.resolve();
  observer.disconnect();
  expect(seen).toEqual(['Clear skies tonight.']);
  expect(region.textContent).toBe('Clear skies tonight.');
});
