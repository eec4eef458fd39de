import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { useSettingsStore } from '../stores/settingsStore';

const setLanguage = (language: 'en' | 'nb') => useSettingsStore.getState().setLanguage(language);
import { useT } from './useT';

function Probe({ keys }: { keys: readonly string[] }) {
  const { t, language } = useT();
  return (
    <ul data-language={language}>
      {keys.map((key) => (
        <li key={key}>{t(key)}</li>
      ))}
    </ul>
  );
}

afterEach(() => {
  cleanup();
  act(() => setLanguage('en'));
});

test('answers the text of a key, and the key itself when it is missing or a namespace', () => {
  render(<Probe keys={['titleBar.minimize', 'titleBar.noSuchKey', 'titleBar']} />);
  expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
    'Minimize',
    'titleBar.noSuchKey',
    'titleBar',
  ]);
});

test('leaves placeholders to the caller', () => {
  render(<Probe keys={['updates.bannerTitle']} />);
  expect(screen.getByRole('listitem').textContent).toBe('New version {version} available');
});

test('renders again at once when the language switches', () => {
  render(<Probe keys={['titleBar.minimize', 'sidebar.newChat']} />);
  expect(screen.getByRole('list').dataset.language).toBe('en');

  act(() => setLanguage('nb'));
  expect(screen.getByRole('list').dataset.language).toBe('nb');
  expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
    'Minimer',
    'Ny samtale',
  ]);

  act(() => setLanguage('en'));
  expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
    'Minimize',
    'New conversation',
  ]);
});

// A window that has loaded only its own language: fresh copies of the dictionary, the hook and
// the store, as at a page's start.
test('keeps the texts on screen until the other language has arrived, then shows it', async () => {
  vi.resetModules();
  const dictionary = await import('./dictionary');
  const fresh = await import('./useT');
  const { useSettingsStore: store } = await import('../stores/settingsStore');
  await dictionary.loadLanguage('en');
  expect(dictionary.isLanguageLoaded('nb')).toBe(false);

  function FreshProbe() {
    const { t, language } = fresh.useT();
    return <p data-language={language}>{t('titleBar.minimize')}</p>;
  }
  render(<FreshProbe />);
  expect(screen.getByText('Minimize').dataset.language).toBe('en');

  act(() => store.getState().setLanguage('nb'));
  // The Norwegian texts load on the change; what is shown stays whole meanwhile.
  expect(screen.getByText('Minimize').dataset.language).toBe('en');
  expect(dictionary.translate('nb', 'titleBar.minimize')).toBe('Minimize');
  expect((await screen.findByText('Minimer')).dataset.language).toBe('nb');
  expect(dictionary.translate('nb', 'titleBar.minimize')).toBe('Minimer');
});
