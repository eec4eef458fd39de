// The auto top-up card: the trigger and amount, and one button that turns it on or off. A portal
// without auto top-up hides the card. Each press is one action with its own Idempotency-Key.
import { useEffect, useState } from 'react';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import {
  fetchAutoTopup,
  newAutoTopupKey,
  saveAutoTopup,
  type AutoTopupInfo,
  type AutoTopupSaveResult,
} from '../lib/billing/autoTopup';
import { useBillingSettings } from '../lib/billing/billingSettings';
import { useCurrency } from '../stores/useCurrency';
import { CARD_CLASS, MUTED_TEXT_CLASS, PRIMARY_BUTTON_CLASS, SECONDARY_BUTTON_CLASS } from './cardClasses';

// The text of a failed save, by the first rule that matches.
export function autoTopupErrorText(result: AutoTopupSaveResult, t: (key: string) => string): string {
  if (result.error === 'no_prior_purchase') return t('billing.autoTopup.errorNoPriorPurchase');
  if (result.error === 'no_token' || result.status === 401) return t('billing.autoTopup.errorAuth');
  if (result.status === 404) return t('billing.autoTopup.errorEndpointMissing');
  if (result.error === 'network' || result.status === 0) return t('billing.autoTopup.errorNetwork');
  if (result.message) return result.message;
  return `${t('billing.autoTopup.error')} (HTTP ${result.status})`;
}

type Notice = { kind: 'saved' } | { kind: 'error'; text: string };

export function AutoTopupSettings() {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const billing = useBillingSettings();
  const [info, setInfo] = useState<AutoTopupInfo | null | 'loading'>('loading');
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);

  useEffect(() => {
    let alive = true;
    fetchAutoTopup()
      .then((read) => {
        if (alive) setInfo(read);
      })
      .catch(() => {
        if (alive) setInfo(null);
      });
    return () => {
      alive = false;
    };
  }, []);

  const triggerUsd = info !== null && info !== 'loading' && info.triggerUsd > 0 ? info.triggerUsd : billing.autotopupTriggerUsd;
  useEffect(() => {
    if (info !== null && info !== 'loading' && info.triggerUsd <= 0) {
      console.log(
        '[AutoTopupSettings] ULVIR returned non-positive triggerUsd=',
        info.triggerUsd,
        '; using billing-settings default ',
        billing.autotopupTriggerUsd,
      );
    }
  }, [info, billing.autotopupTriggerUsd]);

  if (info === null || info === 'loading') return null;
  const current = info;

  const toggle = async () => {
    const wanted = !current.enabled;
    setSaving(true);
    setNotice(null);
    const result = await saveAutoTopup(wanted, newAutoTopupKey());
    setSaving(false);
    if (result.ok) {
      setInfo({ ...current, enabled: wanted });
      setNotice({ kind: 'saved' });
    } else {
      setNotice({ kind: 'error', text: autoTopupErrorText(result, t) });
    }
  };

  const trigger = formatCostPrecise(triggerUsd);
  const amount = formatCostPrecise(billing.autotopupAmountUsd);
  return (
    <section className={CARD_CLASS} aria-labelledby="auto-topup-title">
      <h3 id="auto-topup-title" className="text-base font-semibold">
        {t('billing.autoTopup.title')}
      </h3>
      <p className={`mt-1 text-sm ${MUTED_TEXT_CLASS}`}>{fillText(t('billing.autoTopup.desc'), { trigger, amount })}</p>
      <dl className="mt-3 grid grid-cols-2 gap-2 text-sm">
        <dt className={MUTED_TEXT_CLASS}>{t('billing.autoTopup.triggerLabel')}</dt>
        <dd className="font-medium">{trigger}</dd>
        <dt className={MUTED_TEXT_CLASS}>{t('billing.autoTopup.amountLabel')}</dt>
        <dd className="font-medium">{amount}</dd>
      </dl>
      <div className="mt-3 flex flex-wrap items-center gap-3">
        <button
          type="button"
          disabled={saving}
          onClick={() => void toggle()}
          className={current.enabled ? SECONDARY_BUTTON_CLASS : PRIMARY_BUTTON_CLASS}
        >
          {t(current.enabled ? 'billing.autoTopup.toggleOff' : 'billing.autoTopup.toggleOn')}
        </button>
        {notice?.kind === 'saved' && (
          <span role="status" className="text-sm text-tarvo-success">
            {t('billing.autoTopup.saved')}
          </span>
        )}
        {notice?.kind === 'error' && (
          <span role="alert" className="text-sm text-tarvo-danger">
            {notice.text}
          </span>
        )}
      </div>
    </section>
  );
}
