// The greeting after a start with a stored session: shown once, for four seconds or until
// dismissed, with the credit balance.
import { useEffect } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { CloseIcon } from '../ui/icons';
import { NamedText } from '../ui/names';

export const WELCOME_BACK_MS = 4000;

// The trimmed name, else the part of the e-mail before "@"; empty when there is neither.
export function greetingName(userName: string, userEmail: string): string {
  const name = userName.trim();
  if (name !== '') return name;
  return userEmail.split('@')[0]?.trim() ?? '';
}

export function WelcomeBackToast() {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const { pending, userName, userEmail, creditBalance, setPending } = useSettingsStore(
    useShallow((s) => ({
      pending: s.welcomeBackPending,
      userName: s.userName,
      userEmail: s.userEmail,
      creditBalance: s.creditBalance,
      setPending: s.setWelcomeBackPending,
    })),
  );

  useEffect(() => {
    if (!pending) return;
    const timer = setTimeout(() => setPending(false), WELCOME_BACK_MS);
    return () => clearTimeout(timer);
  }, [pending, setPending]);

  const name = greetingName(userName, userEmail);
  // The name is the user's own text: shown isolated, so it cannot reorder the greeting.
  const greeting = name ? <NamedText text={t('welcome.backWithName')} names={{ name }} /> : t('welcome.back');

  // At the top right, under the title bar and the menu strip: away from the chat's input and send
  // button at the bottom, which stay free to use while it shows.
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="welcome-back"
      className="pointer-events-none fixed right-5 top-20 z-40 flex justify-end"
    >
      {pending && (
        <div className="pointer-events-auto flex min-w-64 max-w-sm items-start gap-3 rounded-xl border border-tarvo-light-border bg-tarvo-light-surface p-4 shadow-lg shadow-black/10 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:shadow-black/40">
          <span aria-hidden="true" className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-tarvo-accent text-sm font-bold text-white">
            T
          </span>
          <div className="min-w-0 flex-1">
            <p className="truncate text-sm font-semibold">{greeting}</p>
            <p className="mt-0.5 text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">
              {t('welcome.balance').replace('{amount}', formatCostPrecise(creditBalance))}
            </p>
          </div>
          <button
            type="button"
            aria-label={t('welcome.dismiss')}
            title={t('welcome.dismiss')}
            onClick={() => setPending(false)}
            className="rounded-md p-1 text-tarvo-light-muted transition-colors hover:bg-tarvo-light-border/70 hover:text-tarvo-light-text focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text"
          >
            <CloseIcon size={14} />
          </button>
        </div>
      )}
    </div>
  );
}
