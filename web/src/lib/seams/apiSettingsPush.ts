// Hand-over point for the push of the API settings to the portal. Until the account sync is wired
// in, a push sends nothing; the sync registers its `pushApiSettings` with `setApiSettingsPush`.

export type ApiSettingsChange = { apiMode: 'tarvo-credits' | 'own-key' } | { useProxy: boolean };

export type ApiSettingsPush = (change: ApiSettingsChange) => Promise<void>;

const notWired: ApiSettingsPush = async () => {};

let current: ApiSettingsPush = notWired;

export function setApiSettingsPush(push: ApiSettingsPush | null): void {
  current = push ?? notWired;
}

export function pushApiSettings(change: ApiSettingsChange): Promise<void> {
  return current(change);
}
