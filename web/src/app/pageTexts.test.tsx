// A page that is not a first screen brings the other pages' texts with it, and onboarding and the
// get-started step bring theirs. Each test starts from fresh copies of the dictionary, the store
// and the page loaders, as a window does: only the first screens' texts of its language are
// loaded.
import { cleanup, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { silenceConsole } from '../test/console';

beforeEach(() => {
  vi.resetModules();
});

afterEach(() => {
  cleanup();
  vi.doUnmock('../i18n/parts/enPages');
  vi.doUnmock('../i18n/parts/enOnboarding');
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

type Routes = typeof import('./routeModules');

// The pages that bring a part of the texts: the page, a key of that part, the page's heading in
// each language and the module of the English part.
const PAGES = [
  {
    page: 'logs',
    render: (routes: Routes) => <routes.Pages.Logs />,
    key: 'logs.hubTitle',
    titles: { en: 'Logs', nb: 'Logger' },
    module: '../i18n/parts/enPages',
    partName: "pages' texts",
  },
  {
    page: 'onboarding',
    render: (routes: Routes) => <routes.Pages.Onboarding />,
    key: 'onboarding.title',
    titles: { en: 'Welcome to Tarvoline', nb: 'Velkommen til Tarvoline' },
    module: '../i18n/parts/enOnboarding',
    partName: 'onboarding texts',
  },
] as const;

describe.each(PAGES)('the $page page', ({ page, render: renderPage, key, titles, module, partName }) => {
  test.each(['en', 'nb'] as const)('in %s renders with its texts, never its keys', async (language) => {
    const { dictionary, routes } = await freshWindow(language);
    // The start-up has the first screens' texts only.
    expect(dictionary.translate(language, 'titleBar.minimize')).not.toBe('titleBar.minimize');
    expect(dictionary.translate(language, key)).toBe(key);

    render(
      <MemoryRouter>
        <Suspense fallback={<p>waiting</p>}>{renderPage(routes)}</Suspense>
      </MemoryRouter>,
    );
    expect(await screen.findByRole('heading', { name: titles[language] })).toBeTruthy();
    expect(document.body.textContent).not.toMatch(new RegExp(`${key.split('.')[0]}\\.\\w`));
    expect(dictionary.translate(language, key)).toBe(titles[language]);
  });

  test('a failed load of its texts shows as an error naming them, and the next load tries again', async () => {
    const console = silenceConsole('error');
    vi.doMock(module, () => {
      throw new Error('the module did not arrive');
    });
    const { routes, ErrorBoundary } = await freshWindow('en');

    render(
      <ErrorBoundary>
        <MemoryRouter>
          <Suspense fallback={<p>waiting</p>}>{renderPage(routes)}</Suspense>
        </MemoryRouter>
      </ErrorBoundary>,
    );
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Something went wrong');
    expect(alert.textContent).toContain(`The en ${partName} could not be loaded`);
    expect(console.error).toHaveBeenCalled();

    vi.doUnmock(module);
    const loaded = await routes.pageLoaders[page]();
    expect(loaded).toBeTypeOf('function');
  });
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
