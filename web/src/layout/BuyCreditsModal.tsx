// The buy-credits dialog over the whole window, shown while the settings store's
// `showBuyCreditsModal` is set: an amount (a preset or a custom one), the current balance and the
// checkout, which the portal names and the system browser opens. A portal without a checkout
// sends the user to its billing page instead. Tab stays inside the dialog while it is open.
import { useEffect, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { createCheckoutSession, openCheckoutPage } from '../lib/billing/billingCheckout';
import { thresholdTone, useBillingSettings } from '../lib/billing/billingSettings';
import { formatUsdAmount } from '../lib/format/currency';
import { OMBRIX_PATHS } from '../lib/browser/portalLinks';
import { openOmbrixUserLink } from '../stores/accountActions';
import { useSettingsStore } from '../stores/settingsStore';
import { useFocusTrap } from '../ui/focusTrap';
import { CloseIcon, WarningIcon } from '../ui/icons';
import { fillText } from '../i18n/fillText';
import { PRESET_AMOUNTS_USD, purchaseAmount, purchaseWarning } from './purchaseAmount';

const focusRing =
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-1';

const BALANCE_CLASS = {
  danger: 'text-tarvo-danger',
  warning: 'text-tarvo-warning',
  normal: 'text-tarvo-light-text dark:text-tarvo-dark-text',
} as const;

export function BuyCreditsModal() {
  const { t } = useT();
  const { show, reason, balance, firstPurchaseAt, language, theme, email, setShow } = useSettingsStore(
    useShallow((s) => ({
      show: s.showBuyCreditsModal,
      reason: s.buyCreditsReason,
      balance: s.creditBalance,
      firstPurchaseAt: s.firstPurchaseAt,
      language: s.language,
      theme: s.theme,
      email: s.userEmail,
      setShow: s.setShowBuyCreditsModal,
    })),
  );
  const billing = useBillingSettings();
  const [preset, setPreset] = useState(10);
  const [custom, setCustom] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const panel = useFocusTrap<HTMLDivElement>(show);

  const closeDialog = () => {
    setShow(false);
    setCustom('');
    setError(null);
  };

  useEffect(() => {
    if (!show) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !busy) closeDialog();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (!show) return null;

  const amount = purchaseAmount(preset, custom);
  const warning = purchaseWarning(amount, billing.minCreditPurchaseUsd);
  const canCheckout = amount !== null && warning === null && !busy;

  const checkout = async () => {
    if (amount === null) return;
    setBusy(true);
    setError(null);
    try {
      const result = await createCheckoutSession(amount);
      if (result.ok) {
        if (await openCheckoutPage(result.url, { language, theme, email })) closeDialog();
        else setError(t('buyCredits.error'));
        return;
      }
      if (result.code === 'endpoint_missing') {
        await openOmbrixUserLink(OMBRIX_PATHS.billing);
        closeDialog();
        return;
      }
      setError(result.message !== undefined && result.message !== '' ? result.message : t('buyCredits.error'));
    } finally {
      setBusy(false);
    }
  };

  const lowBalance = reason === 'lowBalance';
  const tone = thresholdTone(balance, billing.lowBalanceCriticalUsd, billing.lowBalanceWarnUsd);
  const balanceClass = BALANCE_CLASS[lowBalance || tone === 'danger' ? 'danger' : tone === 'warning' ? 'warning' : 'normal'];

  return (
    <div
      data-testid="buy-credits-backdrop"
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) closeDialog();
      }}
    >
      <div
        ref={panel}
        role="dialog"
        aria-modal="true"
        aria-labelledby="buy-credits-title"
        className="relative w-full max-w-md rounded-xl border border-tarvo-light-border bg-tarvo-light-surface p-5 text-tarvo-light-text shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
      >
        <button
          type="button"
          title={t('common.close')}
          aria-label={t('common.close')}
          onClick={closeDialog}
          className={`absolute right-3 top-3 flex h-7 w-7 items-center justify-center rounded-md text-tarvo-light-muted hover:bg-black/5 dark:text-tarvo-dark-muted dark:hover:bg-white/10 ${focusRing}`}
        >
          <CloseIcon size={14} />
        </button>
        <h2 id="buy-credits-title" className="pr-8 text-lg font-semibold">
          {t('buyCredits.title')}
        </h2>
        <p className="mt-1 flex items-start gap-1.5 text-sm text-tarvo-light-muted dark:text-tarvo-dark-muted">
          {lowBalance && <WarningIcon size={15} className="mt-0.5 shrink-0 text-tarvo-warning" />}
          <span>{t(lowBalance ? 'buyCredits.subtitleLowBalance' : 'buyCredits.subtitleNeutral')}</span>
        </p>

        <div className="mt-4 flex items-baseline justify-between text-sm">
          <span className="text-tarvo-light-muted dark:text-tarvo-dark-muted">{t('settings.creditBalance')}</span>
          <span data-testid="buy-credits-balance" className={`font-mono font-semibold tabular-nums ${balanceClass}`}>
            {formatUsdAmount(balance)}
          </span>
        </div>
        {firstPurchaseAt === null && balance > 0 && (
          <p className="mt-2 rounded-md bg-tarvo-warning/10 px-3 py-2 text-xs text-tarvo-light-text dark:text-tarvo-dark-text">
            {fillText(t('buyCredits.loseBonusWarning'), { amount: formatUsdAmount(balance) })}
          </p>
        )}

        <fieldset className="mt-4">
          <legend className="mb-2 text-sm font-medium">{t('buyCredits.selectAmount')}</legend>
          <div className="flex flex-wrap gap-2">
            {PRESET_AMOUNTS_USD.map((value) => {
              const chosen = custom.trim() === '' && preset === value;
              return (
                <button
                  key={value}
                  type="button"
                  aria-pressed={chosen}
                  onClick={() => {
                    setPreset(value);
                    setCustom('');
                  }}
                  className={`rounded-lg border px-3 py-1.5 text-sm font-semibold tabular-nums transition-colors ${focusRing} ${
                    chosen
                      ? 'border-tarvo-accent bg-tarvo-accent text-tarvo-dark-bg'
                      : 'border-tarvo-light-border hover:bg-black/5 dark:border-tarvo-dark-border dark:hover:bg-white/10'
                  }`}
                >
                  ${value}
                </button>
              );
            })}
          </div>
        </fieldset>

        <label className="mt-3 block text-sm">
          <span className="mb-1 block font-medium">{t('buyCredits.customLabel')}</span>
          <input
            type="text"
            inputMode="decimal"
            value={custom}
            placeholder={t('buyCredits.customPlaceholder')}
            onChange={(event) => setCustom(event.target.value)}
            className={`w-full rounded-lg border border-tarvo-light-border bg-tarvo-light-bg px-3 py-1.5 text-sm dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg ${focusRing}`}
          />
        </label>
        {warning !== null && (
          <p role="alert" className="mt-2 text-xs font-medium text-tarvo-warning">
            {fillText(t(warning.key), { amount: warning.amount ?? '' })}
          </p>
        )}
        {error !== null && (
          <p role="alert" className="mt-2 text-xs font-medium text-tarvo-danger">
            {error}
          </p>
        )}

        <div className="mt-4 rounded-lg bg-tarvo-accent/5 px-3 dark:bg-tarvo-accent/10 py-2 text-xs">
          <p className="font-semibold">{t('chat.creditsStretchHeader')}</p>
          <p className="mt-0.5 text-tarvo-light-muted dark:text-tarvo-dark-muted">{t('chat.creditsStretchBody')}</p>
        </div>

        <div className="mt-5 flex justify-end gap-2">
          <button
            type="button"
            disabled={busy}
            onClick={closeDialog}
            className={`rounded-lg border border-tarvo-light-border px-4 py-2 text-sm font-medium hover:bg-black/5 disabled:opacity-50 dark:border-tarvo-dark-border dark:hover:bg-white/10 ${focusRing}`}
          >
            {t('buyCredits.cancel')}
          </button>
          <button
            type="button"
            disabled={!canCheckout}
            onClick={() => void checkout()}
            className={`rounded-lg bg-tarvo-accent px-4 py-2 text-sm font-semibold text-tarvo-dark-bg transition-colors hover:bg-tarvo-accent2 hover:text-white disabled:cursor-not-allowed disabled:opacity-50 ${focusRing}`}
          >
            {t(busy ? 'buyCredits.processing' : 'buyCredits.openCheckout')}
          </button>
        </div>
      </div>
    </div>
  );
}
