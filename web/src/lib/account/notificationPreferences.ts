// Which balance events the portal announces by e-mail ("/api/me/notification-preferences",
// camelCase members only); a member the reply leaves out keeps its default.
import { isJsonObject } from './account';
import { NO_TOKEN, accountPortalRead, accountPortalRequest, isSuccessStatus } from './accountPortal';

export const NOTIFICATION_PREFERENCES_PATH = '/api/me/notification-preferences';

export interface NotificationPreferences {
  emailWarn: boolean;
  emailCritical: boolean;
  emailEmpty: boolean;
  emailBonusHalfBurned: boolean;
}

export const DEFAULT_NOTIFICATION_PREFERENCES: Readonly<NotificationPreferences> = Object.freeze({
  emailWarn: true,
  emailCritical: true,
  emailEmpty: true,
  emailBonusHalfBurned: false,
});

export const NOTIFICATION_PREFERENCE_FIELDS = [
  'emailWarn',
  'emailCritical',
  'emailEmpty',
  'emailBonusHalfBurned',
] as const satisfies readonly (keyof NotificationPreferences)[];

export function readNotificationPreferences(reply: Record<string, unknown>): NotificationPreferences {
  const preferences = { ...DEFAULT_NOTIFICATION_PREFERENCES };
  for (const field of NOTIFICATION_PREFERENCE_FIELDS) {
    const value = reply[field];
    if (typeof value === 'boolean') preferences[field] = value;
  }
  return preferences;
}

export async function fetchNotificationPreferences(): Promise<NotificationPreferences | null> {
  const reply = await accountPortalRead(NOTIFICATION_PREFERENCES_PATH, 'notificationPrefs');
  return isJsonObject(reply) ? readNotificationPreferences(reply) : null;
}

// True when a 2xx answer came.
export async function saveNotificationPreferences(preferences: NotificationPreferences): Promise<boolean> {
  const body: NotificationPreferences = { ...DEFAULT_NOTIFICATION_PREFERENCES };
  for (const field of NOTIFICATION_PREFERENCE_FIELDS) body[field] = preferences[field];
  try {
    const reply = await accountPortalRequest('PUT', NOTIFICATION_PREFERENCES_PATH, body);
    return reply !== NO_TOKEN && isSuccessStatus(reply.status);
  } catch (error) {
    console.warn('[notificationPrefs] PUT failed:', error instanceof Error ? error.message : String(error));
    return false;
  }
}
