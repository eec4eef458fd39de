// The quick-chat window's page.
import { useT } from '../i18n/useT';

export function QuickChat() {
  const { t } = useT();
  return (
    <main className="flex h-full items-center justify-center p-4">
      <h1 className="text-lg font-semibold">{t('quickchat.title')}</h1>
    </main>
  );
}
