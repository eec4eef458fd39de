// The settings tab of e-mail alerts: one switch per balance event, changed on the page and sent
// together with the save button. A portal without the preferences shows the defaults, disabled.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../i18n/useT';
import {
  DEFAULT_NOTIFICATION_PREFERENCES,
  fetchNotificationPreferences,
  saveNotificationPreferences,
  type NotificationPreferences,
} from '../lib/account/notificationPreferences';
import { CARD_CLASS, MUTED_TEXT_CLASS, PRIMARY_BUTTON_CLASS } from './cardClasses';

export const SAVED_NOTICE_MS = 2500;

const ROWS: readonly { field: keyof NotificationPreferences; title: string; threshold: string }[] = [
  { field: 'emailWarn', title: 'notifications.warnTitle', threshold: 'notifications.warnThreshold' },
  { field: 'emailCritical', title: 'notifications.criticalTitle', threshold: 'notifications.criticalThreshold' },
  { field: 'emailEmpty', title: 'notifications.emptyTitle', threshold: 'notifications.emptyThreshold' },
  { field: 'emailBonusHalfBurned', title: 'notifications.bonusHalfTitle', threshold: 'notifications.bonusHalfThreshold' },
];

type Load = { state: 'loading' } | { state: 'ready'; available: boolean };
type Outcome = 'saved' | 'error' | null;

export function NotificationSettings() {
  const { t } = useT();
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const [prefs, setPrefs] = useState<NotificationPreferences>({ ...DEFAULT_NOTIFICATION_PREFERENCES });
  const [saving, setSaving] = useState(false);
  const [outcome, setOutcome] = useState<Outcome>(null);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let alive = true;
    fetchNotificationPreferences()
      .then((read) => {
        if (!alive) return;
        if (read !== null) setPrefs(read);
        setLoad({ state: 'ready', available: read !== null });
      })
      .catch(() => {
        if (alive) setLoad({ state: 'ready', available: false });
      });
    return () => {
      alive = false;
      clearTimeout(savedTimer.current);
    };
  }, []);

  if (load.state === 'loading') {
    return (
      <div role="status" className={`flex items-center gap-2 p-4 text-sm ${MUTED_TEXT_CLASS}`}>
        <span className="h-4 w-4 animate-spin rounded-full border-2 border-tarvo-accent border-t-transparent" />
        {t('common.loading')}
      </div>
    );
  }
  const disabled = !load.available;

  const save = async () => {
    setSaving(true);
    setOutcome(null);
    clearTimeout(savedTimer.current);
    const ok = await saveNotificationPreferences(prefs);
    setSaving(false);
    setOutcome(ok ? 'saved' : 'error');
    if (ok) savedTimer.current = setTimeout(() => setOutcome(null), SAVED_NOTICE_MS);
  };

  return (
    <section className={CARD_CLASS} aria-labelledby="notification-settings-title">
      <h2 id="notification-settings-title" className="text-lg font-semibold">
        {t('notifications.title')}
      </h2>
      <p className={`mt-1 text-sm ${MUTED_TEXT_CLASS}`}>{t('notifications.subtitle')}</p>
      {disabled && (
        <p role="alert" className="mt-3 rounded-lg border border-tarvo-warning/40 px-3 py-2 text-sm text-tarvo-warning">
          {t('notifications.endpointMissing')}
        </p>
      )}
      <table className="mt-4 w-full text-left text-sm">
        <thead className={MUTED_TEXT_CLASS}>
          <tr>
            <th className="py-2 font-medium">{t('notifications.eventCol')}</th>
            <th className="py-2 font-medium">{t('notifications.thresholdCol')}</th>
            <th className="py-2 text-right font-medium">{t('notifications.emailCol')}</th>
          </tr>
        </thead>
        <tbody>
          {ROWS.map((row) => (
            <tr key={row.field} className="border-t border-tarvo-light-border dark:border-tarvo-dark-border">
              <td className="py-2">{t(row.title)}</td>
              <td className={`py-2 ${MUTED_TEXT_CLASS}`}>{t(row.threshold)}</td>
              <td className="py-2 text-right">
                <input
                  type="checkbox"
                  role="switch"
                  aria-label={t(row.title)}
                  checked={prefs[row.field]}
                  disabled={disabled}
                  onChange={(event) => setPrefs({ ...prefs, [row.field]: event.target.checked })}
                  className="h-4 w-4 accent-tarvo-accent"
                />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className={`mt-3 text-xs ${MUTED_TEXT_CLASS}`}>{t('notifications.antiSpamNote')}</p>
      <div className="mt-4 flex items-center gap-3">
        <button type="button" disabled={disabled || saving} onClick={() => void save()} className={PRIMARY_BUTTON_CLASS}>
          {t('notifications.saveButton')}
        </button>
        {outcome === 'saved' && (
          <span role="status" className="text-sm text-tarvo-success">
            {t('notifications.saved')}
          </span>
        )}
        {outcome === 'error' && (
          <span role="alert" className="text-sm text-tarvo-danger">
            {t('notifications.saveError')}
          </span>
        )}
      </div>
    </section>
  );
}
