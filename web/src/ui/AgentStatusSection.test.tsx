import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import type { AgentApplicationStatus } from '../stores/settings/types';
import { commandHost as host } from '../test/fakeHost';
import { AgentStatusSection } from './AgentStatusSection';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

beforeEach(() => {
  host.reset();
  host.answers.set('plugin:shell|open', () => null);
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true, userEmail: 'ada@example.test' });
});
afterEach(() => {
  cleanup();
});

function standing(isAgent: boolean, status: AgentApplicationStatus, code: string | null) {
  useSettingsStore.setState({ isAgent, agentApplicationStatus: status, ownAgentCode: code });
}

const opened = () =>
  host.calls.filter((c) => c.command === 'plugin:shell|open').map((c) => new URL(String(c.args.path)));

describe.each([
  // An agent is approved whatever the application status says.
  { isAgent: true, status: 'none', badge: 'TarvoAgent', code: 'AG-42', link: 'Open Agent Dashboard', page: 'dashboard' },
  { isAgent: false, status: 'approved', badge: 'TarvoAgent', code: null, link: 'Open Agent Dashboard', page: 'dashboard' },
  { isAgent: false, status: 'pending', badge: 'Application pending', code: 'AG-42', link: null, page: null },
  { isAgent: false, status: 'rejected', badge: 'Application not approved', code: 'AG-42', link: 'Reapply', page: 'register' },
  { isAgent: false, status: 'none', badge: 'Not an agent', code: null, link: 'Become a TarvoAgent', page: 'register' },
] as const)('agent $isAgent, application $status', ({ isAgent, status, badge, code, link, page }) => {
  const approved = badge === 'TarvoAgent';

  test('profile row: badge, code and link', async () => {
    standing(isAgent, status, code);
    render(<AgentStatusSection variant="profile" />);
    expect(screen.getByText('Agent status')).toBeTruthy();
    expect(screen.getByText(badge)).toBeTruthy();
    expect(screen.queryByText('AG-42') !== null).toBe(approved && code !== null);
    const buttons = screen.queryAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual(link ? [link] : []);
    if (!link) return;
    fireEvent.click(buttons[0]!);
    await waitFor(() => expect(opened()).toHaveLength(1));
    const [url] = opened();
    if (page === 'register') expect(url?.pathname).toBe('/agent/register');
    else expect([url?.pathname, url?.searchParams.get('ReturnUrl')]).toEqual(['/Account/Logout', '/agent/dashboard']);
  });

  test('settings card: heading, help text and button', () => {
    standing(isAgent, status, code);
    render(<AgentStatusSection variant="settings" />);
    expect(screen.getByRole('heading', { name: 'Earn with Ombrix' })).toBeTruthy();
    expect(screen.queryByText('Your agent code') !== null).toBe(approved && code !== null);
    expect(screen.queryAllByRole('button').map((b) => b.textContent)).toEqual(link ? [link] : []);
    if (status === 'pending') {
      expect(screen.getByText("Your application is being reviewed. You'll get a response within 5 business days.")).toBeTruthy();
    }
  });
});
