// Test-only: renders part of the window chrome inside a router at a given address, with the
// current address shown for checks; and the settings the chrome is tested under.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';

// The default settings of a user who is signed in and past the welcome steps.
export function resetToSignedInSettings(): void {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true, welcomeCompleted: true });
}

function Where() {
  const location = useLocation();
  return <output data-testid="where">{`${location.pathname}${location.search}${location.hash}`}</output>;
}

export function renderAt(path: string | string[], ui: ReactNode) {
  const entries = Array.isArray(path) ? path : [path];
  return render(
    <MemoryRouter initialEntries={entries} initialIndex={entries.length - 1}>
      {ui}
      <Where />
    </MemoryRouter>,
  );
}
