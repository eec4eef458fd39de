// The help centre over the real database, seeded as at the first start.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { consoleLines, silenceConsole } from '../test/console';
import { createTestDb, failOnce, type TestDb } from '../test/dbFixture';
import { DEFAULT_SETTINGS, useSettingsStore } from '../stores/settingsStore';
import { HelpView, SEARCH_DELAY_MS } from './HelpView';

let testDb: TestDb;
let scrolledTo: string[];

beforeEach(async () => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, isConnectedToOmbrix: true, welcomeCompleted: true });
  testDb = createTestDb();
  await testDb.open();
  scrolledTo = [];
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolledTo.push(this.id);
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  testDb.close();
});

function renderHelp(path = '/help') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <HelpView />
    </MemoryRouter>,
  );
}

const loaded = () => screen.findByRole('region', { name: 'Frequently Asked Questions' });
const articleTitles = () =>
  screen
    .queryAllByRole('region')
    .filter((region) => !['Frequently Asked Questions', 'Keyboard Shortcuts'].includes(region.getAttribute('aria-label') ?? ''))
    .flatMap((region) => within(region).queryAllByRole('button').map((button) => button.textContent));
const faqCount = () => {
  const faq = screen.queryByRole('region', { name: 'Frequently Asked Questions' });
  return faq ? within(faq).getAllByRole('button').length : 0;
};

// Lets the clock run `ms` further and every answer of the database that follows arrive.
async function pass(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

// The page shown and loaded, then the clock taken over for the search delay.
async function renderLoaded(path = '/help') {
  renderHelp(path);
  await loaded();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
}

// Types into the search field and lets the search delay pass.
async function search(text: string) {
  fireEvent.change(screen.getByRole('searchbox'), { target: { value: text } });
  await pass(SEARCH_DELAY_MS);
}

describe('the help centre', () => {
  test('shows the version, the categories, the articles by category, the questions and the shortcuts', async () => {
    renderHelp();
    expect(screen.getByText('Loading help content...')).toBeTruthy();
    await loaded();
    expect(screen.getByText(`Tarvoline v${__TVQ_BUILD__.version}`)).toBeTruthy();
    const pills = within(screen.getByRole('group')).getAllByRole('button').map((b) => b.textContent);
    expect(pills.slice(0, 3)).toEqual(['All', 'Getting Started', 'Chat']);
    expect(pills).toHaveLength(12);
    expect(articleTitles()).toHaveLength(24);
    expect(faqCount()).toBe(10);
    const shortcuts = screen.getByRole('region', { name: 'Keyboard Shortcuts' });
    expect(shortcuts.id).toBe('shortcuts');
    expect(within(shortcuts).getByText('Ctrl+1..6')).toBeTruthy();
    expect(screen.getByText('© 2026 Ombrix AS. All rights reserved.')).toBeTruthy();
  });

  test('an article opens to show its text with its bullets, as text', async () => {
    testDb
      .raw()
      .prepare("UPDATE help_articles SET body = ? WHERE id = 'help-en-chat-210'")
      .run('Lead <img src=x onerror="alert(1)">\n• first\n• second');
    renderHelp();
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: 'Quick Commands' }));
    expect(screen.getByRole('button', { name: 'Quick Commands' }).getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByText('Lead <img src=x onerror="alert(1)">')).toBeTruthy();
    expect(document.querySelector('img')).toBeNull();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toContain('first');
  });

  test('a category narrows the articles; a change of language clears it', async () => {
    renderHelp();
    await loaded();
    fireEvent.click(screen.getByRole('button', { name: 'Troubleshooting' }));
    expect(articleTitles()).toEqual(['Connection issues', 'Slow responses', 'Missing savings data', 'QuickChat not appearing']);
    act(() => useSettingsStore.getState().setLanguage('nb'));
    await screen.findByRole('region', { name: 'Vanlige spørsmål' });
    await waitFor(() => expect(screen.getAllByRole('button', { name: /Hva er Tarvoline/ })).toHaveLength(1));
    expect(screen.getByRole('button', { name: 'Alle' }).getAttribute('aria-pressed')).toBe('true');
  });

  test('the address fragment scrolls its element into view once loaded', async () => {
    renderHelp('/help#shortcuts');
    await loaded();
    await waitFor(() => expect(scrolledTo).toContain('shortcuts'));
  });

  test('a failed load is logged and the page shows what it has', async () => {
    silenceConsole('error');
    testDb.start({}, (db) => failOnce(db, 'FROM help_faq', 'disk I/O error'));
    renderHelp();
    await screen.findByRole('button', { name: 'What is Tarvoline?' });
    expect(faqCount()).toBe(0);
    expect(consoleLines('error').join('\n')).toContain('[HelpView] Failed to load help content: disk I/O error');
  });
});

describe('search', () => {
  test('waits for a pause in typing, then shows the matches of articles and questions', async () => {
    await renderLoaded();
    const field = screen.getByPlaceholderText('Search articles and FAQ...');
    fireEvent.change(field, { target: { value: ' Way' } });
    await pass(SEARCH_DELAY_MS - 1);
    fireEvent.change(field, { target: { value: ' Wayland ' } });
    await pass(SEARCH_DELAY_MS - 1);
    expect(articleTitles()).toHaveLength(24);
    await pass(1);
    expect(articleTitles()).toEqual(['Using QuickChat (Alt+T)', 'QuickChat not appearing']);
    expect(faqCount()).toBe(1);
    // While searching the category pills are away.
    expect(screen.queryByRole('group')).toBeNull();
  });

  test('a category chosen before typing still restricts the results', async () => {
    await renderLoaded();
    fireEvent.click(screen.getByRole('button', { name: 'Troubleshooting' }));
    await search('QuickChat');
    expect(articleTitles()).toEqual(['Missing savings data', 'QuickChat not appearing']);
  });

  test('"%" finds everything, a miss says so, and clearing the field shows everything again', async () => {
    await renderLoaded();
    await search('%');
    expect(faqCount()).toBe(10);
    expect(articleTitles()).toHaveLength(24);
    await search('zzz-nothing');
    expect(screen.getByText('No results found')).toBeTruthy();
    expect(articleTitles()).toEqual([]);
    await search('');
    expect(articleTitles()).toHaveLength(24);
    expect(screen.queryByText('No results found')).toBeNull();
  });

  test('finds a Norwegian article in Norwegian', async () => {
    useSettingsStore.getState().setLanguage('nb');
    renderHelp();
    await screen.findByRole('region', { name: 'Vanlige spørsmål' });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await search('nøkkelring');
    expect(articleTitles()).toContain('Konto og API-nøkler');
    expect(articleTitles()).not.toContain('Account & API keys');
  });
});
