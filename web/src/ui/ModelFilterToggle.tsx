// The model lists' filter: active, all or deactivated models. The choice persists and is shared by
// the model picker, the model settings and the provider pages.
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { MODEL_FILTERS, type ModelFilter } from '../lib/providers/modelFilter';
import { useSettingsStore } from '../stores/settingsStore';
import { focusRing, muted } from './controlClasses';

const LABELS: Readonly<Record<ModelFilter, string>> = {
  active: 'providers.filterActive',
  all: 'providers.filterAll',
  disabled: 'providers.filterDisabled',
};

export function ModelFilterToggle() {
  const { t } = useT();
  const { filter, setFilter } = useSettingsStore(
    useShallow((s) => ({ filter: s.modelFilter, setFilter: s.setModelFilter })),
  );
  return (
    <div role="group" aria-label={t('providers.filterShow')} className="flex items-center gap-1.5 text-xs">
      <span className={muted}>{t('providers.filterShow')}</span>
      <div className="flex rounded-md border border-tarvo-light-border p-0.5 dark:border-tarvo-dark-border">
        {MODEL_FILTERS.map((value) => (
          <button
            key={value}
            type="button"
            aria-pressed={filter === value}
            onClick={() => setFilter(value)}
            className={`rounded px-2 py-0.5 font-medium transition-colors ${focusRing} ${
              filter === value
                ? 'bg-tarvo-accent text-tarvo-dark-bg'
                : `${muted} hover:text-tarvo-light-text dark:hover:text-tarvo-dark-text`
            }`}
          >
            {t(LABELS[value])}
          </button>
        ))}
      </div>
    </div>
  );
}
