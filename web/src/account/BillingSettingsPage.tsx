// The billing tab: how the user pays (Tarvo Credits or their own provider keys) with the switch
// between the two, the enterprise discount, the savings split, the bonus grants, the worked
// example and the auto top-up. The portal takes a new payment method first; the local routing
// mode follows only once it has.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { getBillingSettings, type BillingSettings } from '../lib/billing/billingSettings';
import { OMBRIX_PATHS } from '../lib/browser/portalLinks';
import { listRemoteProviderKeys } from '../lib/providers/providersApi';
import { openOmbrixUserLink } from '../stores/accountActions';
import { updateCustomerType } from '../stores/billingActions';
import { useSettingsStore } from '../stores/settingsStore';
import { PageHeader } from '../ui/PageFrame';
import { CheckIcon, CloseIcon, RefreshIcon, WarningIcon } from '../ui/icons';
import { SavingsFormulaCard } from '../ui/SavingsFormulaCard';
import { AutoTopupSettings } from './AutoTopupSettings';
import { discountPercentText, switchOutcome, type SwitchButton, type SwitchOutcome, type SwitchTarget } from './balanceRules';
import { BonusGrantsCard } from './BonusGrantsCard';
import { CARD_CLASS, MUTED_TEXT_CLASS, PRIMARY_BUTTON_CLASS, SECONDARY_BUTTON_CLASS } from './cardClasses';
import { RoutingModeCard } from './RoutingModeCard';

const DEFAULT_CUSTOMER_SHARE = 0.6;
const DEFAULT_OMBRIX_SHARE = 0.4;

function localDate(iso: string, language: string): string | null {
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return null;
  return at.toLocaleDateString(language === 'nb' ? 'nb-NO' : 'en-GB');
}

function EnterpriseDiscount() {
  const { t, language } = useT();
  const pct = useSettingsStore((s) => s.enterpriseDiscountPct);
  const reason = useSettingsStore((s) => s.enterpriseDiscountReason);
  const setAt = useSettingsStore((s) => s.enterpriseDiscountSetAt);
  const since = setAt ? localDate(setAt, language) : null;
  return (
    <section className={CARD_CLASS} aria-labelledby="enterprise-discount-title">
      <h3 id="enterprise-discount-title" className="text-base font-semibold">
        {t('billing.enterpriseDiscountTitle')}
      </h3>
      {pct !== null && pct > 0 ? (
        <div className="mt-2 flex flex-col gap-1 text-sm" data-testid="enterprise-discount">
          <p>
            {t('billing.enterpriseDiscountActive')}{' '}
            <strong className="text-tarvo-success">−{discountPercentText(pct)}%</strong>
          </p>
          {reason && (
            <p className={MUTED_TEXT_CLASS}>
              {t('billing.enterpriseDiscountReason')}: {reason}
            </p>
          )}
          {since && (
            <p className={MUTED_TEXT_CLASS}>
              {t('billing.enterpriseDiscountSetAt')}: {since}
            </p>
          )}
          <p className={`text-xs ${MUTED_TEXT_CLASS}`}>{t('billing.enterpriseDiscountContact')}</p>
        </div>
      ) : (
        <div className="mt-2 flex flex-col gap-1 text-sm">
          <p>{t('billing.enterpriseDiscountNone')}</p>
          <p className={`text-xs ${MUTED_TEXT_CLASS}`}>{t('billing.enterpriseDiscountAvailable')}</p>
        </div>
      )}
    </section>
  );
}

function SavingsSplit({ settings }: { settings: BillingSettings | null }) {
  const { t } = useT();
  const yours = Math.round((settings?.savingsShareCustomer ?? DEFAULT_CUSTOMER_SHARE) * 100);
  const ombrix = Math.round((settings?.savingsShareOmbrix ?? DEFAULT_OMBRIX_SHARE) * 100);
  return (
    <section className={CARD_CLASS} aria-labelledby="savings-split-title">
      <h3 id="savings-split-title" className="text-base font-semibold">
        {t('billing.savingsSplit')}
      </h3>
      <div className="mt-3 flex h-6 w-full overflow-hidden rounded-md text-xs font-semibold text-tarvo-dark-bg" data-testid="savings-split-bar">
        <div className="flex items-center justify-center bg-tarvo-success" style={{ width: `${yours}%` }}>
          {yours}%
        </div>
        <div className="flex items-center justify-center bg-tarvo-accent" style={{ width: `${ombrix}%` }}>
          {ombrix}%
        </div>
      </div>
      <div className="mt-2 flex flex-wrap gap-4 text-sm">
        <span className="flex items-center gap-1.5">
          <span className="h-2.5 w-2.5 rounded-sm bg-tarvo-success" />
          {t('billing.yourShare')}: {yours}%
        </span>
        <span className="flex items-center gap-1.5">
          <span className="h-2.5 w-2.5 rounded-sm bg-tarvo-accent" />
          {t('billing.ombrixShare')}: {ombrix}%
        </span>
      </div>
      <p className={`mt-2 text-sm ${MUTED_TEXT_CLASS}`}>{t('billing.splitDesc')}</p>
    </section>
  );
}

