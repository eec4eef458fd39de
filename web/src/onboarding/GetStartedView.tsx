// The get-started step of a connected user who has not completed it: how the savings are shared,
// what the account gives, and the choice between prepaid credits and the user's own API keys.
import { useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { OMBRIX_PATHS } from '../lib/browser/portalLinks';
import { openOmbrixUserLink } from '../stores/accountActions';
import { updateCustomerType, type CustomerType } from '../stores/billingActions';
import { useSettingsStore } from '../stores/settingsStore';
import {
  BarChartIcon,
  CheckIcon,
  CoinsIcon,
  ExternalIcon,
  GiftIcon,
  KeyIcon,
  SparkIcon,
} from '../ui/icons';
import { SavingsSplitCard } from '../ui/SavingsSplitCard';
import { TopStrip } from './TopStrip';

const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-surface dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';

// What "continue" does with the choice; the portal's refusal of the customer type stops nothing.
export async function completeGetStarted(
  payment: CustomerType,
  navigate: (to: string, options: { replace: boolean }) => void | Promise<void>,
): Promise<void> {
  try {
    await updateCustomerType(payment);
  } catch (error) {
    console.warn('[onboarding] updateCustomerType failed:', error);
  }
  const settings = useSettingsStore.getState();
  settings.setApiMode(payment === 'api' ? 'own-key' : 'tarvo-credits');
  settings.setWelcomeCompleted(true);
  await navigate(payment === 'api' ? '/my-api-keys' : '/chat', { replace: true });
}

function BonusCard(props: { icon: ReactNode; badge: string; body: string; tone: 'success' | 'accent' }) {
  const tone =
    props.tone === 'success'
      ? 'bg-tarvo-success/15 text-tarvo-success'
      : 'bg-tarvo-accent/15 text-tarvo-accent';
  return (
    <section className={`${card} flex flex-col gap-3 p-4 text-left`}>
      <span className={`inline-flex w-fit items-center gap-1.5 rounded-full px-2.5 py-1 text-xs font-semibold ${tone}`}>
        {props.icon}
        {props.badge}
      </span>
      <p className="text-sm leading-relaxed">{props.body}</p>
    </section>
  );
}

function PaymentOption(props: {
  value: CustomerType;
  chosen: boolean;
  onChoose: () => void;
  icon: ReactNode;
  title: string;
  body: string;
  badge?: string;
  tone: 'success' | 'accent';
}) {
  const ring = props.tone === 'success' ? 'border-tarvo-success ring-tarvo-success/30' : 'border-tarvo-accent ring-tarvo-accent/30';
  const iconTone = props.tone === 'success' ? 'text-tarvo-success' : 'text-tarvo-accent';
  return (
    <label
      className={`relative flex cursor-pointer flex-col gap-2 rounded-xl border p-4 text-left transition-colors focus-within:ring-2 ${
        props.chosen
          ? `${ring} ring-2 bg-tarvo-light-surface dark:bg-tarvo-dark-surface`
          : 'border-tarvo-light-border hover:border-tarvo-light-muted dark:border-tarvo-dark-border dark:hover:border-tarvo-dark-muted'
      }`}
    >
      <input
        type="radio"
        name="payment"
        value={props.value}
        checked={props.chosen}
        onChange={props.onChoose}
        className="sr-only"
      />
      <span className="flex items-center gap-2">
        <span className={iconTone}>{props.icon}</span>
        <span className="text-sm font-semibold">{props.title}</span>
        {props.badge && (
          <span className="ml-auto rounded-full bg-tarvo-success/15 px-2 py-0.5 text-[11px] font-semibold text-tarvo-success">
            {props.badge}
          </span>
        )}
      </span>
      <span className={`text-sm leading-relaxed ${muted}`}>{props.body}</span>
      {props.chosen && (
        <span className={`absolute -right-2 -top-2 flex h-5 w-5 items-center justify-center rounded-full text-tarvo-dark-bg ${props.tone === 'success' ? 'bg-tarvo-success' : 'bg-tarvo-accent'}`}>
          <CheckIcon size={12} />
        </span>
      )}
    </label>
  );
}

export function GetStartedView() {
  const { t } = useT();
  const navigate = useNavigate();
  const [payment, setPayment] = useState<CustomerType>('credit');
  const [busy, setBusy] = useState(false);

  const onContinue = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await completeGetStarted(payment, navigate);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex h-full flex-col bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <TopStrip />
      <main className="min-h-0 flex-1 overflow-auto px-6 py-8">
        <div className="mx-auto flex w-full max-w-4xl flex-col items-center text-center">
          <span
            aria-hidden="true"
            className="flex h-12 w-12 items-center justify-center rounded-2xl bg-tarvo-accent/15 text-tarvo-accent ring-1 ring-tarvo-accent/30"
          >
            <SparkIcon size={24} />
          </span>
          <h1 className="mt-4 text-2xl font-semibold tracking-tight">{t('getStarted.title')}</h1>
          <p className={`mt-2 text-sm ${muted}`}>{t('getStarted.subtitle')}</p>

          <div className="mt-8 grid w-full gap-4 md:grid-cols-3">
            <BonusCard
              icon={<GiftIcon size={14} />}
              badge={t('onboarding.creditBonusBadge')}
              body={t('onboarding.creditBonusBody')}
              tone="success"
            />
            <BonusCard
              icon={<KeyIcon size={14} />}
              badge={t('onboarding.apiBonusBadge')}
              body={t('onboarding.apiBonusBody')}
              tone="accent"
            />
            <SavingsSplitCard variant="compact" />
          </div>

          <section className={`${card} mt-4 w-full p-4 text-left`}>
            <h2 className="text-sm font-semibold">{t('getStarted.benefitsHeader')}</h2>
            <ul className="mt-2 grid gap-2 text-sm md:grid-cols-3">
              {[
                { icon: <BarChartIcon size={14} />, text: t('getStarted.benefitDashboard') },
                { icon: <CoinsIcon size={14} />, text: t('getStarted.benefitCredits') },
                { icon: <KeyIcon size={14} />, text: t('getStarted.benefitByok') },
              ].map(({ icon, text }) => (
                <li key={text} className="flex items-start gap-2">
                  <span className="mt-0.5 text-tarvo-accent">{icon}</span>
                  <span className={muted}>{text}</span>
                </li>
              ))}
            </ul>
          </section>

          <fieldset className="mt-8 w-full">
            <legend className="mb-3 w-full text-left text-sm font-semibold">
              {t('getStarted.pickPaymentHeader')}
            </legend>
            <div className="grid gap-4 md:grid-cols-2">
              <PaymentOption
                value="credit"
                chosen={payment === 'credit'}
                onChoose={() => setPayment('credit')}
                icon={<CoinsIcon size={18} />}
                title={t('getStarted.payCreditTitle')}
                body={t('getStarted.payCreditBody')}
                badge={t('getStarted.payCreditBadge')}
                tone="success"
              />
              <PaymentOption
                value="api"
                chosen={payment === 'api'}
                onChoose={() => setPayment('api')}
                icon={<KeyIcon size={18} />}
                title={t('getStarted.payApiTitle')}
                body={t('getStarted.payApiBody')}
                tone="accent"
              />
            </div>
          </fieldset>

          <button
            type="button"
            disabled={busy}
            onClick={() => void onContinue()}
            className="mt-8 w-full max-w-xs rounded-lg bg-tarvo-accent px-4 py-2.5 text-sm font-semibold text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent2 hover:text-white focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-2 disabled:cursor-default disabled:opacity-75 dark:focus-visible:ring-offset-tarvo-dark-bg"
          >
            {busy ? t('getStarted.continuing') : t('getStarted.continueCta')}
          </button>
          <button
            type="button"
            onClick={() => void openOmbrixUserLink(OMBRIX_PATHS.dashboard)}
            className="mt-4 inline-flex items-center gap-1.5 text-sm font-medium text-tarvo-accent underline-offset-2 hover:underline"
          >
            {t('getStarted.openDashboard')}
            <ExternalIcon size={14} />
          </button>
        </div>
      </main>
      <footer className={`shrink-0 pb-4 text-center text-xs ${muted}`}>{t('common.copyright')}</footer>
    </div>
  );
}
