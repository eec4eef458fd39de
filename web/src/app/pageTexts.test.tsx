// A page that is not a first screen brings the other pages' texts with it. Each test starts from
// fresh copies of the dictionary, the store and the page loaders, as a window does: only the
// first screens' texts of its language are loaded.
import { cleanup, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { silenceConsole } from '../test/console';

beforeEach(() => {
  vi.resetModules();
});

afterEach(() => {
  cleanup();
  vi.doUnmock('../i18n/parts/enPages');
  vi.restoreAllMocks();
});

async function freshWindow(language: 'en' | 'nb') {
  const dictionary = await import('../i18n/dictionary');
  const { useSettingsStore } = await import('../stores/settingsStore');
  const routes = await import('./routeModules');
  const { ErrorBoundary } = await import('./ErrorBoundary');
  useSettingsStore.getState().setLanguage(language);
  await dictionary.loadLanguage(language);
  return { dictionary, routes, ErrorBoundary };
}

test.each([
  { language: 'en', title: 'Logs' },
  { language: 'nb', title: 'Logger' },
] as const)('in $language, the logs page renders with its texts, never its keys', async ({ language, title }) => {
  const { dictionary, routes } = await freshWindow(language);
  // The start-up has the first screens' texts only.
  expect(dictionary.translate(language, 'titleBar.minimize')).not.toBe('titleBar.minimize');
  expect(dictionary.translate(language, 'logs.hubTitle')).toBe('logs.hubTitle');

  render(
    <MemoryRouter>
      <Suspense fallback={<p>waiting</p>}>
        <routes.Pages.Logs />
      </Suspense>
    </MemoryRouter>,
  );
  expect(await screen.findByRole('heading', { name: title })).toBeTruthy();
  expect(screen.getByTestId('logs-hub').textContent).not.toMatch(/logs\.\w/);
  expect(dictionary.translate(language, 'logs.hubTitle')).toBe(title);
});

test('a failed load of the pages’ texts shows as an error naming it, and the next load tries again', async () => {
  const console = silenceConsole('error');
  vi.doMock('../i18n/parts/enPages', () => {
    throw new Error('the module did not arrive');
  });
  const { routes, ErrorBoundary } = await freshWindow('en');

  render(
    <ErrorBoundary>
      <MemoryRouter>
        <Suspense fallback={<p>waiting</p>}>
          <routes.Pages.Logs />
        </Suspense>
      </MemoryRouter>
    </ErrorBoundary>,
  );
  const alert = await screen.findByRole('alert');
  expect(alert.textContent).toContain('Something went wrong');
  expect(alert.textContent).toContain("The en pages' texts could not be loaded");
  expect(console.error).toHaveBeenCalled();

  vi.doUnmock('../i18n/parts/enPages');
  const page = await routes.pageLoaders.logs();
  expect(page).toBeTypeOf('function');
});

test('a change of language on a page of that kind keeps the texts shown until both parts have arrived', async () => {
  const { dictionary } = await freshWindow('en');
  const { loadPageTexts } = await import('../i18n/language');
  const { useSettingsStore } = await import('../stores/settingsStore');
  await loadPageTexts();
  expect(dictionary.shownLanguage('en')).toBe('en');

  useSettingsStore.getState().setLanguage('nb');
  // Neither Norwegian part is here yet: English stays, the pages' texts with it.
  expect(dictionary.shownLanguage('nb')).toBe('en');
  expect(dictionary.translate('nb', 'logs.hubTitle')).toBe('Logs');
  await dictionary.loadLanguage('nb');
  expect(dictionary.isLanguageLoaded('nb')).toBe(true);
  expect(dictionary.translate('nb', 'logs.hubTitle')).toBe('Logger');
});
