// The chat page.
import { useT } from '../i18n/useT';

export function ChatView() {
  const { t } = useT();
  return (
    <main className="flex h-full items-center justify-center p-8">
      <h1 className="text-xl font-semibold">{t('menu.viewChat')}</h1>
    </main>
  );
}
