// The in-window menu bar: File, Edit, View, Settings and Help, with the window-wide Ctrl keys.
// A click on a title opens or closes its menu; while one is open, pointing at another title opens
// that one. A press outside the bar or Escape closes it. The bar never takes the focus from the
// page on a mouse press, so the editing entries act on the field the user was in. The menus'
// entries are a module of their own (MenuContents.tsx), loaded once the layout has painted
// (`menuContents`) or at once when a menu opens before then.
import {
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type RefObject,
} from 'react';
import { useNavigate } from 'react-router';
import { loadPageTexts } from '../i18n/language';
import { useT } from '../i18n/useT';
import { deferredPart, dialogFailed, useLoadWhen } from '../ui/deferred';
import { moveInMenu } from '../ui/menuKeys';
import type { MenuPopupProps } from './MenuContents';
import { menuShortcut } from './menuShortcuts';
import { newConversation } from './newConversation';
import { runWindowOp } from './windowOps';

// The menus' titles, in the bar's order.
const MENU_TITLES = [
  { id: 'file', key: 'menu.file' },
  { id: 'edit', key: 'menu.edit' },
  { id: 'view', key: 'menu.view' },
  { id: 'settings', key: 'menu.settings' },
  { id: 'help', key: 'menu.help' },
] as const;

// Some entries name pages (their texts are the other pages'), so the entries wait for those texts.
export const menuContents = deferredPart<MenuPopupProps>(() =>
  Promise.all([import('./MenuContents'), loadPageTexts()]).then(([m]) => m.MenuPopup),
);

// The window-wide keys: new conversation, the six pages and Exit.
function useMenuShortcuts() {
  const navigate = useNavigate();
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = menuShortcut(event);
      if (!shortcut) return;
      event.preventDefault();
      if (event.repeat) return;
      if (shortcut.kind === 'newConversation') {
        newConversation();
        void navigate('/chat');
      } else if (shortcut.kind === 'navigate') {
        void navigate(shortcut.path);
      } else {
        void runWindowOp('close');
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [navigate]);
}

// While a menu is open: a press outside the bar closes it, and so does Escape anywhere (the title
// takes the focus back when the focus was in the bar).
function useDismiss(isOpen: boolean, bar: RefObject<HTMLDivElement | null>, close: (focusTitle: boolean) => void) {
  useEffect(() => {
    if (!isOpen) return;
    const onMouseDown = (event: MouseEvent) => {
      if (!(event.target instanceof Node) || !bar.current?.contains(event.target)) close(false);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      close(bar.current?.contains(document.activeElement) ?? false);
    };
    document.addEventListener('mousedown', onMouseDown);
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('mousedown', onMouseDown);
      document.removeEventListener('keydown', onKeyDown);
    };
  }, [isOpen, bar, close]);
}

export function MenuBar() {
  const { t } = useT();
  const [open, setOpen] = useState<number | null>(null);
  const [focusFirstOf, setFocusFirstOf] = useState<number | null>(null);
  const bar = useRef<HTMLDivElement>(null);
  const titles = useRef<(HTMLButtonElement | null)[]>([]);
  const popup = useRef<HTMLDivElement>(null);
  // Where the focus was before the bar took it with the keyboard; it goes back before an entry runs.
  const returnFocus = useRef<HTMLElement | null>(null);
  useMenuShortcuts();

  const rememberFocus = () => {
    const active = document.activeElement;
    const outside = active instanceof HTMLElement && active !== document.body && !bar.current?.contains(active);
    returnFocus.current = outside ? active : null;
  };

  const openMenu = useCallback((index: number, focusFirst: boolean) => {
    setOpen(index);
    setFocusFirstOf(focusFirst ? index : null);
  }, []);

  const close = useCallback(
    (focusTitle: boolean) => {
      if (focusTitle && open !== null) titles.current[open]?.focus();
      setOpen(null);
    },
    [open],
  );

  useDismiss(open !== null, bar, close);
  // A menu whose entries did not arrive says so and closes; opening a menu again loads them again.
  const contentsFailed = useMemo(() => dialogFailed('menu', () => setOpen(null)), []);
  useLoadWhen(menuContents, open !== null, contentsFailed);

  const runEntry = (run: () => void) => {
    setOpen(null);
    const target = returnFocus.current;
    returnFocus.current = null;
    if (target?.isConnected) target.focus();
    run();
  };

  const step = (index: number, delta: number) => (index + delta + MENU_TITLES.length) % MENU_TITLES.length;

  const onTitleKeyDown = (index: number) => (event: ReactKeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      rememberFocus();
      openMenu(index, true);
    } else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      const next = step(index, event.key === 'ArrowRight' ? 1 : -1);
      titles.current[next]?.focus();
      if (open !== null) openMenu(next, false);
    }
  };

  const onMenuKeyDown = (index: number) => (event: ReactKeyboardEvent) => {
    if (moveInMenu(event.key, popup.current)) {
      event.preventDefault();
    } else if (event.key === 'ArrowRight' || event.key === 'ArrowLeft') {
      event.preventDefault();
      const next = step(index, event.key === 'ArrowRight' ? 1 : -1);
      titles.current[next]?.focus();
      openMenu(next, true);
    } else if (event.key === 'Tab') {
      setOpen(null);
    }
  };

  return (
    <div
      ref={bar}
      role="menubar"
      aria-label={t('titleBar.mainMenu')}
      className="flex h-full items-center gap-0.5 text-[13px]"
    >
      {MENU_TITLES.map((menu, index) => {
        const isOpen = open === index;
        return (
          <div key={menu.id} className="relative h-full">
            <button
              ref={(element) => {
                titles.current[index] = element;
              }}
              type="button"
              role="menuitem"
              aria-haspopup="menu"
              aria-expanded={isOpen}
              tabIndex={index === 0 ? 0 : -1}
              onMouseDown={(event) => event.preventDefault()}
              onClick={(event) => {
                if (isOpen) {
                  setOpen(null);
                  return;
                }
                rememberFocus();
                // A click from the keyboard (Enter or Space) carries no pointer detail.
                openMenu(index, event.detail === 0);
              }}
              onMouseEnter={() => {
                if (open !== null && !isOpen) openMenu(index, false);
              }}
              onKeyDown={onTitleKeyDown(index)}
              className={`flex h-full items-center rounded px-2.5 transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 ${
                isOpen
                  ? 'bg-tarvo-light-border/70 text-tarvo-light-text dark:bg-tarvo-dark-border dark:text-tarvo-dark-text'
                  : 'text-tarvo-light-muted hover:bg-tarvo-light-border/50 hover:text-tarvo-light-text dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border/70 dark:hover:text-tarvo-dark-text'
              }`}
            >
              {t(menu.key)}
            </button>
            {isOpen && (
              <menuContents.Part
                index={index}
                focusFirst={focusFirstOf === index}
                popupRef={popup}
                onKeyDown={onMenuKeyDown(index)}
                onRun={runEntry}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}