const OUTCOME_TONE = {
  danger: 'border-tarvo-danger/50 bg-tarvo-danger/10',
  success: 'border-tarvo-success/50 bg-tarvo-success/10',
} as const;

const OUTCOME_TITLE_TONE = { danger: 'text-tarvo-danger', success: 'text-tarvo-success' } as const;

const BUTTON_LABEL: Readonly<Record<SwitchButton, string>> = {
  buyCredits: 'billing.switchNextStepBuyCredits',
  addKey: 'billing.switchNextStepAddKey',
  goChat: 'billing.switchNextStepGoChat',
};

function SwitchResult({ outcome, onClose }: { outcome: SwitchOutcome; onClose: () => void }) {
  const { t } = useT();
  const navigate = useNavigate();
  const setShowBuyCreditsModal = useSettingsStore((s) => s.setShowBuyCreditsModal);
  const press: Readonly<Record<SwitchButton, () => void>> = {
    buyCredits: () => setShowBuyCreditsModal(true, 'lowBalance'),
    addKey: () => void navigate('/my-api-keys'),
    goChat: () => void navigate('/chat'),
  };
  return (
    <section
      role="status"
      aria-labelledby="switch-result-title"
      data-testid="switch-result"
      data-tone={outcome.tone}
      className={`relative rounded-xl border p-4 ${OUTCOME_TONE[outcome.tone]}`}
    >
      <h3 id="switch-result-title" className={`pr-24 text-base font-semibold ${OUTCOME_TITLE_TONE[outcome.tone]}`}>
        {t(outcome.title)}
      </h3>
      <p className="mt-1 text-sm">{t(outcome.hint)}</p>
      <div className="mt-3 flex flex-wrap gap-2">
        {outcome.buttons.map((button, index) => (
          <button
            key={button}
            type="button"
            onClick={press[button]}
            className={index === 0 ? PRIMARY_BUTTON_CLASS : SECONDARY_BUTTON_CLASS}
          >
            {t(BUTTON_LABEL[button])}
          </button>
        ))}
      </div>
      <button
        type="button"
        onClick={onClose}
        className={`absolute right-3 top-3 flex items-center gap-1 ${SECONDARY_BUTTON_CLASS} px-2 py-1 text-xs`}
      >
        <CloseIcon size={12} />
        {t('common.close')}
      </button>
    </section>
  );
}

// Whether the portal holds at least one active provider key; a failed read counts as none.
async function hasActiveProviderKey(): Promise<boolean> {
  try {
    const keys = await listRemoteProviderKeys();
    return keys?.some((key) => key.active) ?? false;
  } catch {
    return false;
  }
}

