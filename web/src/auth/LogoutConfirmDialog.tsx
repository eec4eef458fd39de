// The sign-out confirmation, shown by the main layout while `showLogoutConfirm` is set. Cancel,
// the close button, a click on the backdrop and Escape close it; confirm signs out.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { useT } from '../i18n/useT';
import { useSettingsStore } from '../stores/settingsStore';
import { usePerformLogout } from './performLogout';

function ConfirmModal() {
  const { t } = useT();
  const setShowLogoutConfirm = useSettingsStore((s) => s.setShowLogoutConfirm);
  const performLogout = usePerformLogout();
  const [busy, setBusy] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const close = useCallback(() => setShowLogoutConfirm(false), [setShowLogoutConfirm]);

  useEffect(() => {
    cancelRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [close]);

  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget) close();
  };
  const confirm = () => {
    if (busy) return;
    setBusy(true);
    void performLogout();
  };

  return (
    <div
      data-testid="logout-confirm-backdrop"
      onClick={onBackdrop}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-6"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="logout-confirm-title"
        aria-describedby="logout-confirm-body"
        className="relative w-full max-w-sm rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-6 text-tarvo-light-text shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
      >
        <button
          type="button"
          aria-label={t('common.close')}
          title={t('common.close')}
          onClick={close}
          className="absolute right-3 top-3 rounded-md p-1 text-tarvo-light-muted transition-colors hover:bg-tarvo-light-surface hover:text-tarvo-light-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text"
        >
          <svg width="14" height="14" viewBox="0 0 24 24" aria-hidden="true" stroke="currentColor" strokeWidth={2} strokeLinecap="round" fill="none">
            <path d="M6 6l12 12M18 6 6 18" />
          </svg>
        </button>
        <h2 id="logout-confirm-title" className="pr-8 text-lg font-semibold">
          {t('logoutConfirm.title')}
        </h2>
        <p
          id="logout-confirm-body"
          className="mt-2 text-sm leading-relaxed text-tarvo-light-muted dark:text-tarvo-dark-muted"
        >
          {t('logoutConfirm.body')}
        </p>
        <div className="mt-6 flex justify-end gap-2">
          <button
            ref={cancelRef}
            type="button"
            onClick={close}
            className="rounded-lg border border-tarvo-light-border px-4 py-2 text-sm font-medium transition-colors hover:bg-tarvo-light-surface focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border"
          >
            {t('logoutConfirm.cancel')}
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={confirm}
            className="rounded-lg bg-tarvo-danger px-4 py-2 text-sm font-semibold text-white transition-opacity hover:opacity-90 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-danger/60 focus-visible:ring-offset-2 disabled:opacity-60 dark:focus-visible:ring-offset-tarvo-dark-surface"
          >
            {t('logoutConfirm.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}

export function LogoutConfirmDialog() {
  const show = useSettingsStore((s) => s.showLogoutConfirm);
  return show ? <ConfirmModal /> : null;
}
