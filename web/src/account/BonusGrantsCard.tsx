// One card per sign-up bonus grant that still has money left: the credit bonus in the success
// colours, the API bonus in the accent colours.
import { useT } from '../i18n/useT';
import { useCurrency } from '../stores/useCurrency';
import { GiftIcon } from '../ui/icons';
import { MUTED_TEXT_CLASS } from './cardClasses';
import { useAccountStatus } from './useAccountStatus';

const KIND = {
  credit: {
    title: 'billing.bonus.creditTitle',
    body: 'billing.bonus.creditBody',
    tone: 'border-tarvo-success/40 bg-[color-mix(in_srgb,var(--color-tarvo-success)_10%,transparent)]',
    icon: 'text-tarvo-success',
  },
  api: {
    title: 'billing.bonus.apiTitle',
    body: 'billing.bonus.apiBody',
    tone: 'border-tarvo-accent/40 bg-[color-mix(in_srgb,var(--color-tarvo-accent)_10%,transparent)]',
    icon: 'text-tarvo-accent',
  },
} as const;

export function BonusGrantsCard() {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const status = useAccountStatus();
  const grants = (status?.bonusGrants ?? []).filter((grant) => !grant.fullyConsumed && grant.remainingUsd > 0);
  if (grants.length === 0) return null;
  return (
    <div className="flex flex-col gap-3">
      {grants.map((grant, index) => {
        const kind = KIND[grant.bonusType];
        return (
          <section key={index} className={`flex items-start gap-3 rounded-xl border p-4 ${kind.tone}`}>
            <GiftIcon size={20} className={`mt-0.5 shrink-0 ${kind.icon}`} />
            <div className="min-w-0">
              <h3 className="text-sm font-semibold">{t(kind.title)}</h3>
              <p className={`text-xs ${MUTED_TEXT_CLASS}`}>{t(kind.body)}</p>
              <p className="mt-2 text-sm">
                {t('billing.bonus.remainingLabel')}: <strong>{formatCostPrecise(grant.remainingUsd)}</strong>{' '}
                <span className={MUTED_TEXT_CLASS}>
                  {t('billing.bonus.consumedOf')} {formatCostPrecise(grant.grantedUsd)}
                </span>
              </p>
            </div>
          </section>
        );
      })}
    </div>
  );
}
