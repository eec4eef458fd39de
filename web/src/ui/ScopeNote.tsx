// The short line that says whose figures a page or a panel shows: the whole account as the portal
// sums it, or what this computer holds. Two pages of different scope show different figures for
// the same thing; the line tells the reader why.
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';

export type FigureScope = 'account' | 'device';

const TEXT: Readonly<Record<FigureScope, string>> = {
  account: 'common.scopeAccount',
  device: 'common.scopeDevice',
};

export function ScopeNote({ scope, className = '' }: { scope: FigureScope; className?: string }) {
  const { t } = useT();
  return (
    <p data-testid="figure-scope" data-scope={scope} className={`text-xs ${className}`}>
      {t(TEXT[scope])}
    </p>
  );
}

// Under a balance bar: the amount that fills it. The profile and the credit balance page draw
// their bars to different scales, so one balance fills them differently.
export function BarScaleNote({ amount }: { amount: string }) {
  const { t } = useT();
  return (
    <p data-testid="bar-scale" className="mt-1 text-right text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">
      {fillText(t('common.barScale'), { amount })}
    </p>
  );
}
