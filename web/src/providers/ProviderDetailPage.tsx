// One provider's page: its models (passing the model filter) with their prices and, for a user on
// own keys, the portal's key for it: prefix, state, balance, last test and when it was added.
import { useNavigate, useParams } from 'react-router';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import { modelFilterMatches } from '../lib/providers/modelFilter';
import { useCurrency } from '../stores/useCurrency';
import { useSettingsStore } from '../stores/settingsStore';
import { card, muted, primaryButton, secondaryButton, tableHead, tableRow } from '../ui/controlClasses';
import { ArrowLeftIcon } from '../ui/icons';
import { ModelFilterToggle } from '../ui/ModelFilterToggle';
import { Name, NamedText } from '../ui/names';
import { ProviderPageFrame } from './ProviderPageFrame';
import { ProviderKeyStatus, ProviderTypeBadge } from './ProviderBadges';
import { localDate, localDateTime, useProviderData } from './providerData';

function decodedSlug(slug: string | undefined): string {
  try {
    return decodeURIComponent(slug ?? '');
  } catch {
    return slug ?? '';
  }
}

export function ProviderDetailPage() {
  const { t, language } = useT();
  const navigate = useNavigate();
  const params = useParams();
  const slug = decodedSlug(params.slug);
  const filter = useSettingsStore((s) => s.modelFilter);
  const { formatCostPrecise } = useCurrency();
  const data = useProviderData();

  const models = (data.rich?.models ?? []).filter((m) => m.provider_id === slug);
  const title = models[0]?.provider_name || slug;
  const type = models.find((m) => m.provider_type !== null)?.provider_type ?? null;
  const shown = models.filter((m) => modelFilterMatches(filter, m.available_for_user));
  const isApi = data.rich?.customer_type === 'api';
  const portalKey = data.keys.get(slug);

  const back = (
    <button type="button" className={`${secondaryButton} self-start`} onClick={() => void navigate('/settings/providers')}>
      <ArrowLeftIcon size={14} />
      {t('providers.back')}
    </button>
  );

  const keySection = () => {
    if (!isApi) return <p className={`text-sm ${muted}`}>{t('providers.creditModeMessage')}</p>;
    const tested = localDateTime(portalKey?.lastTestedAt, language);
    const checked = localDateTime(portalKey?.balanceCheckedAt, language);
    const created = localDate(portalKey?.createdAt, language);
    return (
      <section className={`${card} flex flex-col gap-3 px-5 py-4`} aria-labelledby="provider-key-heading">
        <h2 id="provider-key-heading" className="text-sm font-semibold">
          <NamedText text={t('providers.detailKeyHeader')} names={{ provider: title }} />
        </h2>
        {portalKey ? (
          <div className="flex flex-col gap-2 text-sm">
            <div className="flex items-center gap-3">
              <span className="font-mono text-xs">{portalKey.keyPrefix || '—'}</span>
              <ProviderKeyStatus portalKey={portalKey} />
            </div>
            {portalKey.balanceStatus === 'ok' && portalKey.balanceUsd !== null && (
              <p>
                {t('providers.balanceLabel')}: ${portalKey.balanceUsd.toFixed(4)}
                {checked && (
                  <span className={`ml-2 text-xs ${muted}`}>
                    {fillText(t('providers.balanceLastChecked'), { time: checked })}
                  </span>
                )}
              </p>
            )}
            <p className={`text-xs ${muted}`}>
              {tested ? fillText(t('providers.lastTested'), { time: tested }) : t('providers.notTested')}
              {' · '}
              {fillText(t('providers.createdAt'), { time: created ?? '—' })}
            </p>
          </div>
        ) : (
          <p className={`text-sm ${muted}`}>
            <NamedText text={t('providers.noKeyYet')} names={{ provider: title }} />
          </p>
        )}
        <button type="button" className={`${primaryButton} self-start`} onClick={() => void navigate('/my-api-keys')}>
          {t('myApiKeys.title')}
        </button>
      </section>
    );
  };

  return (
    <ProviderPageFrame
      testId="provider-detail-page"
      before={back}
      title={
        <span className="flex items-center gap-3">
          <Name text={title} />
          {type !== null && <ProviderTypeBadge type={type} />}
        </span>
      }
      subtitle={
        data.rich?.filtered_by ? (
          <NamedText text={t('providers.filteredBy')} names={{ label: data.rich.filtered_by }} />
        ) : undefined
      }
      loading={data.loading}
      onRefresh={data.refresh}
    >
      <section className="flex flex-col gap-3" aria-labelledby="provider-models-heading">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <h2 id="provider-models-heading" className="text-sm font-semibold">
            {t('providers.detailModelsHeader')} ({shown.length})
          </h2>
          <ModelFilterToggle />
        </div>
        {shown.length === 0 ? (
          <p className={`py-6 text-sm ${muted}`}>{t('providers.detailNoModels')}</p>
        ) : (
          <div className={`${card} overflow-hidden`}>
            <table className="w-full text-sm">
              <thead className={tableHead}>
                <tr>
                  <th className="px-4 py-2.5">{t('providers.modelCol.name')}</th>
                  <th className="px-4 py-2.5">{t('providers.modelCol.code')}</th>
                  <th className="px-4 py-2.5">{t('providers.modelCol.tier')}</th>
                  <th className="px-4 py-2.5 text-right">{t('providers.modelCol.input')}</th>
                  <th className="px-4 py-2.5 text-right">{t('providers.modelCol.output')}</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((m) => (
                  <tr key={m.id} className={tableRow}>
                    <td className="px-4 py-2.5 font-medium">{m.display_name}</td>
                    <td className={`px-4 py-2.5 font-mono text-xs ${muted}`}>{m.id}</td>
                    <td className="px-4 py-2.5">{m.tier || '—'}</td>
                    <td className="px-4 py-2.5 text-right tabular-nums">{formatCostPrecise(m.input_price_per_1k_usd)}</td>
                    <td className="px-4 py-2.5 text-right tabular-nums">{formatCostPrecise(m.output_price_per_1k_usd)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </section>
      {data.rich !== null && keySection()}
    </ProviderPageFrame>
  );
}
