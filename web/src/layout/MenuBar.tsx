// The in-window menu bar: File, Edit, View, Settings and Help, with the window-wide Ctrl keys.
// A click on a title opens or closes its menu; while one is open, pointing at another title opens
// that one. A press outside the bar or Escape closes it. The bar never takes the focus from the
// page on a mouse press, so the editing entries act on the field the user was in.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type RefObject,
} from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { menuItems, moveInMenu } from '../ui/menuKeys';
import {
  copy,
  cut,
  exportConversation,
  newConversation,
  paste,
  redo,
  selectAll,
  showAbout,
  undo,
} from './menuActions';
import { menuShortcut } from './menuShortcuts';
import { useAgentEntry } from './navigation';
import { runWindowOp } from './windowOps';

type Entry = { label: string; shortcut?: string; run: () => void } | 'divider';

interface Menu {
  id: string;
  label: string;
  entries: Entry[];
}

function useMenus(): Menu[] {
  const { t } = useT();
  const navigate = useNavigate();
  const { customerType } = useBillingSettings();
  const agent = useAgentEntry();
  const go = (path: string) => () => void navigate(path);
  const item = (key: string, run: () => void, shortcut?: string): Entry => ({ label: t(key), run, shortcut });

  return [
    {
      id: 'file',
      label: t('menu.file'),
      entries: [
        item('menu.fileNewChat', () => {
          newConversation();
          void navigate('/chat');
        }, 'Ctrl+N'),
        'divider',
        item('menu.fileExport', () => void exportConversation()),
        'divider',
        item('menu.fileExit', () => void runWindowOp('close'), 'Ctrl+Q'),
      ],
    },
    {
      id: 'edit',
      label: t('menu.edit'),
      entries: [
        item('menu.editUndo', undo, 'Ctrl+Z'),
        item('menu.editRedo', redo, 'Ctrl+Y'),
        'divider',
        item('menu.editCut', () => void cut(), 'Ctrl+X'),
        item('menu.editCopy', () => void copy(), 'Ctrl+C'),
        item('menu.editPaste', () => void paste(), 'Ctrl+V'),
        'divider',
        item('menu.editSelectAll', selectAll, 'Ctrl+A'),
      ],
    },
    {
      id: 'view',
      label: t('menu.view'),
      entries: [
        item('menu.viewChat', go('/chat'), 'Ctrl+1'),
        item('menu.viewLab', go('/lab'), 'Ctrl+2'),
        item('menu.viewKnowledge', go('/knowledge'), 'Ctrl+3'),
        'divider',
        item('menu.viewDashboard', go('/dashboard')),
        item('menu.viewCredits', go('/credit-balance')),
        item('menu.viewGreenAi', go('/green-ai')),
        item('menu.viewModels', go('/settings?tab=models')),
        'divider',
        item('menu.viewAnalytics', go('/analytics'), 'Ctrl+4'),
        'divider',
        item('menu.viewReports', go('/reports')),
        item('menu.viewLogs', go('/logs')),
      ],
    },
    {
      id: 'settings',
      label: t('menu.settings'),
      entries: [
        item('menu.profileAccount', go('/settings?tab=profile')),
        item('menu.settingsAppearance', go('/settings?tab=appearance')),
        'divider',
        item('menu.settingsBilling', go('/settings?tab=billing')),
        item('menu.settingsNotifications', go('/settings?tab=notifications')),
        item('menu.settingsProviders', go('/settings/providers')),
        ...(customerType === 'api' ? [item('myApiKeys.title', go('/my-api-keys'))] : []),
        'divider',
        { label: agent.label, run: agent.open },
      ],
    },
    {
      id: 'help',
      label: t('menu.help'),
      entries: [
        item('menu.helpDocs', go('/help')),
        item('menu.helpShortcuts', go('/help#shortcuts')),
        item('menu.helpDemo', go('/help/demo')),
        'divider',
        item('menu.helpAbout', showAbout),
      ],
    },
  ];
}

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

function MenuPopup({
  menu,
  popupRef,
  onKeyDown,
  onRun,
}: {
  menu: Menu;
  popupRef: RefObject<HTMLDivElement | null>;
  onKeyDown: (event: ReactKeyboardEvent) => void;
  onRun: (run: () => void) => void;
}) {
  return (
    <div
      ref={popupRef}
      role="menu"
      aria-label={menu.label}
      onKeyDown={onKeyDown}
      className="absolute left-0 top-full z-40 mt-1 min-w-[220px] rounded-lg border border-tarvo-light-border bg-tarvo-light-bg p-1 shadow-xl shadow-black/10 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:shadow-black/40"
    >
      {menu.entries.map((entry, i) =>
        entry === 'divider' ? (
          <div
            key={`divider-${i}`}
            role="separator"
            className="mx-1 my-1 h-px bg-tarvo-light-border dark:bg-tarvo-dark-border"
          />
        ) : (
          <button
            key={entry.label}
            type="button"
            role="menuitem"
            tabIndex={-1}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => onRun(entry.run)}
            className="flex w-full items-center justify-between gap-8 rounded-md px-2.5 py-1.5 text-left text-tarvo-light-text transition-colors hover:bg-tarvo-accent/10 hover:text-tarvo-accent2 focus:bg-tarvo-accent/10 focus:text-tarvo-accent2 focus:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-tarvo-accent/70 dark:text-tarvo-dark-text dark:hover:text-tarvo-accent dark:focus:text-tarvo-accent"
          >
            <span className="whitespace-nowrap">{entry.label}</span>
            {entry.shortcut && (
              <span className="font-mono text-[11px] text-tarvo-light-muted dark:text-tarvo-dark-muted">
                {entry.shortcut}
              </span>
            )}
          </button>
        ),
      )}
    </div>
  );
}

export function MenuBar() {
  const { t } = useT();
  const menus = useMenus();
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

  useEffect(() => {
    if (focusFirstOf !== null && focusFirstOf === open) menuItems(popup.current)[0]?.focus();
  }, [focusFirstOf, open]);

  const runEntry = (run: () => void) => {
    setOpen(null);
    const target = returnFocus.current;
    returnFocus.current = null;
    if (target?.isConnected) target.focus();
    run();
  };

  const step = (index: number, delta: number) => (index + delta + menus.length) % menus.length;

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
      {menus.map((menu, index) => {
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
              {menu.label}
            </button>
            {isOpen && (
              <MenuPopup
                menu={menu}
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