export function BillingSettingsPage() {
  const { t } = useT();
  const navigate = useNavigate();
  const setApiMode = useSettingsStore((s) => s.setApiMode);
  const [settings, setSettings] = useState<BillingSettings | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  const [retrying, setRetrying] = useState(false);
  const [switching, setSwitching] = useState(false);
  const [switchError, setSwitchError] = useState(false);
  const [saved, setSaved] = useState(false);
  const [outcome, setOutcome] = useState<SwitchOutcome | null>(null);
  const switchRunning = useRef(false);
  const alive = useRef(true);

  const load = useCallback(async (force: boolean) => {
    let read: BillingSettings | null = null;
    try {
      read = await getBillingSettings(force);
    } catch (error) {
      console.warn('[BillingSettings] billing settings read failed:', error);
    }
    if (!alive.current) return;
    if (read !== null) setSettings(read);
    setUnavailable(read === null || read.fetchedAt === 0);
  }, []);

  useEffect(() => {
    alive.current = true;
    void load(false);
    return () => {
      alive.current = false;
    };
  }, [load]);

  const retry = async () => {
    if (retrying) return;
    setRetrying(true);
    await load(true);
    if (alive.current) setRetrying(false);
  };

  const customerType = settings?.customerType ?? 'credit';
  const isApi = customerType === 'api';

  const runSwitch = async () => {
    if (switchRunning.current || settings === null) return;
    switchRunning.current = true;
    const target: SwitchTarget = isApi ? 'credit' : 'api';
    setSwitching(true);
    setSwitchError(false);
    setSaved(false);
    setOutcome(null);
    try {
      if (!(await updateCustomerType(target))) {
        if (alive.current) setSwitchError(true);
        return;
      }
      setApiMode(target === 'api' ? 'own-key' : 'tarvo-credits');
      if (!alive.current) return;
      setSaved(true);
      setSettings((before) => (before === null ? before : { ...before, customerType: target }));
      void load(true);
      const hasKey = target === 'api' ? await hasActiveProviderKey() : false;
      if (alive.current) setOutcome(switchOutcome(target, useSettingsStore.getState().creditBalance, hasKey));
    } finally {
      switchRunning.current = false;
      if (alive.current) setSwitching(false);
    }
  };

  return (
    <div data-testid="billing-settings-page" className="flex flex-col gap-5">
        <PageHeader title={t('billing.title')} subtitle={t('billing.intro')} />

        {unavailable && (
          <div
            role="alert"
            className="flex flex-wrap items-center gap-3 rounded-xl border border-tarvo-warning/50 bg-tarvo-warning/10 p-3 text-sm"
          >
            <WarningIcon size={16} className="shrink-0 text-tarvo-warning" />
            <span className="min-w-0 flex-1">{t('billing.settingsUnavailable')}</span>
            <button
              type="button"
              disabled={retrying}
              onClick={() => void retry()}
              className={`flex items-center gap-1.5 ${SECONDARY_BUTTON_CLASS} py-1`}
            >
              <RefreshIcon size={13} className={retrying ? 'animate-spin' : ''} />
              {t('billing.retryFetch')}
            </button>
          </div>
        )}

        <EnterpriseDiscount />

        <section className={CARD_CLASS} aria-labelledby="active-choice-title" data-testid="active-choice" data-type={customerType}>
          <p className={`text-xs font-semibold uppercase tracking-wide ${MUTED_TEXT_CLASS}`}>
            {t('billing.activeChoiceLabel')}
          </p>
          <p className="mt-1 text-lg font-semibold text-tarvo-accent">
            {t(isApi ? 'billing.activeChoiceApi' : 'billing.activeChoiceCredit')}
          </p>
          <h3 id="active-choice-title" className="mt-2 text-base font-semibold">
            {t(isApi ? 'billing.apiCustomerHeader' : 'billing.creditCustomerHeader')}
          </h3>
          <p className={`mt-1 text-sm ${MUTED_TEXT_CLASS}`}>
            {t(isApi ? 'billing.apiCustomerBody' : 'billing.creditCustomerBody')}
          </p>
          <div className="mt-3 flex flex-wrap items-center gap-3">
            <button
              type="button"
              disabled={switching || settings === null}
              onClick={() => void runSwitch()}
              className={PRIMARY_BUTTON_CLASS}
            >
              {t(switching ? 'billing.paymentMethodSaving' : isApi ? 'billing.switchToCreditCta' : 'billing.switchToApiCta')}
            </button>
            {saved && (
              <span
                role="status"
                className="inline-flex items-center gap-1 rounded-full bg-tarvo-success/15 px-2.5 py-1 text-xs font-medium text-tarvo-success"
              >
                <CheckIcon size={12} />
                {t('billing.paymentMethodSaved')}
              </span>
            )}
            {switchError && (
              <span role="alert" className="text-sm text-tarvo-danger">
                {t('billing.paymentMethodError')}
              </span>
            )}
          </div>
        </section>

        {isApi && <RoutingModeCard />}

        {outcome && <SwitchResult outcome={outcome} onClose={() => setOutcome(null)} />}

        <SavingsSplit settings={settings} />
        <BonusGrantsCard />
        <SavingsFormulaCard />
        <AutoTopupSettings />

        <nav className="flex flex-wrap gap-4 text-sm">
          <button
            type="button"
            onClick={() => void openOmbrixUserLink(OMBRIX_PATHS.billing)}
            className="font-medium text-tarvo-accent hover:underline"
          >
            {t('billing.buyCreditsLink')}
          </button>
          <button
            type="button"
            onClick={() => void navigate('/analytics')}
            className="font-medium text-tarvo-accent hover:underline"
          >
            {t('billing.viewUsage')}
          </button>
        </nav>
    </div>
  );
}
