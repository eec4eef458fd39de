// The get-started step of a connected user who has not completed it.
import { useT } from '../i18n/useT';

export function GetStartedView() {
  const { t } = useT();
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2 p-8 text-center">
      <h1 className="text-2xl font-semibold">{t('getStarted.title')}</h1>
      <p className="text-sm text-tarvo-light-muted dark:text-tarvo-dark-muted">{t('getStarted.subtitle')}</p>
    </main>
  );
}
