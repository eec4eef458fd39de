// The settings page as the window shows it: the settings area's page with each section's content,
// whichever part of the interface it belongs to.
import type { ReactNode } from 'react';
import { BillingSettingsPage } from '../account/BillingSettingsPage';
import { NotificationSettings } from '../account/NotificationSettings';
import { AppearanceSettings } from '../settings/AppearanceSettings';
import { ModelSettings } from '../settings/ModelSettings';
import { ProfileView } from '../settings/ProfileView';
import { SettingsView } from '../settings/SettingsView';
import type { SettingsTabId } from '../settings/settingsTabs';
import { AgentStatusSection } from '../ui/AgentStatusSection';

function renderSection(tab: SettingsTabId): ReactNode {
  switch (tab) {
    case 'billing':
      return <BillingSettingsPage />;
    case 'appearance':
      return <AppearanceSettings />;
    case 'models':
      return <ModelSettings />;
    case 'profile':
      return <ProfileView />;
    case 'agent':
      return <AgentStatusSection variant="settings" />;
    case 'notifications':
      return <NotificationSettings />;
  }
}

export function SettingsPage() {
  return <SettingsView renderSection={renderSection} />;
}
