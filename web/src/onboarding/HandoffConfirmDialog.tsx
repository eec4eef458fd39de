// "Sign in as …?": a handoff link's tokens are kept only once the user has said yes to the account
// the link names.
import { useEffect, useRef } from 'react';
import { useT } from '../i18n/useT';
import type { HandoffAccount } from '../lib/auth';

export function HandoffConfirmDialog({
  account,
  onAnswer,
}: {
  account: HandoffAccount;
  onAnswer: (accepted: boolean) => void;
}) {
  const { t } = useT();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const shown = account.email || account.name || account.sub;

  useEffect(() => {
    cancelRef.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onAnswer(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onAnswer]);

  return (
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-6">
      <div
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="handoff-confirm-title"
        aria-describedby="handoff-confirm-body"
        className="w-full max-w-sm rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-6 text-left shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface"
      >
        <h2 id="handoff-confirm-title" className="break-words text-lg font-semibold">
          {t('onboarding.handoffConfirmTitle').replace('{email}', shown)}
        </h2>
        <p
          id="handoff-confirm-body"
          className="mt-2 text-sm leading-relaxed text-tarvo-light-muted dark:text-tarvo-dark-muted"
        >
          {t('onboarding.handoffConfirmBody')}
        </p>
        <div className="mt-6 flex justify-end gap-2">
          <button
            ref={cancelRef}
            type="button"
            onClick={() => onAnswer(false)}
            className="rounded-lg border border-tarvo-light-border px-4 py-2 text-sm font-medium transition-colors hover:bg-tarvo-light-surface focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border"
          >
            {t('common.cancel')}
          </button>
          <button
            type="button"
            onClick={() => onAnswer(true)}
            className="rounded-lg bg-tarvo-accent px-4 py-2 text-sm font-semibold text-white transition-colors hover:bg-tarvo-accent2 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-2"
          >
            {t('common.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
