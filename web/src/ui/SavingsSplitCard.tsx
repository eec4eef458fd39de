// The explainer of the savings split, in three sizes: one line ("inline"), a card beside others
// ("compact") and a larger card with a worked example ("full").
import type { CSSProperties } from 'react';
import { useT } from '../i18n/useT';
import { CheckIcon, ScaleIcon } from './icons';

export type SavingsSplitVariant = 'full' | 'compact' | 'inline';

const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-surface dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';

function SplitPromise({ text }: { text: string }) {
  return (
    <span className="inline-flex items-center gap-1 rounded-full bg-tarvo-success/15 px-2.5 py-1 text-xs font-medium text-tarvo-success">
      <CheckIcon size={12} />
      {text}
    </span>
  );
}

export function SavingsSplitCard({
  variant = 'full',
  style,
}: {
  variant?: SavingsSplitVariant;
  style?: CSSProperties;
}) {
  const { t } = useT();

  if (variant === 'inline') {
    return (
      <p className={`flex items-start gap-2 text-sm ${muted}`} style={style}>
        <CheckIcon size={16} className="mt-0.5 shrink-0 text-tarvo-success" />
        <span>
          <strong className="font-semibold text-tarvo-light-text dark:text-tarvo-dark-text">
            {t('honestSplit.heading')}.
          </strong>{' '}
          {t('honestSplit.body')}
        </span>
      </p>
    );
  }

  if (variant === 'compact') {
    return (
      <section className={`${card} flex flex-col gap-2 p-4 text-left`} style={style}>
        <h3 className="flex items-center gap-2 text-sm font-semibold">
          <ScaleIcon size={16} className="text-tarvo-accent" />
          {t('honestSplit.heading')}
        </h3>
        <p className="text-sm font-medium">{t('honestSplit.tagline')}</p>
        <p className={`text-xs leading-relaxed ${muted}`}>{t('honestSplit.body')}</p>
        <p className="text-xs font-medium text-tarvo-success">
          {t('honestSplit.promise1')} · {t('honestSplit.promise2')}
        </p>
        <p className={`text-xs italic ${muted}`}>{t('honestSplit.firstTurnNote')}</p>
      </section>
    );
  }

  return (
    <section className={`${card} flex flex-col gap-3 p-6 text-left`} style={style}>
      <h3 className="flex items-center gap-2 text-base font-semibold">
        <span className="flex h-8 w-8 items-center justify-center rounded-lg bg-tarvo-accent/15 text-tarvo-accent">
          <ScaleIcon size={18} />
        </span>
        {t('honestSplit.heading')}
      </h3>
      <p className="text-lg font-semibold leading-snug">{t('honestSplit.tagline')}</p>
      <p className={`text-sm leading-relaxed ${muted}`}>{t('honestSplit.body')}</p>
      <div className="flex flex-wrap gap-2">
        <SplitPromise text={t('honestSplit.promise1')} />
        <SplitPromise text={t('honestSplit.promise2')} />
      </div>
      <p className={`text-xs italic ${muted}`}>{t('honestSplit.firstTurnNote')}</p>
      <div className="rounded-lg border border-tarvo-accent/30 bg-tarvo-accent/5 p-4">
        <p className="text-xs font-semibold uppercase tracking-wide text-tarvo-accent">
          {t('honestSplit.exampleTitle')}
        </p>
        <p className="mt-1 text-sm leading-relaxed">{t('honestSplit.exampleBody')}</p>
      </div>
    </section>
  );
}
