// The balance chip of the chat page's first header bar: the credit balance in the colour of its
// level against the portal's low-balance thresholds; a click opens the balance page. Shown only
// while the user is connected.
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { balanceTone, useBillingSettings, type BalanceTone } from '../lib/billing/billingSettings';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { CoinIcon } from '../ui/icons';

const TONE: Readonly<Record<BalanceTone, string>> = {
  danger: 'border-tarvo-danger/40 bg-tarvo-danger/10 text-tarvo-danger',
  warning: 'border-tarvo-warning/40 bg-tarvo-warning/10 text-tarvo-warning',
  success: 'border-tarvo-success/40 bg-tarvo-success/10 text-tarvo-success',
};

export function BalanceChip() {
  const { t } = useT();
  const navigate = useNavigate();
  const { formatCostPrecise } = useCurrency();
  const { creditBalance, totalAvailableUsd, connected } = useSettingsStore(
    useShallow((s) => ({
      creditBalance: s.creditBalance,
      totalAvailableUsd: s.totalAvailableUsd,
      connected: s.isConnectedToOmbrix,
    })),
  );
  const { lowBalanceCriticalUsd, lowBalanceWarnUsd } = useBillingSettings();
  if (!connected) return null;
  const tone = balanceTone(creditBalance, totalAvailableUsd, lowBalanceCriticalUsd, lowBalanceWarnUsd);
  return (
    <button
      type="button"
      data-testid="chat-balance-chip"
      data-tone={tone}
      title={t('titleBar.balanceTooltip')}
      onClick={() => void navigate('/credit-balance')}
      className={`flex items-center gap-1.5 rounded-full border px-2.5 py-0.5 text-xs transition-opacity hover:opacity-80 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 ${TONE[tone]}`}
    >
      <CoinIcon size={13} />
      <span>{t('titleBar.balanceLabel')}:</span>
      <span className="font-mono font-semibold tabular-nums">{formatCostPrecise(creditBalance)}</span>
    </button>
  );
}
