// The window-wide keys of the menu bar, as a pure table from a key press to what it does.

export type MenuShortcut =
  | { kind: 'newConversation' }
  | { kind: 'navigate'; path: string }
  | { kind: 'exit' };

export interface ShortcutPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: EventTarget | null;
}

const DIGIT_ROUTES: Readonly<Record<string, string>> = {
  '1': '/chat',
  '2': '/lab',
  '3': '/knowledge',
  '4': '/analytics',
  '5': '/dashboard',
  '6': '/credit-balance',
};

const NON_TEXT_INPUT_TYPES = new Set([
  'button',
  'checkbox',
  'color',
  'file',
  'image',
  'radio',
  'range',
  'reset',
  'submit',
]);

// A text input, a text area or an editable element: there the keys belong to the text.
export function isTextEntry(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return !NON_TEXT_INPUT_TYPES.has(target.type);
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  return target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

// Only with Ctrl (or the command key) and neither Alt nor Shift. Ctrl+Q, which the File menu
// shows beside Exit, types nothing, so it closes the window from a text field too.
export function menuShortcut(press: ShortcutPress): MenuShortcut | null {
  if (!(press.ctrlKey || press.metaKey) || press.altKey || press.shiftKey) return null;
  const key = press.key.toLowerCase();
  if (key === 'q') return { kind: 'exit' };
  if (isTextEntry(press.target)) return null;
  if (key === 'n') return { kind: 'newConversation' };
  const path = DIGIT_ROUTES[key];
  return path === undefined ? null : { kind: 'navigate', path };
}
