// The menu bar's open menus: the entries of each menu and what they do. A module of its own: the
// bar's first frame draws only the titles, and a menu's entries load (with the other pages' texts,
// which some of them name) once the layout has painted, or at once when a menu opens before then.
import { useEffect, type KeyboardEvent as ReactKeyboardEvent, type RefObject } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { menuItems } from '../ui/menuKeys';
import { copy, cut, exportConversation, paste, redo, selectAll, showAbout, undo } from './menuActions';
import { useAgentEntry } from './navigation';
import { newConversation } from './newConversation';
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

export interface MenuPopupProps {
  // The menu's place in the bar.
  index: number;
  // True when the menu opened from the keyboard: its first entry takes the focus.
  focusFirst: boolean;
  popupRef: RefObject<HTMLDivElement | null>;
  onKeyDown: (event: ReactKeyboardEvent) => void;
  onRun: (run: () => void) => void;
}

// One open menu under its title.
export function MenuPopup({ index, focusFirst, popupRef, onKeyDown, onRun }: MenuPopupProps) {
  const menu = useMenus()[index];
  useEffect(() => {
    if (focusFirst) menuItems(popupRef.current)[0]?.focus();
  }, [focusFirst, popupRef]);
  if (!menu) return null;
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
