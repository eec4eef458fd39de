// How an own-key customer's calls travel: through the Tarvo proxy (compressed, with savings
// figures) or straight to the provider. The store pushes the choice to the portal.
import { useT } from '../i18n/useT';
import { useSettingsStore } from '../stores/settingsStore';
import { CARD_CLASS, MUTED_TEXT_CLASS } from './cardClasses';

const CHOICE_CLASS =
  'flex-1 rounded-lg border-2 p-3 text-left transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';

export function RoutingModeCard() {
  const { t } = useT();
  const useProxy = useSettingsStore((s) => s.useProxy);
  const setUseProxy = useSettingsStore((s) => s.setUseProxy);

  const choice = (viaProxy: boolean, title: string, desc: string) => {
    const chosen = useProxy === viaProxy;
    const tone = viaProxy
      ? 'border-tarvo-success bg-tarvo-success/10'
      : 'border-tarvo-warning bg-tarvo-warning/10';
    return (
      <button
        type="button"
        aria-pressed={chosen}
        onClick={() => setUseProxy(viaProxy)}
        className={`${CHOICE_CLASS} ${chosen ? tone : 'border-tarvo-light-border hover:bg-tarvo-light-border/40 dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border/40'}`}
      >
        <span className={`block text-sm font-semibold ${chosen ? (viaProxy ? 'text-tarvo-success' : 'text-tarvo-warning') : ''}`}>
          {t(title)}
        </span>
        <span className={`mt-1 block text-xs ${MUTED_TEXT_CLASS}`}>{t(desc)}</span>
      </button>
    );
  };

  return (
    <section className={CARD_CLASS} aria-labelledby="routing-mode-title">
      <p className={`text-xs font-semibold uppercase tracking-wide ${MUTED_TEXT_CLASS}`}>{t('settings.routingMode')}</p>
      <h3 id="routing-mode-title" className="mt-1 text-base font-semibold">
        {t('settings.routingHeading')}
      </h3>
      <p className={`mt-1 text-sm ${MUTED_TEXT_CLASS}`}>{t('settings.routingDesc')}</p>
      <div className="mt-3 flex flex-col gap-3 sm:flex-row">
        {choice(true, 'settings.routingViaTarvo', 'settings.routingViaTarvoDesc')}
        {choice(false, 'settings.routingDirect', 'settings.routingDirectDesc')}
      </div>
    </section>
  );
}
