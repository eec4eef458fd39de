// The settings page: one section at a time, chosen by the address's `tab` query parameter (the
// menu bar and the sidebar link to "/settings?tab=" and a section id). The sections that belong
// to other parts of the interface come in through `renderSection`; the profile fills the page,
// the others sit in the page frame's column.
import type { ReactNode } from 'react';
import { Navigate, useSearchParams } from 'react-router';
import { PageFrame } from '../ui/PageFrame';
import { settingsSelection, type SettingsTabId } from './settingsTabs';

export function SettingsView({ renderSection }: { renderSection: (tab: SettingsTabId) => ReactNode }) {
  const [params] = useSearchParams();
  const selection = settingsSelection(params.get('tab'));
  if (selection.kind === 'redirect') return <Navigate to={selection.to} replace />;
  if (selection.tab === 'profile') return <>{renderSection('profile')}</>;
  return (
    <PageFrame testId={`settings-${selection.tab}`}>{renderSection(selection.tab)}</PageFrame>
  );
}
