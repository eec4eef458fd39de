// The banner under the title bar for an account in arrears: a warning before suspension, the
// suspension itself, or debt collection, with "Pay now" opening the credit balance page.
import { useNavigate } from 'react-router';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import { suspensionNotice } from '../lib/billing/accountStatus';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { useCurrency } from '../stores/useCurrency';
import { WarningIcon } from '../ui/icons';
import { useAccountStatus } from './useAccountStatus';

const TONE = {
  warn: 'border-tarvo-warning/40 bg-[color-mix(in_srgb,var(--color-tarvo-warning)_12%,var(--color-tarvo-light-bg))] dark:bg-[color-mix(in_srgb,var(--color-tarvo-warning)_14%,var(--color-tarvo-dark-bg))]',
  danger:
    'border-tarvo-danger/40 bg-[color-mix(in_srgb,var(--color-tarvo-danger)_12%,var(--color-tarvo-light-bg))] dark:bg-[color-mix(in_srgb,var(--color-tarvo-danger)_14%,var(--color-tarvo-dark-bg))]',
} as const;

export function SuspensionBanner() {
  const { t } = useT();
  const navigate = useNavigate();
  const status = useAccountStatus();
  const billing = useBillingSettings();
  const { formatCostPrecise } = useCurrency();
  const notice = suspensionNotice(status, billing);
  if (notice === null) return null;
  const tone = notice.severity === 'warn' ? 'warn' : 'danger';
  const body = fillText(t(notice.bodyKey), { amount: formatCostPrecise(notice.amountUsd), days: notice.days });
  return (
    <div
      role="alert"
      data-severity={notice.severity}
      className={`flex shrink-0 items-center gap-3 border-b px-4 py-2 text-tarvo-light-text dark:text-tarvo-dark-text ${TONE[tone]}`}
    >
      <WarningIcon size={18} className={`shrink-0 ${tone === 'warn' ? 'text-tarvo-warning' : 'text-tarvo-danger'}`} />
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold">{t(notice.titleKey)}</p>
        <p className="text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">{body}</p>
      </div>
      <button
        type="button"
        onClick={() => void navigate('/credit-balance')}
        className={`shrink-0 rounded-md px-3 py-1.5 text-xs font-semibold text-tarvo-dark-bg transition-opacity hover:opacity-90 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 ${
          tone === 'warn' ? 'bg-tarvo-warning' : 'bg-tarvo-danger'
        }`}
      >
        {t('billing.suspension.payNow')}
      </button>
    </div>
  );
}
