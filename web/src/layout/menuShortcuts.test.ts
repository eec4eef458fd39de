import { afterEach, describe, expect, test } from 'vitest';
import { menuShortcut, type MenuShortcut } from './menuShortcuts';

afterEach(() => {
  document.body.innerHTML = '';
});

function targetOf(kind: 'body' | 'text' | 'textarea' | 'editable' | 'checkbox'): EventTarget {
  if (kind === 'body') return document.body;
  const element =
    kind === 'text' || kind === 'checkbox'
      ? Object.assign(document.createElement('input'), { type: kind })
      : kind === 'textarea'
        ? document.createElement('textarea')
        : document.createElement('div');
  if (kind === 'editable') element.setAttribute('contenteditable', 'true');
  const inner = document.createElement('span');
  if (kind === 'editable') element.append(inner);
  document.body.append(element);
  return kind === 'editable' ? inner : element;
}

const go = (path: string): MenuShortcut => ({ kind: 'navigate', path });

describe('window-wide menu keys', () => {
  test.each([
    { keys: 'Ctrl+1', key: '1', mods: { ctrlKey: true }, at: 'body', want: go('/chat') },
    { keys: 'Ctrl+2', key: '2', mods: { ctrlKey: true }, at: 'body', want: go('/lab') },
    { keys: 'Ctrl+3', key: '3', mods: { ctrlKey: true }, at: 'body', want: go('/knowledge') },
    { keys: 'Ctrl+4', key: '4', mods: { ctrlKey: true }, at: 'body', want: go('/analytics') },
    { keys: 'Ctrl+5', key: '5', mods: { ctrlKey: true }, at: 'body', want: go('/dashboard') },
    { keys: 'Ctrl+6', key: '6', mods: { ctrlKey: true }, at: 'body', want: go('/credit-balance') },
    { keys: 'Cmd+1', key: '1', mods: { metaKey: true }, at: 'body', want: go('/chat') },
    { keys: 'Ctrl+7', key: '7', mods: { ctrlKey: true }, at: 'body', want: null },
    { keys: 'Ctrl+n', key: 'n', mods: { ctrlKey: true }, at: 'body', want: { kind: 'newConversation' } },
    { keys: 'Ctrl+N (caps lock)', key: 'N', mods: { ctrlKey: true }, at: 'body', want: { kind: 'newConversation' } },
    { keys: 'Ctrl+Shift+N', key: 'N', mods: { ctrlKey: true, shiftKey: true }, at: 'body', want: null },
    { keys: 'Ctrl+Alt+1', key: '1', mods: { ctrlKey: true, altKey: true }, at: 'body', want: null },
    { keys: 'Ctrl+Alt+N', key: 'n', mods: { ctrlKey: true, altKey: true }, at: 'body', want: null },
    { keys: '1 without Ctrl', key: '1', mods: {}, at: 'body', want: null },
    { keys: 'Ctrl+1 in a text field', key: '1', mods: { ctrlKey: true }, at: 'text', want: null },
    { keys: 'Ctrl+N in a text area', key: 'n', mods: { ctrlKey: true }, at: 'textarea', want: null },
    { keys: 'Ctrl+2 inside an editable element', key: '2', mods: { ctrlKey: true }, at: 'editable', want: null },
    { keys: 'Ctrl+1 on a checkbox', key: '1', mods: { ctrlKey: true }, at: 'checkbox', want: go('/chat') },
    { keys: 'Ctrl+Q', key: 'q', mods: { ctrlKey: true }, at: 'body', want: { kind: 'exit' } },
    { keys: 'Ctrl+Q in a text field', key: 'q', mods: { ctrlKey: true }, at: 'text', want: { kind: 'exit' } },
    { keys: 'Ctrl+Shift+Q', key: 'Q', mods: { ctrlKey: true, shiftKey: true }, at: 'body', want: null },
  ] as const)('$keys', ({ key, mods, at, want }) => {
    const press = { key, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods, target: targetOf(at) };
    expect(menuShortcut(press)).toEqual(want);
  });
});
