import { cleanup, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { getBillingSettings, invalidateBillingSettings } from '../lib/billing/billingSettings';
import { useSettingsStore } from '../stores/settingsStore';
import { billingAnswer, thresholdsReply } from '../test/billingPortal';
import { fakeHost } from '../test/fakeHost';
import { renderAt, resetToSignedInSettings } from './layoutTesting';
import { MenuBar, menuContents } from './MenuBar';
import { isEntryActive, type ActiveRule } from './navigation';
import { Sidebar } from './Sidebar';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());
vi.mock('../lib/auth/auth', () => ({ getAccessToken: async () => 'access-1' }));

// The menus' entries load once the layout has painted, before these tests open a menu.
beforeAll(async () => {
  await menuContents.load();
});
beforeEach(() => {
  fakeHost.reset();
  resetToSignedInSettings();
});
afterEach(() => {
  cleanup();
  invalidateBillingSettings();
  delete (window as unknown as { webkit?: unknown }).webkit;
});

describe('active entry', () => {
  const providers: ActiveRule = { match: 'prefix', prefix: '/settings/providers' };
  const reports: ActiveRule = { match: 'prefix', prefix: '/reports' };
  const logs: ActiveRule = { match: 'prefix', prefix: '/logs' };
  const billing: ActiveRule = { match: 'tab', tab: 'billing' };
  const appearance: ActiveRule = { match: 'tab', tab: 'appearance' };
  const dashboard: ActiveRule = { match: 'exact', path: '/dashboard' };
  test.each([
    { entry: 'Dashboard', rule: dashboard, path: '/dashboard', search: '', active: true },
    { entry: 'Dashboard', rule: dashboard, path: '/dashboard/x', search: '', active: false },
    { entry: 'Providers', rule: providers, path: '/settings/providers', search: '', active: true },
    { entry: 'Providers', rule: providers, path: '/settings/providers/openai', search: '', active: true },
    { entry: 'Providers', rule: providers, path: '/settings', search: '?tab=providers', active: false },
    { entry: 'Reports', rule: reports, path: '/reports/klima', search: '', active: true },
    { entry: 'Reports', rule: reports, path: '/logs', search: '', active: false },
    { entry: 'Logs', rule: logs, path: '/logs/audit', search: '', active: true },
    { entry: 'Payment method', rule: billing, path: '/settings', search: '', active: true },
    { entry: 'Payment method', rule: billing, path: '/settings', search: '?tab=billing', active: true },
    { entry: 'Payment method', rule: billing, path: '/settings', search: '?tab=appearance', active: false },
    { entry: 'Payment method', rule: billing, path: '/credit-balance', search: '?tab=billing', active: false },
    { entry: 'Appearance', rule: appearance, path: '/settings', search: '?tab=appearance', active: true },
    { entry: 'Appearance', rule: appearance, path: '/settings', search: '', active: false },
    { entry: 'agent of an agent', rule: { match: 'never' } as const, path: '/settings', search: '?tab=agent', active: false },
  ])('$entry on $path$search: $active', ({ rule, path, search, active }) => {
    expect(isEntryActive(rule, path, search)).toBe(active);
  });

  test.each([
    { who: 'an agent', state: { isAgent: true }, label: 'My Agent Dashboard', current: false },
    { who: 'an approved applicant', state: { agentApplicationStatus: 'approved' as const }, label: 'My Agent Dashboard', current: false },
    { who: 'everyone else', state: {}, label: 'Earn with Ombrix', current: true },
  ])('the agent entry of $who on the agent tab', ({ state, label, current }) => {
    useSettingsStore.setState(state);
    renderAt('/settings?tab=agent', <Sidebar />);
    const entry = screen.getByRole('button', { name: label });
    expect(entry.getAttribute('aria-current') === 'page').toBe(current);
  });
});

test('the agent entry of an agent opens the agent dashboard as the signed-in user', async () => {
  const opened: string[] = [];
  // The host opens each address in the system browser.
  fakeHost.commands.set('plugin:shell|open', (args) => {
    opened.push(String(args.path));
    return null;
  });
  useSettingsStore.setState({ isAgent: true });
  renderAt('/dashboard', <Sidebar />);
  await userEvent.click(screen.getByRole('button', { name: 'My Agent Dashboard' }));
  await vi.waitFor(() => expect(opened).toHaveLength(1));
  const address = new URL(opened[0] ?? '');
  expect([address.pathname, address.searchParams.get('ReturnUrl')]).toEqual(['/Account/Logout', '/agent/dashboard']);
  expect(screen.getByTestId('where').textContent).toBe('/dashboard');
});

test('a collapsed sidebar still shows the entries of collapsed groups, as icons named by their label', () => {
  useSettingsStore.setState({
    sidebarCollapsed: true,
    sidebarGroupCollapsed: { tools: true, economy: true, reportsLogs: true },
  });
  renderAt('/dashboard', <Sidebar />);
  const nav = screen.getByRole('navigation', { name: 'Main navigation' });
  for (const name of ['Chat', 'Knowledge Base', 'Credit Balance', 'Green AI', 'Logs', 'Appearance']) {
    expect(within(nav).getByRole('button', { name }).title).toBe(name);
  }
  expect(within(nav).queryByRole('button', { name: 'Collapse all' })).toBeNull();
  expect(within(nav).queryByText('Tools')).toBeNull();
});

test('an expanded sidebar hides a collapsed group; the toggle-all button follows the groups', async () => {
  useSettingsStore.setState({ sidebarGroupCollapsed: { tools: true } });
  renderAt('/dashboard', <Sidebar />);
  expect(screen.queryByRole('button', { name: 'Chat' })).toBeNull();
  expect(screen.getByRole('button', { name: 'Logs' })).toBeTruthy();
  await userEvent.click(screen.getByRole('button', { name: 'Collapse all' }));
  expect(screen.queryByRole('button', { name: 'Logs' })).toBeNull();
  await userEvent.click(screen.getByRole('button', { name: 'Expand all' }));
  expect(screen.getByRole('button', { name: 'Chat' })).toBeTruthy();
  expect(useSettingsStore.getState().sidebarGroupCollapsed).toEqual({ tools: false, economy: false, reportsLogs: false });
});

describe('"My API Keys"', () => {
  test.each([
    { customerType: 'api' as const, shown: true },
    { customerType: 'credit' as const, shown: false },
  ])('customer type $customerType: shown $shown in the sidebar and the Settings menu', async ({ customerType, shown }) => {
    fakeHost.route = (req) => billingAnswer(req, thresholdsReply(null, null, customerType));
    await getBillingSettings(true);
    renderAt('/dashboard', (
      <>
        <MenuBar />
        <Sidebar />
      </>
    ));
    const nav = screen.getByRole('navigation');
    expect(within(nav).queryByRole('button', { name: 'My API Keys' }) !== null).toBe(shown);
    await userEvent.click(screen.getByRole('menuitem', { name: 'Settings' }));
    const menu = screen.getByRole('menu', { name: 'Settings' });
    expect(within(menu).queryByRole('menuitem', { name: 'My API Keys' }) !== null).toBe(shown);
  });
});
