// The keys of a pop-up list (a menu, or the options of a picker): Up, Down, Home and End move
// between its entries, wrapping round; Escape closes it, and so does Tab in a menu (a picker with
// controls of its own lets Tab reach them). Opened, it takes the focus on its
// first entry (the chosen one, where it marks one); closed with the focus inside it, the focus
// goes back to what had it before.
import { useEffect, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from 'react';

export const MENU_ITEM = '[role="menuitem"]';
export const OPTION = '[role="option"]';

export function menuItems(popup: HTMLElement | null, selector = MENU_ITEM): HTMLElement[] {
  return popup ? [...popup.querySelectorAll<HTMLElement>(selector)] : [];
}

// True when the key was one that moves.
export function moveInMenu(key: string, popup: HTMLElement | null, selector = MENU_ITEM): boolean {
  const items = menuItems(popup, selector);
  const at = items.indexOf(document.activeElement as HTMLElement);
  const targets: Record<string, number> = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 };
  const target = targets[key];
  if (target === undefined) return false;
  items[(target + items.length) % items.length]?.focus();
  return true;
}

// Down or Up on the button that opens a pop-up opens it.
export function opensWithArrows(event: ReactKeyboardEvent, open: () => void): void {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  event.preventDefault();
  open();
}

// Gives an open pop-up the focus and answers its key handler.
export function usePopupKeys(
  open: boolean,
  popup: RefObject<HTMLElement | null>,
  close: () => void,
  { selector = MENU_ITEM, tabCloses = true }: { selector?: string; tabCloses?: boolean } = {},
): (event: ReactKeyboardEvent) => void {
  useEffect(() => {
    if (!open) return;
    const before = document.activeElement;
    const items = menuItems(popup.current, selector);
    const chosen = items.find((item) => item.closest('[aria-selected]')?.getAttribute('aria-selected') === 'true');
    (chosen ?? items[0])?.focus();
    return () => {
      const at = document.activeElement;
      const lost = at === null || at === document.body || (popup.current?.contains(at) ?? false);
      if (lost && before instanceof HTMLElement && before.isConnected) before.focus();
    };
  }, [open, popup, selector]);

  return (event) => {
    if (moveInMenu(event.key, popup.current, selector)) {
      event.preventDefault();
    } else if (event.key === 'Escape' || (event.key === 'Tab' && tabCloses)) {
      event.preventDefault();
      event.stopPropagation();
      close();
    }
  };
}
