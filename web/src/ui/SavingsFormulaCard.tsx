// The worked example of the savings split: a provider cost of 0.20 and gross savings of 0.80 give
// a list price of 1.00, of which the user keeps 60 % of the savings and the maker takes 40 %. Fixed
// figures, not the user's own; the amounts in the display currency.
import { useT } from '../i18n/useT';
import { useCurrency } from '../stores/useCurrency';

const PROVIDER_COST = 0.2;
const GROSS_SAVINGS = 0.8;
const USER_SHARE = 0.6;

export function SavingsFormulaCard() {
  const { t } = useT();
  const { formatCostPrecise } = useCurrency();
  const yourShare = GROSS_SAVINGS * USER_SHARE;
  const ombrixShare = GROSS_SAVINGS - yourShare;
  const rows: { label: string; amount: number; tone: string; bold?: boolean }[] = [
    { label: t('billing.formula.guidancePriceLabel'), amount: PROVIDER_COST + GROSS_SAVINGS, tone: '' },
    { label: t('billing.formula.costWithTarvoLabel'), amount: PROVIDER_COST + ombrixShare, tone: '' },
    { label: t('billing.formula.grossSavingsLabel'), amount: GROSS_SAVINGS, tone: 'text-tarvo-success' },
    { label: `↳ ${t('billing.formula.yourShareLabel')}`, amount: yourShare, tone: 'text-tarvo-success' },
    { label: `↳ ${t('billing.formula.ombrixShareLabel')}`, amount: ombrixShare, tone: 'text-tarvo-accent' },
    { label: t('billing.formula.youSavedLabel'), amount: yourShare, tone: 'text-tarvo-success', bold: true },
  ];
  return (
    <section
      aria-labelledby="savings-formula-title"
      className="rounded-xl border border-tarvo-light-border bg-tarvo-light-surface p-4 text-sm dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface"
    >
      <h3 id="savings-formula-title" className="font-semibold">
        {t('billing.formula.title')}
      </h3>
      <p className="mt-1 text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">{t('billing.formula.body')}</p>
      <dl className="mt-3 flex flex-col gap-1">
        {rows.map((row) => (
          <div key={row.label} className={`flex justify-between gap-4 ${row.bold ? 'font-bold' : ''}`}>
            <dt>{row.label}</dt>
            <dd className={`font-mono tabular-nums ${row.tone}`}>{formatCostPrecise(row.amount)}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}
