// Keyboard focus for what sits over the page (dialogs, the help drawer): while active, the focus
// moves into the panel (to `initial`, else its first control), Tab and Shift+Tab go round its
// controls without leaving it, and when it goes away the focus returns to what had it before.
import { useEffect, useRef, type RefObject } from 'react';

const TABBABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

// The panel's controls that Tab reaches, in document order; hidden ones left out.
export function tabbables(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(TABBABLE)].filter(
    (element) => element.tabIndex >= 0 && (element.checkVisibility?.() ?? true),
  );
}

// Shift+Tab can arrive as the toolkit's "left tab" key, whose name the web view does not know: its
// key code and place on the keyboard are still Tab's.
function isTab(event: KeyboardEvent): boolean {
  return event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9;
}

export function useFocusTrap<T extends HTMLElement>(
  active = true,
  initial?: RefObject<HTMLElement | null>,
): RefObject<T | null> {
  const panel = useRef<T>(null);

  useEffect(() => {
    if (!active) return;
    const before = document.activeElement;
    const root = panel.current;
    (initial?.current ?? (root ? tabbables(root)[0] : undefined) ?? root)?.focus();

    const onKeyDown = (event: KeyboardEvent) => {
      const current = panel.current;
      if (!isTab(event) || !current) return;
      const inside = tabbables(current);
      const first = inside[0];
      const last = inside[inside.length - 1];
      if (!first || !last) {
        event.preventDefault();
        return;
      }
      const at = document.activeElement;
      const outside = !(at instanceof Node) || !current.contains(at);
      if (event.shiftKey && (outside || at === first)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (outside || at === last)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
    // The initial control is read once, when the panel opens.
  }, [active, initial]);

  return panel;
}
