// The operating system's notification of a low balance: which level to announce, and the
// notification itself through the web view's Notification API (the shell grants it to our own
// pages and hands it to the desktop's notification service).
import type { LowBalanceLevel } from '../account/accountTypes';

export const LOW_BALANCE_LEVELS: Readonly<Record<LowBalanceLevel, number>> = Object.freeze({
  ok: 0,
  warn: 1,
  critical: 2,
  empty: 3,
});

export const LOW_BALANCE_TOAST_KEYS: Readonly<
  Record<Exclude<LowBalanceLevel, 'ok'>, { title: string; body: string }>
> = Object.freeze({
  warn: { title: 'notifications.toastWarnTitle', body: 'notifications.toastWarnBody' },
  critical: { title: 'notifications.toastCriticalTitle', body: 'notifications.toastCriticalBody' },
  empty: { title: 'notifications.toastEmptyTitle', body: 'notifications.toastEmptyBody' },
});

export interface LowBalanceStep {
  // The level to announce now, if any.
  announce: Exclude<LowBalanceLevel, 'ok'> | null;
  // The new last announced level, or undefined to leave it as it is.
  lastToasted?: LowBalanceLevel;
}

// Each rise in severity since the balance was last "ok" is announced once; "ok" re-arms.
export function lowBalanceStep(level: LowBalanceLevel | null, lastToasted: LowBalanceLevel | null): LowBalanceStep {
  if (level === null) return { announce: null };
  if (level === 'ok') {
    return lastToasted !== null && lastToasted !== 'ok' ? { announce: null, lastToasted: 'ok' } : { announce: null };
  }
  const last = lastToasted === null ? -1 : LOW_BALANCE_LEVELS[lastToasted];
  if (LOW_BALANCE_LEVELS[level] <= last) return { announce: null };
  return { announce: level, lastToasted: level };
}

export const LOW_BALANCE_TOAST_ICON = '/icon.png';

let permissionAsked = false;

export async function showLowBalanceToast(title: string, body: string): Promise<void> {
  if (typeof Notification === 'undefined') {
    console.warn('[lowBalanceToast] Notification API not available');
    return;
  }
  try {
    let permission = Notification.permission;
    if (permission === 'default' && !permissionAsked) {
      permissionAsked = true;
      permission = await Notification.requestPermission();
    }
    if (permission !== 'granted') {
      console.warn('[lowBalanceToast] notification permission:', permission);
      return;
    }
    new Notification(title, { body, icon: LOW_BALANCE_TOAST_ICON });
  } catch (error) {
    console.warn('[lowBalanceToast] OS notification failed:', error instanceof Error ? error.message : String(error));
  }
}
