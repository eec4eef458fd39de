import { describe, expect, test } from 'vitest';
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
