// The route table and its guards, each page replaced by a marker of its name: which page an
// address shows, where a redirect lands, and that the page modules loaded for the first screen are
// the ones the routes then show.
import { cleanup, render, screen } from '@testing-library/react';
import { MemoryRouter, useLocation, useNavigationType } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { silenceConsole } from '../test/console';
import { AppRoutes } from './AppRoutes';
import { firstScreenPages } from './routeModules';

vi.mock('./routeModules', async (original) => {
  const real = await original<typeof import('./routeModules')>();
  const { Outlet } = await import('react-router');
  const marker = (name: string) =>
    name === 'Layout'
      ? () => (
          <div data-page="Layout">
            <Outlet />
          </div>
        )
      : () => <div data-page={name} />;
  return {
    ...real,
    Pages: Object.fromEntries(Object.keys(real.Pages).map((name) => [name, marker(name)])),
    preloadNextScreens: () => () => {},
  };
});

// Connecting the account starts the conversation sync, which finds no desktop shell here.
beforeEach(() => silenceConsole('warn'));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Where() {
  const location = useLocation();
  return <output data-testid="where" data-navigation={useNavigationType()}>{location.pathname}</output>;
}

interface RouteCase {
  path: string;
  shows: string[];
  at?: string;
}

// Signed in, past the get-started step: every page of the layout route, by its address.
const SIGNED_IN: RouteCase[] = [
  { path: '/chat', shows: ['Layout', 'Chat'] },
  { path: '/dashboard', shows: ['Layout', 'Dashboard'] },
  { path: '/lab', shows: ['Layout', 'Lab'] },
  { path: '/analytics', shows: ['Layout', 'Analytics'] },
  { path: '/savings', shows: ['Layout', 'Dashboard'], at: '/dashboard' },
  { path: '/settings', shows: ['Layout', 'Settings'] },
  { path: '/settings/providers', shows: ['Layout', 'Providers'] },
  { path: '/settings/providers/openai', shows: ['Layout', 'ProviderDetail'] },
  { path: '/my-api-keys', shows: ['Layout', 'MyApiKeys'] },
  { path: '/profile', shows: ['Layout', 'Profile'] },
  { path: '/credit-balance', shows: ['Layout', 'CreditBalance'] },
  { path: '/green-ai', shows: ['Layout', 'GreenAi'] },
  { path: '/knowledge', shows: ['Layout', 'Knowledge'] },
  { path: '/reports', shows: ['Layout', 'Reports'] },
  { path: '/reports/klima', shows: ['Layout', 'ClimateReport'] },
  { path: '/reports/total', shows: ['Layout', 'UsageReport'] },
  { path: '/reports/models', shows: ['Layout', 'ModelsReport'] },
  { path: '/reports/quarn', shows: ['Layout', 'QuarnReport'] },
  { path: '/reports/compliance', shows: ['Layout', 'ComplianceReport'] },
  { path: '/logs', shows: ['Layout', 'Logs'] },
  { path: '/logs/requests', shows: ['Layout', 'RequestLog'] },
  { path: '/logs/audit', shows: ['Layout', 'AuditLog'] },
  { path: '/logs/recall', shows: ['Layout', 'RecallLog'] },
  { path: '/help', shows: ['Layout', 'Help'] },
  { path: '/help/demo', shows: ['Layout', 'HelpDemo'] },
  { path: '/no/such/page', shows: ['Layout', 'Chat'], at: '/chat' },
  { path: '/onboarding', shows: ['Layout', 'Chat'], at: '/chat' },
  { path: '/welcome', shows: ['Layout', 'Chat'], at: '/chat' },
  { path: '/quickchat', shows: ['QuickChat'] },
];

const NOT_CONNECTED: RouteCase[] = [
  { path: '/onboarding', shows: ['Onboarding'] },
  { path: '/dashboard', shows: ['Onboarding'], at: '/onboarding' },
  { path: '/savings', shows: ['Onboarding'], at: '/onboarding' },
  { path: '/welcome', shows: ['Onboarding'], at: '/onboarding' },
  { path: '/quickchat', shows: ['QuickChat'] },
];

const GET_STARTED_PENDING: RouteCase[] = [
  { path: '/welcome', shows: ['Welcome'] },
  { path: '/chat', shows: ['Welcome'], at: '/welcome' },
  { path: '/onboarding', shows: ['Welcome'], at: '/welcome' },
  { path: '/quickchat', shows: ['QuickChat'] },
];

describe.each([
  { account: 'signed in', connected: true, welcomeCompleted: true, cases: SIGNED_IN },
  { account: 'not signed in', connected: false, welcomeCompleted: true, cases: NOT_CONNECTED },
  { account: 'before the get-started step', connected: true, welcomeCompleted: false, cases: GET_STARTED_PENDING },
])('$account', ({ connected, welcomeCompleted, cases }) => {
  test.each(cases)('$path shows $shows', ({ path, shows, at }) => {
    useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: connected, welcomeCompleted });
    const { container } = render(
      <MemoryRouter initialEntries={[path]}>
        <AppRoutes />
        <Where />
      </MemoryRouter>,
    );
    const shown = Array.from(container.querySelectorAll('[data-page]'), (page) => page.getAttribute('data-page'));
    expect(shown).toEqual(shows);
    const where = screen.getByTestId('where');
    expect(where.textContent).toBe(at ?? path);
    // A redirect replaces the history entry it came from.
    expect(where.getAttribute('data-navigation')).toBe(at === undefined ? 'POP' : 'REPLACE');
    // The modules loaded for the first screen are those of the pages it shows.
    const loaded = firstScreenPages(path, { connected, welcomeCompleted });
    expect(loaded.map((name) => name.toLowerCase())).toEqual(shows.map((name) => name.toLowerCase()));
  });
});
