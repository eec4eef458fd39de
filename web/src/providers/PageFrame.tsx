// The frame of a provider page: a scrolling column with the title, its subtitle and the refresh
// button, the spinner of the first load, or the page's content.
import type { ReactNode } from 'react';
import { useT } from '../i18n/useT';
import { muted, pageTitle } from '../ui/controlClasses';
import { RefreshIcon, SpinnerIcon } from '../ui/icons';
import { BarButton } from '../ui/barButtons';

interface PageFrameProps {
  title: ReactNode;
  subtitle?: ReactNode;
  loading: boolean;
  onRefresh: () => void;
  testId: string;
  before?: ReactNode;
  children: ReactNode;
}

export function PageFrame({ title, subtitle, loading, onRefresh, testId, before, children }: PageFrameProps) {
  const { t } = useT();
  return (
    <div
      data-testid={testId}
      className="h-full overflow-y-auto bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text"
    >
      <div className="mx-auto flex w-full max-w-5xl flex-col gap-5 px-6 py-6">
        {before}
        <header className="flex items-start justify-between gap-4">
          <div className="min-w-0">
            <h1 className={pageTitle}>{title}</h1>
            {subtitle && <p className={`mt-1 text-sm ${muted}`}>{subtitle}</p>}
          </div>
          <BarButton label={t('common.refresh')} onClick={onRefresh}>
            <RefreshIcon size={15} />
          </BarButton>
        </header>
        {loading ? (
          <div role="status" aria-label={t('common.loading')} className={`flex justify-center py-16 ${muted}`}>
            <SpinnerIcon size={22} className="animate-spin" />
          </div>
        ) : (
          children
        )}
      </div>
    </div>
  );
}
