// A drop-down choice drawn by the page in both themes (the native control keeps the desktop's
// light colours), with its own arrow.
import { focusRing } from './controlClasses';
import { ChevronDownIcon } from './icons';

const select = `h-9 w-full cursor-pointer appearance-none rounded-lg border border-tarvo-light-border bg-tarvo-light-bg py-0 pl-3 pr-8 text-sm text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text ${focusRing}`;
const option = 'bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text';

export function ChoiceSelect<V extends string>(props: {
  labelledBy: string;
  value: V;
  choices: readonly (readonly [V, string])[];
  onChange: (value: V) => void;
}) {
  return (
    <span className="relative flex w-full max-w-xs items-center">
      <select
        aria-labelledby={props.labelledBy}
        value={props.value}
        onChange={(event) => props.onChange(event.target.value as V)}
        className={select}
      >
        {props.choices.map(([value, label]) => (
          <option key={value} value={value} className={option}>
            {label}
          </option>
        ))}
      </select>
      <ChevronDownIcon size={14} className="pointer-events-none absolute right-2.5 text-tarvo-light-muted dark:text-tarvo-dark-muted" />
    </span>
  );
}
