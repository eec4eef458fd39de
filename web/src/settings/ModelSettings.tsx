// The settings tab "models": the usable models by category, searchable, where the user stars
// favourites and hides models. Both choices are kept on the portal through the model store. The
// catalogue's names are isolated from each other and from the row's own words.
import { useEffect, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useT } from '../i18n/useT';
import { getCachedAllowedModels } from '../lib/providers/allowedModels';
import { getCategories, type CatalogCategory } from '../lib/providers/catalogClient';
import { useModelStore } from '../stores/modelStore';
import { useSettingsStore } from '../stores/settingsStore';
import { useCurrency } from '../stores/useCurrency';
import { card, field, focusRing, iconButton, muted, pageTitle } from '../ui/controlClasses';
import { EyeIcon, EyeOffIcon, SearchIcon, StarIcon } from '../ui/icons';
import { ModelFilterToggle } from '../ui/ModelFilterToggle';
import { Name } from '../ui/names';
import { modelSettingsList } from './modelSettingsList';

const chip = `rounded-full border px-2.5 py-0.5 text-xs font-medium transition-colors ${focusRing}`;

export function ModelSettings() {
  const { t, language } = useT();
  const { formatCostPrecise } = useCurrency();
  const { models, preferences, setPreference, lastFetched } = useModelStore(
    useShallow((s) => ({
      models: s.models,
      preferences: s.preferences,
      setPreference: s.setPreference,
      lastFetched: s.lastFetched,
    })),
  );
  const { apiMode, providerKeys, filter } = useSettingsStore(
    useShallow((s) => ({ apiMode: s.apiMode, providerKeys: s.providerKeys, filter: s.modelFilter })),
  );
  const [categories, setCategories] = useState<CatalogCategory[]>([]);
  const [search, setSearch] = useState('');
  const [category, setCategory] = useState<string | null>(null);
  const [hideHidden, setHideHidden] = useState(false);

  useEffect(() => {
    let live = true;
    void getCategories().then((list) => {
      if (live) setCategories(list);
    });
    return () => {
      live = false;
    };
  }, []);

  // `lastFetched` marks a new allowed-models answer, which the cache below then holds.
  void lastFetched;
  const list = modelSettingsList({
    models,
    preferences,
    allowed: getCachedAllowedModels(),
    filter,
    apiMode,
    providerKeys,
    category,
    search,
    hideHidden,
  });
  const prefs = new Map(preferences.map((p) => [p.modelId, p]));
  const number = new Intl.NumberFormat(language === 'nb' ? 'nb-NO' : 'en-US');

  return (
    <section data-testid="model-settings" className="flex flex-col gap-4" aria-labelledby="model-settings-title">
      <div>
        <h2 id="model-settings-title" className={pageTitle}>
          {t('settings.modelPreferencesTitle')}
        </h2>
        <p className={`mt-1 text-sm ${muted}`}>{t('settings.modelPreferencesIntro')}</p>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <label className="relative w-full max-w-xs">
          <span className="sr-only">{t('settings.modelSearchPlaceholder')}</span>
          <SearchIcon size={15} className={`pointer-events-none absolute left-2.5 top-2.5 ${muted}`} />
          <input
            type="search"
            value={search}
            placeholder={t('settings.modelSearchPlaceholder')}
            onChange={(event) => setSearch(event.target.value)}
            className={`${field} pl-8`}
          />
        </label>
        <ModelFilterToggle />
        <label className="flex items-center gap-2 text-xs">
          <input type="checkbox" checked={hideHidden} onChange={(event) => setHideHidden(event.target.checked)} />
          {t('settings.modelHideHiddenToggle')}
        </label>
      </div>
      {categories.length > 0 && (
        <div className="flex flex-wrap gap-1.5" role="group" aria-label={t('settings.modelCategoryAll')}>
          {[{ code: null, label: t('settings.modelCategoryAll') }, ...categories.map((c) => ({
            code: c.code,
            label: language === 'nb' ? c.display_name_nb : c.display_name_en,
          }))].map(({ code, label }) => (
            <button
              key={code ?? ''}
              type="button"
              aria-pressed={category === code}
              onClick={() => setCategory(code === null || category === code ? null : code)}
              className={`${chip} ${
                category === code
                  ? 'border-tarvo-accent bg-tarvo-accent text-tarvo-dark-bg'
                  : `border-tarvo-light-border dark:border-tarvo-dark-border ${muted}`
              }`}
            >
              <Name text={label} />
            </button>
          ))}
        </div>
      )}
      {list.length === 0 ? (
        <p className={`py-8 text-center text-sm ${muted}`}>{t('settings.modelEmpty')}</p>
      ) : (
        <ul className={`${card} divide-y divide-tarvo-light-border dark:divide-tarvo-dark-border`}>
          {list.map((m) => {
            const pref = prefs.get(m.id);
            const favourite = pref?.isFavorite === true;
            const hidden = pref?.isHidden === true;
            const starLabel = favourite ? t('settings.modelUnfavorite') : t('settings.modelFavorite');
            const eyeLabel = hidden ? t('settings.modelUnhide') : t('settings.modelHide');
            return (
              <li key={m.id} data-model={m.id} className={`flex items-center gap-3 px-4 py-2.5 ${hidden ? 'opacity-50' : ''}`}>
                <div className="min-w-0 flex-1">
                  <p className="truncate text-sm font-medium">
                    <Name text={m.name} />
                    <span className={`ml-2 text-xs font-normal ${muted}`}>
                      <Name text={m.provider} />
                      {m.tier && (
                        <>
                          {' · '}
                          <Name text={m.tier} />
                        </>
                      )}
                    </span>
                  </p>
                  <p className={`font-mono text-[11px] ${muted}`}>
                    {formatCostPrecise(m.inputPricePer1k)}/1K {t('settings.modelInputShort')} ·{' '}
                    {formatCostPrecise(m.outputPricePer1k)}/1K {t('settings.modelOutputShort')}
                    {m.contextWindow ? ` · ${number.format(m.contextWindow)} ctx` : ''}
                  </p>
                </div>
                <button
                  type="button"
                  title={starLabel}
                  aria-label={starLabel}
                  aria-pressed={favourite}
                  onClick={() => setPreference(m.id, { isFavorite: !favourite })}
                  className={`${iconButton} ${favourite ? 'text-tarvo-warning' : ''}`}
                >
                  <StarIcon size={16} className={favourite ? 'fill-current' : ''} />
                </button>
                <button
                  type="button"
                  title={eyeLabel}
                  aria-label={eyeLabel}
                  aria-pressed={hidden}
                  onClick={() => setPreference(m.id, { isHidden: !hidden })}
                  className={iconButton}
                >
                  {hidden ? <EyeOffIcon size={16} /> : <EyeIcon size={16} />}
                </button>
              </li>
            );
          })}
        </ul>
      )}
      <p className={`text-xs ${muted}`}>{t('settings.modelChangesSync')}</p>
    </section>
  );
}
