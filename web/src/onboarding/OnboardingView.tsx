// The sign-in page for a user who is not connected yet.
import { useT } from '../i18n/useT';

export function OnboardingView() {
  const { t } = useT();
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
      <h1 className="text-2xl font-semibold">{t('onboarding.title')}</h1>
      <p className="text-sm text-tarvo-light-muted dark:text-tarvo-dark-muted">{t('onboarding.subtitle')}</p>
    </main>
  );
}
