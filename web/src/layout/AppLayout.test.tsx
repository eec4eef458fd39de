import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { Route, Routes } from 'react-router';
import { afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';
import { LAYOUT_SLOT_NAMES, setLayoutSlot } from '../lib/seams/layoutSlots';
import { usePageHelpStore } from '../stores/pageHelpStore';
import { useSettingsStore } from '../stores/settingsStore';
import { openUserDb, type TestDb } from '../test/dbFixture';
import { AppLayout, loadSidebar, type AppLayoutProps } from './AppLayout';
import { renderAt, resetToSignedInSettings } from './layoutTesting';

vi.mock('../shell/core', async (original) => ({
  ...(await original<typeof import('../shell/core')>()),
  invoke: async (command: string) => {
    throw `Command ${command} not found`;
  },
}));

// The pages that show the sidebar wait for its module before they show, as these do.
beforeAll(async () => {
  await loadSidebar();
});
beforeEach(() => {
  resetToSignedInSettings();
});
afterEach(() => {
  cleanup();
  for (const name of LAYOUT_SLOT_NAMES) setLayoutSlot(name, null);
  usePageHelpStore.setState({ isOpen: false });
  delete window.__TVQ_WINDOW_LABEL__;
  testDb?.close();
  testDb = null;
});

let testDb: TestDb | null = null;

// A database whose outbox holds `n` writes still being retried.
async function queuedWrites(n: number): Promise<void> {
  testDb = await openUserDb();
  const later = new Date(Date.now() + 3_600_000).toISOString();
  const insert = testDb.raw().prepare(
    `INSERT INTO outbox (id, endpoint, method, body, headers, created_at, attempts, next_retry_at,
       last_error, kind, dedupe_key)
     VALUES (?, '/api/me/theme', 'PUT', '{}', '{}', ?, 1, ?, 'HTTP 503', 'theme', NULL)`,
  );
  for (let i = 0; i < n; i++) insert.run(`w${i}`, new Date().toISOString(), later);
}

function renderLayout(path: string, props: AppLayoutProps = {}) {
  return renderAt(path, (
    <Routes>
      <Route element={<AppLayout {...props} />}>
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
  await queuedWrites(3);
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
  renderLayout('/dashboard');
  expect(fireEvent.keyDown(document.body, { key: 'F1' })).toBe(false);
  expect(usePageHelpStore.getState().isOpen).toBe(true);
  fireEvent.keyDown(document.body, { key: 'F2' });
  fireEvent.keyDown(document.body, { key: 'F1' });
  expect(usePageHelpStore.getState().isOpen).toBe(false);
});

test('F1 does nothing in a window other than the main one', () => {
  window.__TVQ_WINDOW_LABEL__ = 'quickchat';
  renderLayout('/dashboard');
  expect(fireEvent.keyDown(document.body, { key: 'F1' })).toBe(true);
  expect(usePageHelpStore.getState().isOpen).toBe(false);
});

test('registered and handed-in banners and overlays render in their places', () => {
  for (const name of LAYOUT_SLOT_NAMES) setLayoutSlot(name, () => <p data-testid="slot">{name}</p>);
  const handedIn = (name: string) => <p data-testid="slot">{name}</p>;
  renderLayout('/dashboard', {
    sessionBanner: handedIn('SessionWarningBanner'),
    suspensionBanner: handedIn('SuspensionBanner'),
    rateLimitBanner: handedIn('RateLimitBanner'),
    logoutConfirm: handedIn('LogoutConfirmDialog'),
    welcomeBack: handedIn('WelcomeBackToast'),
    pageHelpDrawer: handedIn('PageHelpDrawer'),
  });
  expect(screen.getAllByTestId('slot').map((slot) => slot.textContent)).toEqual([
    'UpdateBanner',
    'SessionWarningBanner',
    'SuspensionBanner',
    'RateLimitBanner',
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

// The dialog is a module of its own: asked for as the window starts, before the module has been
// loaded, it shows whole once it has arrived.
test('the buy-credits dialog asked for before its module has arrived shows whole', async () => {
  renderLayout('/chat');
  expect(screen.queryByRole('dialog')).toBeNull();
  act(() => useSettingsStore.getState().setShowBuyCreditsModal(true, 'userInitiated'));
  const dialog = await screen.findByRole('dialog', { name: 'Buy credits' });
  expect(dialog.textContent).toContain('Choose an amount');
  act(() => useSettingsStore.getState().setShowBuyCreditsModal(false));
  expect(screen.queryByRole('dialog')).toBeNull();
});
