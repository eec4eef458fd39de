// The strip the main layout shows while renewing the session has failed: sign in again (through
// the sign-out confirmation) or dismiss.
import { useT } from '../i18n/useT';
import { useOpenLogoutConfirm } from '../stores/useOpenLogoutConfirm';
import { useSettingsStore } from '../stores/settingsStore';

export function SessionWarningBanner() {
  const { t } = useT();
  const warning = useSettingsStore((s) => s.sessionWarning);
  const setSessionWarning = useSettingsStore((s) => s.setSessionWarning);
  const openLogoutConfirm = useOpenLogoutConfirm();
  if (!warning) return null;

  return (
    <div
      role="alert"
      className="flex shrink-0 items-center gap-3 border-b border-tarvo-warning/40 bg-tarvo-warning/10 px-4 py-2 text-sm text-tarvo-light-text dark:text-tarvo-dark-text"
    >
      <svg width="16" height="16" viewBox="0 0 24 24" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinecap="round" strokeLinejoin="round" className="shrink-0 text-tarvo-warning">
        <path d="M12 3 2 20h20L12 3Z" />
        <path d="M12 10v4m0 3h.01" />
      </svg>
      <span className="min-w-0 flex-1">{t('sessionWarning.body')}</span>
      <button
        type="button"
        onClick={openLogoutConfirm}
        className="shrink-0 rounded-md bg-tarvo-warning px-3 py-1 text-xs font-semibold text-black transition-opacity hover:opacity-90 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-warning/60"
      >
        {t('sessionWarning.signInAgain')}
      </button>
      <button
        type="button"
        aria-label={t('sessionWarning.dismiss')}
        title={t('sessionWarning.dismiss')}
        onClick={() => setSessionWarning(false)}
        className="shrink-0 rounded-md p-1 text-tarvo-light-muted transition-colors hover:bg-tarvo-warning/20 hover:text-tarvo-light-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-warning/60 dark:text-tarvo-dark-muted dark:hover:text-tarvo-dark-text"
      >
        <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" stroke="currentColor" strokeWidth={2} strokeLinecap="round" fill="none">
          <path d="M6 6l12 12M18 6 6 18" />
        </svg>
      </button>
    </div>
  );
}
