// The providers page: the providers whose models the user may use, with the number of models and,
// for a user on own keys, the portal key of each and its state. A row opens the provider's page.
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { useT } from '../i18n/useT';
import { modelFilterMatches } from '../lib/providers/modelFilter';
import { groupByProvider } from '../lib/providers/providersApi';
import { useSettingsStore } from '../stores/settingsStore';
import { card, field, muted, primaryButton, tableHead, tableRow } from '../ui/controlClasses';
import { KeyIcon, SearchIcon } from '../ui/icons';
import { ModelFilterToggle } from '../ui/ModelFilterToggle';
import { ProviderPageFrame } from './ProviderPageFrame';
import { ProviderKeyStatus, ProviderTypeBadge } from './ProviderBadges';
import { useProviderData } from './providerData';

export function ProvidersPage() {
  const { t } = useT();
  const navigate = useNavigate();
  const filter = useSettingsStore((s) => s.modelFilter);
  const data = useProviderData();
  const [search, setSearch] = useState('');

  const isApi = data.rich?.customer_type === 'api';
  const groups = data.rich
    ? groupByProvider(data.rich.models.filter((m) => modelFilterMatches(filter, m.available_for_user)))
    : [];
  const hasActiveKey = data.keyList.some((k) => k.active);
  // Without any key the portal may offer no model as usable: whether there is anything to unlock
  // is asked of every model, whatever the filter.
  const anyProvider = (data.rich?.models.length ?? 0) > 0;
  const keyed = isApi ? groups.filter((g) => data.keys.get(g.provider_id)?.active === true) : groups;
  const needle = search.trim().toLowerCase();
  const listed = needle
    ? keyed.filter(
        (g) => g.provider_name.toLowerCase().includes(needle) || g.provider_id.toLowerCase().includes(needle),
      )
    : keyed;

  const content = () => {
    if (data.rich === null) {
      return (
        <p role="alert" className="rounded-lg border border-tarvo-danger/30 bg-tarvo-danger/10 px-4 py-3 text-sm">
          {t('providers.errorFetch')}
        </p>
      );
    }
    if (isApi && anyProvider && !hasActiveKey) {
      return (
        <section className={`${card} flex flex-col items-center gap-3 px-6 py-10 text-center`}>
          <KeyIcon size={28} className="text-tarvo-accent" />
          <h2 className="text-base font-semibold">{t('providers.emptyApiHeading')}</h2>
          <p className={`max-w-md text-sm ${muted}`}>{t('providers.emptyApiBody')}</p>
          <button type="button" className={primaryButton} onClick={() => void navigate('/my-api-keys')}>
            {t('providers.addFirstProviderCta')}
          </button>
        </section>
      );
    }
    return (
      <>
        <div className="flex flex-wrap items-center justify-between gap-3">
          <label className="relative w-full max-w-xs">
            <span className="sr-only">{t('providers.searchPlaceholder')}</span>
            <SearchIcon size={15} className={`pointer-events-none absolute left-2.5 top-2.5 ${muted}`} />
            <input
              type="search"
              value={search}
              placeholder={t('providers.searchPlaceholder')}
              onChange={(event) => setSearch(event.target.value)}
              className={`${field} pl-8`}
            />
          </label>
          <ModelFilterToggle />
        </div>
        {listed.length === 0 ? (
          <p className={`py-10 text-center text-sm ${muted}`}>
            {needle ? t('providers.emptySearch') : t('providers.empty')}
          </p>
        ) : (
          <div className={`${card} overflow-hidden`}>
            <table className="w-full text-sm">
              <thead className={tableHead}>
                <tr>
                  <th className="px-4 py-2.5">{t('providers.colName')}</th>
                  <th className="px-4 py-2.5">{t('providers.colType')}</th>
                  <th className="px-4 py-2.5 text-right">{t('providers.colModels')}</th>
                  {isApi && <th className="px-4 py-2.5">{t('providers.colYourKey')}</th>}
                  {isApi && <th className="px-4 py-2.5">{t('providers.colStatus')}</th>}
                </tr>
              </thead>
              <tbody>
                {listed.map((group) => {
                  const portalKey = data.keys.get(group.provider_id);
                  const open = () => void navigate(`/settings/providers/${encodeURIComponent(group.provider_id)}`);
                  return (
                    <tr
                      key={group.provider_id}
                      data-provider={group.provider_id}
                      tabIndex={0}
                      onClick={open}
                      onKeyDown={(event) => {
                        if (event.key === 'Enter') open();
                      }}
                      className={`${tableRow} cursor-pointer transition-colors hover:bg-tarvo-light-surface focus-visible:bg-tarvo-light-surface focus-visible:outline-none dark:hover:bg-tarvo-dark-border/50 dark:focus-visible:bg-tarvo-dark-border/50`}
                    >
                      <td className="px-4 py-3 font-medium">{group.provider_name}</td>
                      <td className="px-4 py-3">
                        <ProviderTypeBadge type={group.type} />
                      </td>
                      <td className="px-4 py-3 text-right tabular-nums">{group.models.length}</td>
                      {isApi && (
                        <td className="px-4 py-3 font-mono text-xs">{portalKey?.keyPrefix || '—'}</td>
                      )}
                      {isApi && (
                        <td className="px-4 py-3">
                          <ProviderKeyStatus portalKey={portalKey} />
                        </td>
                      )}
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
        {!isApi && listed.length > 0 && <p className={`text-xs ${muted}`}>{t('providers.creditModeHint')}</p>}
      </>
    );
  };

  return (
    <ProviderPageFrame
      testId="providers-page"
      title={t('providers.title')}
      subtitle={data.rich ? (isApi ? t('providers.subtitleApi') : t('providers.subtitleCredit')) : undefined}
      loading={data.loading}
      onRefresh={data.refresh}
    >
      {content()}
    </ProviderPageFrame>
  );
}
