// The frame of a provider page: the page frame with the refresh button beside the title, and the
// spinner of the first load in place of the page's content.
import type { ReactNode } from 'react';
import { useT } from '../i18n/useT';
import { muted } from '../ui/controlClasses';
import { RefreshIcon, SpinnerIcon } from '../ui/icons';
import { BarButton } from '../ui/barButtons';
import { PageFrame } from '../ui/PageFrame';

interface ProviderPageFrameProps {
  title: ReactNode;
  subtitle?: ReactNode;
  loading: boolean;
  onRefresh: () => void;
  testId: string;
  before?: ReactNode;
  children: ReactNode;
}

export function ProviderPageFrame({ title, subtitle, loading, onRefresh, testId, before, children }: ProviderPageFrameProps) {
  const { t } = useT();
  return (
    <PageFrame
      testId={testId}
      title={title}
      subtitle={subtitle}
      before={before}
      actions={
        <BarButton label={t('common.refresh')} onClick={onRefresh}>
          <RefreshIcon size={15} />
        </BarButton>
      }
    >
      {loading ? (
        <div role="status" aria-label={t('common.loading')} className={`flex justify-center py-16 ${muted}`}>
          <SpinnerIcon size={22} className="animate-spin" />
        </div>
      ) : (
        children
      )}
    </PageFrame>
  );
}
