import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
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
