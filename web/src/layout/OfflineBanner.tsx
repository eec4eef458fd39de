// The connection banner every window shows above its routes: "You are offline" while the portal
// cannot be reached, and "Back online" for 4 s once it can again. The portal's health address is
// probed at mount, when the web view comes online, on window focus and every 30 s.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../i18n/useT';
import { DEFAULT_AUTH_URL } from '../lib/portalAddress';
import { hostHttpRequest, type HttpResult } from '../shell/http';
import { useSettingsStore } from '../stores/settingsStore';
import { CheckCircleIcon, WifiOffIcon } from '../ui/icons';

export const PROBE_TIMEOUT_MS = 5000;
export const RECONNECTED_NOTICE_MS = 4000;
export const CHECK_INTERVAL_MS = 30_000;

type Applied = 'online' | 'offline';
type Status = Applied | 'checking';

function originOf(text: string): string | null {
  try {
    const url = new URL(text);
    return url.host === '' ? null : `${url.protocol}//${url.host}`;
  } catch {
    return null;
  }
}

// The origin of `authUrl`, or of the built-in portal address when that is empty or not a URL.
export function healthProbeUrl(authUrl: string): string {
  const origin = (authUrl === '' ? null : originOf(authUrl)) ?? originOf(DEFAULT_AUTH_URL);
  return `${origin ?? __TVQ_BUILD__.siteOrigin}/api/health`;
}

// Through the host first: any answer below 500 means the portal is there. Only when the command
// itself fails does the page ask once on its own, where only a success or 401 counts.
async function request(url: string, signal: AbortSignal): Promise<boolean> {
  let result: HttpResult;
  try {
    result = await hostHttpRequest({ url, method: 'GET', headers: {}, body: null });
  } catch {
    try {
      const response = await fetch(url, { method: 'GET', signal });
      return response.ok || response.status === 401;
    } catch {
      return false;
    }
  }
  return result.status >= 200 && result.status <= 499;
}

// Unreachable when no answer came within 5 s.
export async function probeReachable(url: string): Promise<boolean> {
  const abort = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<boolean>((resolve) => {
    timer = setTimeout(() => resolve(false), PROBE_TIMEOUT_MS);
  });
  try {
    return await Promise.race([timeout, request(url, abort.signal)]);
  } finally {
    clearTimeout(timer);
    abort.abort();
  }
}

export function OfflineBanner() {
  const { t } = useT();
  const authUrl = useSettingsStore((s) => s.authUrl);
  const [status, setStatus] = useState<Status>(() => (navigator.onLine ? 'online' : 'offline'));
  const [reconnected, setReconnected] = useState(false);
  const applied = useRef<Applied>(navigator.onLine ? 'online' : 'offline');
  const latestAuthUrl = useRef(authUrl);
  useEffect(() => {
    latestAuthUrl.current = authUrl;
  }, [authUrl]);

  useEffect(() => {
    let alive = true;
    // Only the newest check may apply its answer; the offline event outdates every check.
    let generation = 0;
    let noticeTimer: ReturnType<typeof setTimeout> | undefined;

    const apply = (next: Applied) => {
      if (!alive) return;
      const previous = applied.current;
      applied.current = next;
      setStatus(next);
      useSettingsStore.getState().setUlvirReachable(next === 'online');
      if (next === 'offline') {
        clearTimeout(noticeTimer);
        setReconnected(false);
      } else if (previous === 'offline') {
        clearTimeout(noticeTimer);
        setReconnected(true);
        noticeTimer = setTimeout(() => setReconnected(false), RECONNECTED_NOTICE_MS);
      }
    };

    const check = async () => {
      const mine = ++generation;
      if (!navigator.onLine) {
        apply('offline');
        return;
      }
      if (applied.current !== 'online') setStatus('checking');
      const reachable = await probeReachable(healthProbeUrl(latestAuthUrl.current));
      if (mine === generation) apply(reachable ? 'online' : 'offline');
    };
    const runCheck = () => void check();
    const onOffline = () => {
      generation += 1;
      apply('offline');
    };

    runCheck();
    window.addEventListener('online', runCheck);
    window.addEventListener('offline', onOffline);
    window.addEventListener('focus', runCheck);
    const interval = setInterval(runCheck, CHECK_INTERVAL_MS);
    return () => {
      alive = false;
      window.removeEventListener('online', runCheck);
      window.removeEventListener('offline', onOffline);
      window.removeEventListener('focus', runCheck);
      clearInterval(interval);
      clearTimeout(noticeTimer);
    };
  }, []);

  const offline = status === 'offline';
  if (!offline && !reconnected) return null;
  return (
    <div
      role="status"
      className={`pointer-events-none fixed left-1/2 top-2 z-[100] flex max-w-[min(32rem,calc(100vw-2rem))] -translate-x-1/2 items-start gap-3 rounded-lg border px-4 py-2.5 shadow-lg backdrop-blur ${
        offline
          ? 'border-tarvo-warning/40 bg-[color-mix(in_srgb,var(--color-tarvo-warning)_14%,var(--color-tarvo-light-bg))] text-tarvo-light-text shadow-tarvo-warning/10 dark:bg-[color-mix(in_srgb,var(--color-tarvo-warning)_16%,var(--color-tarvo-dark-bg))] dark:text-tarvo-dark-text'
          : 'border-tarvo-success/40 bg-[color-mix(in_srgb,var(--color-tarvo-success)_14%,var(--color-tarvo-light-bg))] text-tarvo-light-text shadow-tarvo-success/10 dark:bg-[color-mix(in_srgb,var(--color-tarvo-success)_16%,var(--color-tarvo-dark-bg))] dark:text-tarvo-dark-text'
      }`}
    >
      {offline ? (
        <WifiOffIcon size={18} className="mt-0.5 shrink-0 text-tarvo-warning" />
      ) : (
        <CheckCircleIcon size={18} className="mt-0.5 shrink-0 text-tarvo-success" />
      )}
      <div className="min-w-0">
        <p className="text-sm font-semibold">{t(offline ? 'offline.bannerTitle' : 'offline.reconnectedTitle')}</p>
        <p className="text-xs text-tarvo-light-muted dark:text-tarvo-dark-muted">
          {t(offline ? 'offline.bannerSubtitle' : 'offline.reconnectedSubtitle')}
        </p>
      </div>
    </div>
  );
}
