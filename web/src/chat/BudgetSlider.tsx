// The compression budget of the next message, from 1 (most saving) to 5 (most speed).
import type { CSSProperties } from 'react';
import { useT } from '../i18n/useT';
import { useChatStore } from '../stores/chatStore';

// A round thumb in the accent colour; its ring shows the keyboard focus.
const THUMB = [
  '[&::-webkit-slider-thumb]:h-4 [&::-webkit-slider-thumb]:w-4 [&::-webkit-slider-thumb]:appearance-none [&::-webkit-slider-thumb]:rounded-full',
  '[&::-webkit-slider-thumb]:border-2 [&::-webkit-slider-thumb]:border-tarvo-accent [&::-webkit-slider-thumb]:bg-tarvo-light-bg dark:[&::-webkit-slider-thumb]:bg-tarvo-dark-bg',
  '[&::-webkit-slider-thumb]:shadow [&::-webkit-slider-thumb]:transition-shadow focus-visible:[&::-webkit-slider-thumb]:ring-4 focus-visible:[&::-webkit-slider-thumb]:ring-tarvo-accent/30',
  '[&::-moz-range-thumb]:h-3.5 [&::-moz-range-thumb]:w-3.5 [&::-moz-range-thumb]:rounded-full [&::-moz-range-thumb]:border-2 [&::-moz-range-thumb]:border-tarvo-accent [&::-moz-range-thumb]:bg-tarvo-light-bg dark:[&::-moz-range-thumb]:bg-tarvo-dark-bg',
].join(' ');

const MIN_LEVEL = 1;
const MAX_LEVEL = 5;

export function BudgetSlider() {
  const { t } = useT();
  const level = useChatStore((s) => s.budgetLevel);
  const setBudgetLevel = useChatStore((s) => s.setBudgetLevel);
  const text = t(`chat.budgetLevel${level}`);
  const saving = t('chat.budgetSaving');
  const performance = t('chat.budgetPerformance');

  return (
    <div
      title={text}
      data-testid="budget-slider"
      className="flex shrink-0 items-center gap-3 px-4 pb-3 pt-1 text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted"
    >
      <span className="whitespace-nowrap">{saving}</span>
      <input
        type="range"
        min={MIN_LEVEL}
        max={MAX_LEVEL}
        step={1}
        value={level}
        aria-label={`${saving} — ${performance}`}
        aria-valuetext={text}
        onChange={(event) => {
          const next = Math.round(Number(event.target.value));
          if (next >= MIN_LEVEL && next <= MAX_LEVEL) setBudgetLevel(next);
        }}
        style={{ '--tvq-fill': `${((level - MIN_LEVEL) / (MAX_LEVEL - MIN_LEVEL)) * 100}%` } as CSSProperties}
        className={`h-1.5 min-w-0 max-w-72 flex-1 cursor-pointer appearance-none rounded-full bg-[linear-gradient(to_right,var(--color-tarvo-accent)_var(--tvq-fill),var(--color-tarvo-light-border)_var(--tvq-fill))] dark:bg-[linear-gradient(to_right,var(--color-tarvo-accent)_var(--tvq-fill),var(--color-tarvo-dark-border)_var(--tvq-fill))] focus-visible:outline-none ${THUMB}`}
      />
      <span className="whitespace-nowrap">{performance}</span>
      <span
        aria-hidden="true"
        className="flex h-5 w-5 items-center justify-center rounded bg-tarvo-accent/15 font-mono text-[11px] font-semibold tabular-nums text-tarvo-accent"
      >
        {level}
      </span>
    </div>
  );
}
