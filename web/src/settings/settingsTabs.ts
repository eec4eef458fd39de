// The sections of the settings page, chosen by the address's `tab` query parameter, and the two
// former section ids that now have pages of their own.
export const SETTINGS_TABS = ['billing', 'appearance', 'models', 'profile', 'agent', 'notifications'] as const;

export type SettingsTabId = (typeof SETTINGS_TABS)[number];

const REDIRECTS: Readonly<Record<string, string>> = {
  account: '/profile',
  'api-mode': '/settings/providers',
};

export type SettingsSelection = { kind: 'tab'; tab: SettingsTabId } | { kind: 'redirect'; to: string };

function isTab(value: string): value is SettingsTabId {
  return (SETTINGS_TABS as readonly string[]).includes(value);
}

// The section for a `tab` value: one of the six, a redirect, or else the billing section.
export function settingsSelection(tab: string | null): SettingsSelection {
  if (tab !== null && Object.hasOwn(REDIRECTS, tab)) return { kind: 'redirect', to: REDIRECTS[tab]! };
  return { kind: 'tab', tab: tab !== null && isTab(tab) ? tab : 'billing' };
}
