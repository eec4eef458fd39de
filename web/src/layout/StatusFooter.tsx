// The status line under the page, shown from 768 px wide: the portal's reachability, the
// quick-chat key and the copyright notice. On the chat page, which has no navigation sidebar, the
// outbox badge sits beside the reachability, so writes waiting for the portal are seen there too.
import { useLocation } from 'react-router';
import { useT } from '../i18n/useT';
import { useSettingsStore } from '../stores/settingsStore';
import { OutboxBadge } from './OutboxBadge';

export function StatusFooter() {
  const { t } = useT();
  const reachable = useSettingsStore((s) => s.isUlvirReachable);
  const { pathname } = useLocation();
  return (
    <footer
      data-testid="status-footer"
      className="hidden h-8 shrink-0 grid-cols-3 items-center border-t border-tarvo-light-border bg-tarvo-light-surface px-3 text-[11px] text-tarvo-light-muted md:grid dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-muted"
    >
      <div className="flex items-center gap-2" role="status">
        <span
          aria-hidden="true"
          className={`h-2 w-2 rounded-full ${
            reachable
              ? 'animate-pulse bg-tarvo-success shadow-[0_0_6px_1px] shadow-tarvo-success/70'
              : 'bg-tarvo-danger shadow-[0_0_6px_1px] shadow-tarvo-danger/70'
          }`}
        />
        <span className="shrink-0">{reachable ? t('footer.systemOnline') : t('footer.systemOffline')}</span>
        {pathname === '/chat' && (
          <div className="ml-1 min-w-0 max-w-48 flex-1 [&>button]:py-0.5">
            <OutboxBadge collapsed={false} />
          </div>
        )}
      </div>
      <div className="flex items-center justify-center gap-2">
        <kbd className="rounded border border-b-2 border-tarvo-light-border bg-tarvo-light-bg px-1.5 py-px font-mono text-[10px] text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
          {t('footer.shortcutKey')}
        </kbd>
        <span className="truncate">{t('footer.shortcutDesc')}</span>
      </div>
      <div className="truncate text-right">{t('common.copyright')}</div>
    </footer>
  );
}
