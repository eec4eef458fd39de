import { cleanup, fireEvent, screen } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { LAYOUT_SLOT_NAMES, setLayoutSlot } from '../lib/seams/layoutSlots';
import { setOutbox } from '../lib/seams/outbox';
import { setPageHelpToggle } from '../lib/seams/pageHelp';
import { AppLayout } from './AppLayout';
import { renderAt, resetToSignedInSettings } from './layoutTesting';

vi.mock('../shell/core', async (original) => ({
  ...(await original<typeof import('../shell/core')>()),
  invoke: async (command: string) => {
    throw `Command ${command} not found`;
  },
}));

beforeEach(() => {
  resetToSignedInSettings();
});
afterEach(() => {
  cleanup();
  for (const name of LAYOUT_SLOT_NAMES) setLayoutSlot(name, null);
  setPageHelpToggle(null);
  setOutbox(null);
});

function renderLayout(path: string) {
  return renderAt(path, (
    <Routes>
      <Route element={<AppLayout />}>
        <Route path="*" element={<p>page</p>} />
      </Route>
    </Routes>
  ));
}

test.each([
  { path: '/chat', sidebar: false },
  { path: '/dashboard', sidebar: true },
  { path: '/settings/providers', sidebar: true },
  { path: '/chat/x', sidebar: true },
])('navigation sidebar on $path: $sidebar', ({ path, sidebar }) => {
  renderLayout(path);
  expect(screen.getByText('page')).toBeTruthy();
  expect(screen.getByRole('menubar', { name: 'Main menu' })).toBeTruthy();
  expect(screen.queryByRole('navigation', { name: 'Main navigation' }) !== null).toBe(sidebar);
});

// The chat page has no navigation sidebar: its waiting writes show in the status footer instead,
// and every page shows the badge exactly once.
test.each([
  { path: '/chat', within: 'status-footer' },
  { path: '/dashboard', within: 'navigation' },
])('writes waiting for the portal show once on $path, in the $within', async ({ path, within }) => {
  setOutbox({ countPendingOutbox: async () => 3, countGaveUpOutbox: async () => 0 });
  renderLayout(path);
  const badges = await screen.findAllByRole('button', { name: /sync pending/ });
  expect(badges.map((badge) => badge.textContent)).toEqual(['3 sync pending']);
  const container =
    within === 'navigation'
      ? screen.getByRole('navigation', { name: 'Main navigation' })
      : screen.getByTestId('status-footer');
  expect(container.contains(badges[0] ?? null)).toBe(true);
});

test('F1 toggles the page help and keeps the key from the web view', () => {
  let toggled = 0;
  setPageHelpToggle(() => void toggled++);
  renderLayout('/dashboard');
  expect(fireEvent.keyDown(document.body, { key: 'F1' })).toBe(false);
  fireEvent.keyDown(document.body, { key: 'F1' });
  fireEvent.keyDown(document.body, { key: 'F2' });
  expect(toggled).toBe(2);
});

test('registered banners and overlays render in their places', () => {
  for (const name of LAYOUT_SLOT_NAMES) setLayoutSlot(name, () => <p data-testid="slot">{name}</p>);
  renderLayout('/dashboard');
  expect(screen.getAllByTestId('slot').map((slot) => slot.textContent)).toEqual([
    'UpdateBanner',
    'SessionWarningBanner',
    'SuspensionBanner',
    'RateLimitBanner',
    'BuyCreditsModal',
    'LogoutConfirmDialog',
    'WelcomeBackToast',
    'PageHelpDrawer',
  ]);
  // The banners sit between the title bar and the menu bar.
  const banners = screen.getAllByTestId('slot').slice(0, 4);
  const menubar = screen.getByRole('menubar');
  const title = screen.getByRole('button', { name: 'Minimize' });
  for (const banner of banners) {
    expect(title.compareDocumentPosition(banner) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(banner.compareDocumentPosition(menubar) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  }
});
