// The refund of the unspent purchased balance (the balance less the bonus). The request goes out
// only from the confirmation that names the amount, once per confirmation; a failure is shown in
// the dialog and nothing is retried behind the user's back. Tab stays inside the open dialog.
import { useEffect, useRef, useState } from 'react';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import { fetchProfile } from '../lib/account/account';
import { formatUsdAmount } from '../lib/format/currency';
import { requestRefund, type RefundResult } from '../lib/billing/refund';
import { useSettingsStore } from '../stores/settingsStore';
import { useFocusTrap } from '../ui/focusTrap';
import { CloseIcon } from '../ui/icons';
import { CARD_CLASS, MUTED_TEXT_CLASS, PRIMARY_BUTTON_CLASS, SECONDARY_BUTTON_CLASS } from './cardClasses';

type Step =
  | { state: 'closed' }
  | { state: 'confirm' }
  | { state: 'processing' }
  | { state: 'success'; amountUsd: number }
  | { state: 'error'; text: string };

export function refundErrorText(result: Extract<RefundResult, { ok: false }>, t: (key: string) => string): string {
  if (result.code === 'expired') return t('billing.refund.errorExpired');
  if (result.code === 'used') return t('billing.refund.errorUsed');
  if (result.code === 'endpoint_missing') return t('billing.refund.error');
  return result.message ? result.message : t('billing.refund.error');
}

async function balanceAfterRefund(oldBalance: number, refundedUsd: number): Promise<number> {
  try {
    const profile = await fetchProfile();
    if (profile !== null) return profile.creditBalance;
  } catch {
    // The fallback below.
  }
  return Math.max(0, oldBalance - refundedUsd);
}

export function RefundCard() {
  const { t } = useT();
  const balance = useSettingsStore((s) => s.creditBalance);
  const bonus = useSettingsStore((s) => s.bonusRemainingUsd);
  const [step, setStep] = useState<Step>({ state: 'closed' });
  const sending = useRef(false);
  const panel = useFocusTrap<HTMLDivElement>(step.state !== 'closed');
  const refundable = Math.max(0, balance - bonus);

  // Closing forgets the error. A request still running goes on: its outcome opens the dialog
  // again, so neither a refund made nor a failure goes unseen.
  const close = () => setStep({ state: 'closed' });

  useEffect(() => {
    if (step.state === 'closed' || step.state === 'processing') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setStep({ state: 'closed' });
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [step.state]);

  const confirm = async () => {
    if (sending.current) return;
    sending.current = true;
    setStep({ state: 'processing' });
    try {
      const result = await requestRefund();
      if (result.ok) {
        const store = useSettingsStore.getState();
        store.setCreditBalance(await balanceAfterRefund(store.creditBalance, result.amountUsd));
        setStep({ state: 'success', amountUsd: result.amountUsd });
      } else {
        setStep({ state: 'error', text: refundErrorText(result, t) });
      }
    } finally {
      sending.current = false;
    }
  };

  if (refundable <= 0 && step.state === 'closed') return null;
  return (
    <>
      {refundable > 0 && (
        <section className={CARD_CLASS} aria-labelledby="refund-title">
          <h3 id="refund-title" className="text-base font-semibold">
            {t('billing.refund.eligibleTitle')}
          </h3>
          <p className={`mt-1 text-sm ${MUTED_TEXT_CLASS}`}>{t('billing.refund.eligibleBody')}</p>
          <button type="button" onClick={() => setStep({ state: 'confirm' })} className={`mt-3 ${SECONDARY_BUTTON_CLASS}`}>
            {t('billing.refund.button')}
          </button>
        </section>
      )}
      {step.state !== 'closed' && (
        <div
          data-testid="refund-backdrop"
          onClick={(event) => {
            if (event.target === event.currentTarget) close();
          }}
          className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-6"
        >
          <div
            ref={panel}
            role="dialog"
            aria-modal="true"
            aria-labelledby="refund-dialog-title"
            className="relative w-full max-w-sm rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-6 text-tarvo-light-text shadow-xl dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text"
          >
            <button
              type="button"
              title={t('common.close')}
              aria-label={t('common.close')}
              onClick={close}
              className="absolute right-3 top-3 rounded-md p-1 text-tarvo-light-muted hover:bg-tarvo-light-surface focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border"
            >
              <CloseIcon size={14} />
            </button>
            <RefundDialogBody step={step} refundable={refundable} onConfirm={() => void confirm()} onClose={close} t={t} />
          </div>
        </div>
      )}
    </>
  );
}

interface BodyProps {
  step: Exclude<Step, { state: 'closed' }>;
  refundable: number;
  onConfirm: () => void;
  onClose: () => void;
  t: (key: string) => string;
}

function RefundDialogBody({ step, refundable, onConfirm, onClose, t }: BodyProps) {
  const title = (text: string, className = '') => (
    <h2 id="refund-dialog-title" className={`pr-8 text-lg font-semibold ${className}`}>
      {text}
    </h2>
  );
  const closeButton = (
    <div className="mt-6 flex justify-end">
      <button type="button" onClick={onClose} className={SECONDARY_BUTTON_CLASS}>
        {t('common.close')}
      </button>
    </div>
  );
  switch (step.state) {
    case 'confirm':
      return (
        <>
          {title(t('billing.refund.confirmTitle'))}
          <p className={`mt-2 text-sm leading-relaxed ${MUTED_TEXT_CLASS}`}>
            {fillText(t('billing.refund.confirmBody'), { amount: formatUsdAmount(refundable) })}
          </p>
          <div className="mt-6 flex justify-end gap-2">
            <button type="button" onClick={onClose} className={SECONDARY_BUTTON_CLASS}>
              {t('billing.refund.confirmNo')}
            </button>
            <button type="button" onClick={onConfirm} className={PRIMARY_BUTTON_CLASS}>
              {t('billing.refund.confirmYes')}
            </button>
          </div>
        </>
      );
    case 'processing':
      return (
        <p role="status" className="flex items-center gap-2 pr-8 text-sm">
          <span className="h-4 w-4 animate-spin rounded-full border-2 border-tarvo-accent border-t-transparent" />
          {t('billing.refund.processing')}
        </p>
      );
    case 'success':
      return (
        <>
          {title(t('billing.refund.success'), 'text-tarvo-success')}
          {step.amountUsd > 0 && <p className="mt-2 text-sm font-medium">{formatUsdAmount(step.amountUsd)}</p>}
          {closeButton}
        </>
      );
    case 'error':
      return (
        <>
          <div role="alert">{title(step.text, 'text-tarvo-danger')}</div>
          {closeButton}
        </>
      );
  }
}
