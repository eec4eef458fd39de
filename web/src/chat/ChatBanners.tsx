// The two strips at the top of the chat page: the notice that direct mode goes without the proxy's
// savings, and the low-balance banner of a user who pays through the proxy.
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { useSettingsStore } from '../stores/settingsStore';
import { CloseIcon, WarningIcon } from '../ui/icons';
import {
  dismissalAfter,
  isDirectMode,
  isProxyMode,
  lowBalanceBannerLevel,
  showsLowBalanceBanner,
  type LowBalanceBannerLevel,
  type LowBalanceDismissal,
} from './chatFigures';

const focusRing =
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-1 focus-visible:ring-offset-transparent';

const STRIP =
  'flex shrink-0 items-start gap-3 border-b px-4 py-2.5 text-[13px] leading-snug text-tarvo-light-text dark:text-tarvo-dark-text';

export function DirectModeNotice() {
  const { t } = useT();
  const { apiMode, useProxy, setUseProxy } = useSettingsStore(
    useShallow((s) => ({ apiMode: s.apiMode, useProxy: s.useProxy, setUseProxy: s.setUseProxy })),
  );
  if (!isDirectMode(apiMode, useProxy)) return null;
  return (
    <div
      role="note"
      data-testid="direct-mode-notice"
      className={`${STRIP} border-tarvo-warning/30 bg-tarvo-warning/10`}
    >
      <WarningIcon size={16} className="mt-0.5 shrink-0 text-tarvo-warning" />
      <p className="min-w-0 flex-1">{t('chat.directModeNotice')}</p>
      <button
        type="button"
        onClick={() => setUseProxy(true)}
        className={`shrink-0 whitespace-nowrap rounded-md border border-tarvo-warning/50 px-2.5 py-1 text-xs font-semibold text-tarvo-light-text transition-colors hover:bg-tarvo-warning/15 dark:text-tarvo-dark-text ${focusRing}`}
      >
        {t('chat.directModeSwitchCta')}
      </button>
    </div>
  );
}

const LEVEL_TEXT: Readonly<Record<LowBalanceBannerLevel, string>> = {
  empty: 'lowBalance.empty',
  critical: 'lowBalance.critical',
  low: 'lowBalance.low',
};

const LEVEL_TONE: Readonly<Record<LowBalanceBannerLevel, { strip: string; icon: string; button: string }>> = {
  empty: {
    strip: 'border-tarvo-danger/30 bg-tarvo-danger/10',
    icon: 'text-tarvo-danger',
    button: 'bg-tarvo-danger text-tarvo-dark-bg hover:bg-tarvo-danger/90',
  },
  critical: {
    strip: 'border-tarvo-danger/30 bg-tarvo-danger/10',
    icon: 'text-tarvo-danger',
    button: 'bg-tarvo-danger text-tarvo-dark-bg hover:bg-tarvo-danger/90',
  },
  low: {
    strip: 'border-tarvo-warning/30 bg-tarvo-warning/10',
    icon: 'text-tarvo-warning',
    button: 'bg-tarvo-warning text-tarvo-dark-bg hover:bg-tarvo-warning/90',
  },
};

export function LowBalanceBanner() {
  const { t } = useT();
  const navigate = useNavigate();
  const { balance, apiMode, useProxy, openBuyDialog } = useSettingsStore(
    useShallow((s) => ({
      balance: s.creditBalance,
      apiMode: s.apiMode,
      useProxy: s.useProxy,
      openBuyDialog: s.setShowBuyCreditsModal,
    })),
  );
  const { lowBalanceWarnUsd: warnUsd, lowBalanceCriticalUsd: criticalUsd } = useBillingSettings();
  // Lives as long as the page.
  const [dismissal, setDismissal] = useState<LowBalanceDismissal>(null);

  const next = dismissalAfter(dismissal, balance, warnUsd);
  if (next !== dismissal) setDismissal(next);

  const shown = showsLowBalanceBanner({
    dismissal: next,
    paysThroughProxy: isProxyMode(apiMode, useProxy),
    balance,
    warnUsd,
  });
  if (!shown) return null;

  const level = lowBalanceBannerLevel(balance, criticalUsd);
  const tone = LEVEL_TONE[level];
  return (
    <div
      role="alert"
      data-testid="low-balance-banner"
      data-level={level}
      className={`${STRIP} items-center ${tone.strip}`}
    >
      <WarningIcon size={16} className={`shrink-0 ${tone.icon}`} />
      <p className="min-w-0 flex-1">{t(LEVEL_TEXT[level])}</p>
      <div className="flex shrink-0 items-center gap-1.5">
        <button
          type="button"
          onClick={() => openBuyDialog(true, 'lowBalance')}
          className={`whitespace-nowrap rounded-md px-2.5 py-1 text-xs font-semibold shadow-sm transition-colors ${tone.button} ${focusRing}`}
        >
          {t('lowBalance.buy')}
        </button>
        <button
          type="button"
          onClick={() => void navigate('/settings/providers')}
          className={`whitespace-nowrap rounded-md border border-tarvo-light-border px-2.5 py-1 text-xs font-medium transition-colors hover:bg-black/5 dark:border-tarvo-dark-border dark:hover:bg-white/10 ${focusRing}`}
        >
          {t('lowBalance.switch')}
        </button>
        <button
          type="button"
          aria-label={t('lowBalance.dismiss')}
          title={t('lowBalance.dismiss')}
          onClick={() => setDismissal({ balance })}
          className={`flex h-7 w-7 items-center justify-center rounded-md text-tarvo-light-muted transition-colors hover:bg-black/5 hover:text-tarvo-light-text dark:text-tarvo-dark-muted dark:hover:bg-white/10 dark:hover:text-tarvo-dark-text ${focusRing}`}
        >
          <CloseIcon size={14} />
        </button>
      </div>
    </div>
  );
}
