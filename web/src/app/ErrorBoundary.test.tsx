// The error screen's words: the window's language once its texts are there, and the same English
// as the dictionary's for a failure before any texts arrived. Each case starts from fresh copies of
// the dictionary and the store, as a window does.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { silenceConsole } from '../test/console';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Broken(): never {
  throw new Error('page exploded');
}

async function errorScreen(language: 'en' | 'nb', textsLoaded: boolean) {
  vi.resetModules();
  silenceConsole('error');
  const { useSettingsStore } = await import('../stores/settingsStore');
  useSettingsStore.getState().setLanguage(language);
  const dictionary = await import('../i18n/dictionary');
  if (textsLoaded) await dictionary.loadLanguage(language);
  else expect(dictionary.translate(language, 'menu.errorTitle')).toBe('menu.errorTitle');
  const { ErrorBoundary } = await import('./ErrorBoundary');
  render(
    <ErrorBoundary>
      <Broken />
    </ErrorBoundary>,
  );
  return screen.getByRole('alert');
}

test.each([
  { what: 'before any texts arrived: the English built in', language: 'en', textsLoaded: false, shown: 'en' },
  { what: 'with the English texts', language: 'en', textsLoaded: true, shown: 'en' },
  { what: 'with the Norwegian texts', language: 'nb', textsLoaded: true, shown: 'nb' },
] as const)('$what', async ({ language, textsLoaded, shown }) => {
  const alert = await errorScreen(language, textsLoaded);
  const { menu } = await import(`../i18n/${shown}/navigation.ts`);
  const { titleBar } = await import(`../i18n/${shown}/account.ts`);
  expect(screen.getByRole('heading', { name: menu.errorTitle })).toBeTruthy();
  expect(alert.textContent).toContain(menu.errorBody);
  expect(alert.textContent).toContain('page exploded');
  for (const name of [menu.errorTryAgain, menu.errorReload, titleBar.minimize, titleBar.maximize, titleBar.closeWindow]) {
    expect(screen.getByRole('button', { name })).toBeTruthy();
  }
});
