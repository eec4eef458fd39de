import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, test } from 'vitest';
import { MemoryRouter, Route, Routes, useLocation, useNavigate } from 'react-router';
import { SettingsView } from './SettingsView';
import { settingsSelection } from './settingsTabs';

afterEach(cleanup);

function Where() {
  const location = useLocation();
  const navigate = useNavigate();
  return (
    <>
      <output data-testid="where">{location.pathname + location.search}</output>
      <button type="button" onClick={() => void navigate('/settings?tab=models')}>
        to models
      </button>
      <button type="button" onClick={() => void navigate(-1)}>
        back
      </button>
    </>
  );
}

function renderAt(address: string) {
  return render(
    <MemoryRouter initialEntries={['/chat', address]} initialIndex={1}>
      <Routes>
        <Route path="/settings" element={<SettingsView renderSection={(tab) => <p data-testid="section">{tab}</p>} />} />
        <Route path="*" element={<p data-testid="elsewhere" />} />
      </Routes>
      <Where />
    </MemoryRouter>,
  );
}

describe('settingsSelection', () => {
  test.each([
    { tab: null, selection: { kind: 'tab', tab: 'billing' } },
    { tab: '', selection: { kind: 'tab', tab: 'billing' } },
    { tab: 'unknown', selection: { kind: 'tab', tab: 'billing' } },
    { tab: 'Appearance', selection: { kind: 'tab', tab: 'billing' } },
    { tab: 'toString', selection: { kind: 'tab', tab: 'billing' } },
    { tab: 'billing', selection: { kind: 'tab', tab: 'billing' } },
    { tab: 'appearance', selection: { kind: 'tab', tab: 'appearance' } },
    { tab: 'models', selection: { kind: 'tab', tab: 'models' } },
    { tab: 'profile', selection: { kind: 'tab', tab: 'profile' } },
    { tab: 'agent', selection: { kind: 'tab', tab: 'agent' } },
    { tab: 'notifications', selection: { kind: 'tab', tab: 'notifications' } },
    { tab: 'account', selection: { kind: 'redirect', to: '/profile' } },
    { tab: 'api-mode', selection: { kind: 'redirect', to: '/settings/providers' } },
  ])('tab $tab → $selection', ({ tab, selection }) => {
    expect(settingsSelection(tab)).toEqual(selection);
  });
});

describe('SettingsView', () => {
  test.each([
    { address: '/settings', shown: 'billing' },
    { address: '/settings?tab=nothing', shown: 'billing' },
    { address: '/settings?tab=notifications', shown: 'notifications' },
    { address: '/settings?tab=profile', shown: 'profile' },
  ])('$address shows $shown', ({ address, shown }) => {
    renderAt(address);
    expect(screen.getByTestId('section').textContent).toBe(shown);
  });

  test('the profile section fills the page; the others sit in the settings column', () => {
    renderAt('/settings?tab=profile');
    expect(screen.queryByTestId('settings-profile')).toBeNull();
    cleanup();
    renderAt('/settings?tab=agent');
    expect(screen.getByTestId('settings-agent').contains(screen.getByTestId('section'))).toBe(true);
  });

  test('a later change of the query selects again', async () => {
    renderAt('/settings?tab=appearance');
    expect(screen.getByTestId('section').textContent).toBe('appearance');
    await userEvent.click(screen.getByRole('button', { name: 'to models' }));
    expect(screen.getByTestId('section').textContent).toBe('models');
  });

  test.each([
    { address: '/settings?tab=account', to: '/profile' },
    { address: '/settings?tab=api-mode', to: '/settings/providers' },
  ])('$address is replaced by $to', async ({ address, to }) => {
    renderAt(address);
    expect(screen.getByTestId('where').textContent).toBe(to);
    // The redirect replaced the settings entry: one step back is the page before it.
    await userEvent.click(screen.getByRole('button', { name: 'back' }));
    expect(screen.getByTestId('where').textContent).toBe('/chat');
  });
});
