// The banner of a rate limit the proxy reported: the seconds until another try, counted down
// every second from when the limit was recorded (so a countdown continues after a restart); at 0,
// or by its close button, the limit is cleared and the banner goes.
import { useEffect, useState } from 'react';
import { fillText } from '../i18n/fillText';
import { useT } from '../i18n/useT';
import type { RateLimitInfo } from '../stores/settings/types';
import { useSettingsStore } from '../stores/settingsStore';
import { CloseIcon } from '../ui/icons';

export const RATE_LIMIT_TICK_MS = 1000;

export function remainingSeconds(info: RateLimitInfo, now: number): number {
  return Math.max(0, Math.ceil(info.retryAfterSec - (now - info.setAt) / 1000));
}

export function RateLimitBanner() {
  const { t } = useT();
  const info = useSettingsStore((s) => s.rateLimitInfo);
  const [seconds, setSeconds] = useState<number | null>(null);

  useEffect(() => {
    if (info === null) {
      setSeconds(null);
      return;
    }
    const tick = () => {
      const left = remainingSeconds(info, Date.now());
      setSeconds(left);
      if (left === 0) useSettingsStore.getState().setRateLimitInfo(null);
    };
    tick();
    const timer = setInterval(tick, RATE_LIMIT_TICK_MS);
    return () => clearInterval(timer);
  }, [info]);

  if (info === null || seconds === null || seconds === 0) return null;
  return (
    <div
      role="status"
      aria-label={t('rateLimit.title')}
      className="flex shrink-0 items-center gap-3 border-b border-tarvo-warning/40 bg-[color-mix(in_srgb,var(--color-tarvo-warning)_12%,var(--color-tarvo-light-bg))] px-4 py-2 text-tarvo-light-text dark:bg-[color-mix(in_srgb,var(--color-tarvo-warning)_14%,var(--color-tarvo-dark-bg))] dark:text-tarvo-dark-text"
    >
      <div className="min-w-0 flex-1">
        <p className="text-sm font-semibold">{t('rateLimit.title')}</p>
        <p className="text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">
          {fillText(t('rateLimit.body'), { seconds })}
          {info.limit !== undefined && <> {fillText(t('rateLimit.tierInfo'), { limit: info.limit })}</>}
        </p>
      </div>
      <button
        type="button"
        title={t('common.close')}
        aria-label={t('common.close')}
        onClick={() => useSettingsStore.getState().setRateLimitInfo(null)}
        className="shrink-0 rounded-md p-1 text-tarvo-light-muted hover:bg-tarvo-light-border/60 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 dark:text-tarvo-dark-muted dark:hover:bg-tarvo-dark-border/60"
      >
        <CloseIcon size={16} />
      </button>
    </div>
  );
}
