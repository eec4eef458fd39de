import { afterEach, describe, expect, test, vi } from 'vitest';
import { firstScreenPages, nextScreenPages } from './routeModules';

describe('firstScreenPages', () => {
  // The same outcomes as the route guards: the page modules loaded beside the start-up chain.
  test.each([
    { path: '/', connected: false, welcome: false, pages: ['onboarding'] },
    { path: '/chat', connected: false, welcome: true, pages: ['onboarding'] },
    { path: '/onboarding', connected: true, welcome: false, pages: ['welcome'] },
    { path: '/knowledge', connected: true, welcome: false, pages: ['welcome'] },
    { path: '/index.html', connected: true, welcome: true, pages: ['layout', 'chat'] },
    { path: '/welcome', connected: true, welcome: true, pages: ['layout', 'chat'] },
    { path: '/knowledge', connected: true, welcome: true, pages: ['layout', 'knowledge'] },
    { path: '/settings/providers', connected: true, welcome: true, pages: ['layout', 'providers'] },
    { path: '/settings/providers/openai', connected: true, welcome: true, pages: ['layout', 'providerDetail'] },
    { path: '/my-api-keys', connected: true, welcome: true, pages: ['layout', 'myApiKeys'] },
    { path: '/dashboard', connected: true, welcome: true, pages: ['layout', 'dashboard'] },
    { path: '/analytics', connected: true, welcome: true, pages: ['layout', 'analytics'] },
    { path: '/dashboard', connected: false, welcome: true, pages: ['onboarding'] },
    { path: '/green-ai', connected: true, welcome: true, pages: ['layout', 'greenAi'] },
    { path: '/reports/klima', connected: true, welcome: true, pages: ['layout', 'climateReport'] },
    { path: '/reports/nothing', connected: true, welcome: true, pages: ['layout', 'chat'] },
    { path: '/logs', connected: true, welcome: true, pages: ['layout', 'logs'] },
    { path: '/logs/recall', connected: true, welcome: true, pages: ['layout', 'recallLog'] },
    { path: '/logs/nothing', connected: true, welcome: true, pages: ['layout', 'chat'] },
    { path: '/lab', connected: true, welcome: true, pages: ['layout', 'lab'] },
    { path: '/help', connected: true, welcome: true, pages: ['layout', 'help'] },
    { path: '/help/demo', connected: true, welcome: true, pages: ['layout', 'helpDemo'] },
    { path: '/help/demo', connected: false, welcome: true, pages: ['onboarding'] },
    { path: '/settings', connected: true, welcome: true, pages: ['layout', 'settings'] },
    { path: '/profile', connected: true, welcome: true, pages: ['layout', 'profile'] },
    { path: '/quickchat', connected: false, welcome: false, pages: ['quickchat'] },
    { path: '/quickchat', connected: true, welcome: true, pages: ['quickchat'] },
  ])('$path, connected $connected, welcome $welcome → $pages', ({ path, connected, welcome, pages }) => {
    expect(firstScreenPages(path, { connected, welcomeCompleted: welcome })).toEqual(pages);
  });
});

describe('nextScreenPages', () => {
  test.each([
    { shown: ['onboarding'], next: ['welcome', 'layout', 'chat'] },
    { shown: ['welcome'], next: ['layout', 'chat'] },
    { shown: ['layout', 'chat'], next: ['knowledge'] },
    { shown: ['layout', 'knowledge'], next: ['chat'] },
    { shown: ['quickchat'], next: [] },
  ] as const)('after $shown: $next', ({ shown, next }) => {
    expect(nextScreenPages(shown)).toEqual(next);
  });
});

describe('a page that is not a first screen', () => {
  afterEach(() => {
    vi.doUnmock('./otherPages');
  });

  // The table of those pages' modules is a module of its own.
  test('loads through the table of the other pages, once; a failed load of the table is tried again', async () => {
    vi.resetModules();
    let fail = true;
    vi.doMock('./otherPages', async (original) => {
      if (fail) throw new Error('the module did not arrive');
      return original();
    });
    const { pageLoaders } = await import('./routeModules');
    await expect(pageLoaders.logs()).rejects.toThrow();

    fail = false;
    const page = await pageLoaders.logs();
    expect(page).toBe((await import('../logs/LogsHub')).LogsHub);
    expect(await pageLoaders.logs()).toBe(page);
    expect(performance.getEntriesByName('tvq-page-logs')).toHaveLength(1);
  });
});
