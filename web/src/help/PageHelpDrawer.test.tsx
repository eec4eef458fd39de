import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, useLocation, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { usePageHelpStore } from '../stores/pageHelpStore';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { PageHelpDrawer } from './PageHelpDrawer';

function Where() {
  const location = useLocation();
  return <output data-testid="where">{location.pathname}</output>;
}

let go: (path: string) => void = () => {};
function Navigator() {
  const navigate = useNavigate();
  go = (path) => void navigate(path);
  return null;
}

function renderDrawer(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <button type="button">page button</button>
      <PageHelpDrawer />
      <Where />
      <Navigator />
    </MemoryRouter>,
  );
}

const dialog = () => screen.queryByRole('dialog', { name: /Help for current page|Hjelp for denne siden/ });
const where = () => screen.getByTestId('where').textContent;

beforeEach(() => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true, welcomeCompleted: true });
  usePageHelpStore.setState({ isOpen: true });
});
afterEach(() => {
  cleanup();
  usePageHelpStore.setState({ isOpen: false });
});

describe('the entry for the current page', () => {
  test.each([
    { path: '/settings/providers/openai', title: 'Provider detail page', route: '/settings/providers/:slug' },
    { path: '/settings/providers', title: 'Providers', route: '/settings/providers' },
    { path: '/settings?tab=billing', title: 'Settings', route: '/settings' },
    { path: '/knowledge#pinned', title: 'Knowledge Base', route: '/knowledge' },
    { path: '/unknown/page', title: 'No help for this page yet', route: '/unknown/page' },
  ])('$path: $title', ({ path, title, route }) => {
    renderDrawer(path);
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe(title);
    expect(dialog()?.textContent).toContain(route);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close help' }));
  });

  test('sections, tips, shortcuts and related pages of the chat', () => {
    renderDrawer('/chat');
    const text = dialog()?.textContent ?? '';
    expect(screen.getByRole('heading', { name: 'Recall badge' })).toBeTruthy();
    expect(text).toContain('Shortcuts');
    expect(text).toContain('Ctrl+N');
    expect(screen.getByRole('button', { name: 'Knowledge Base' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Balance and buying credits' })).toBeTruthy();
  });

  test('follows the route and the language while open', () => {
    renderDrawer('/chat');
    act(() => go('/help'));
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Help');
    act(() => useSettingsStore.getState().setLanguage('nb'));
    expect(screen.getByRole('heading', { level: 2 }).textContent).toBe('Hjelp');
    expect(screen.getByRole('button', { name: 'Testmeldinger' })).toBeTruthy();
  });
});

describe('closing', () => {
  test('Escape closes, keeps the key from the page and gives the focus back', () => {
    usePageHelpStore.setState({ isOpen: false });
    renderDrawer('/chat');
    const pageButton = screen.getByRole('button', { name: 'page button' });
    pageButton.focus();
    act(() => usePageHelpStore.getState().openHelp());
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Close help' }));
    let delivered = true;
    act(() => {
      delivered = fireEvent.keyDown(window, { key: 'Escape' });
    });
    expect(delivered).toBe(false);
    expect(dialog()).toBeNull();
    expect(document.activeElement).toBe(pageButton);
  });

  test('Tab and Shift+Tab go round the panel and never reach the page behind it', async () => {
    const user = userEvent.setup();
    renderDrawer('/chat');
    const panel = dialog()!;
    const close = screen.getByRole('button', { name: 'Close help' });
    const last = screen.getAllByRole('button', { name: 'Open full help' }).at(-1)!;
    expect(document.activeElement).toBe(close);
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(last);
    await user.tab();
    expect(document.activeElement).toBe(close);
    const controls = panel.querySelectorAll('button').length;
    for (let i = 0; i < controls; i++) {
      await user.tab();
      expect(panel.contains(document.activeElement)).toBe(true);
    }
    expect(document.activeElement).toBe(close);
  });

  test.each([
    { how: 'the backdrop', press: () => fireEvent.click(screen.getByTestId('page-help-backdrop')), path: '/chat' },
    { how: 'the close button', press: () => fireEvent.click(screen.getByRole('button', { name: 'Close help' })), path: '/chat' },
    { how: 'a related page', press: () => fireEvent.click(screen.getByRole('button', { name: 'Settings' })), path: '/settings' },
    {
      how: 'the full help in the footer',
      press: () => fireEvent.click(screen.getByRole('button', { name: 'Open full help' })),
      path: '/help',
    },
  ])('$how closes the drawer and leads to $path', ({ press, path }) => {
    renderDrawer('/chat');
    press();
    expect(dialog()).toBeNull();
    expect(where()).toBe(path);
  });

  test('a page without an entry offers the full help', async () => {
    renderDrawer('/nowhere');
    const links = screen.getAllByRole('button', { name: 'Open full help' });
    expect(links).toHaveLength(2);
    await userEvent.click(links[0]!);
    expect(where()).toBe('/help');
    expect(usePageHelpStore.getState().isOpen).toBe(false);
  });
});
