// The pages load on demand, each as its own module: the first screen's page as soon as the window
// starts (beside the start-up chain; the splash stays until it is there, so the first screen shows
// whole) and the pages the user is likely to open next once it shows and the window is idle.
import { lazy, type ComponentType } from 'react';
import { loadTypesetter } from '../chat/renderTex';

export type PageName = 'onboarding' | 'welcome' | 'quickchat' | 'layout' | 'chat' | 'knowledge';

type Page = ComponentType;

const loaded = new Map<() => Promise<Page>, Page>();

// One load per page and window; a failed load (a module that did not arrive) is tried again.
function once(load: () => Promise<Page>): () => Promise<Page> {
  let pending: Promise<Page> | null = null;
  const loader = () => {
    pending ??= load().then(
      (page) => {
        loaded.set(loader, page);
        return page;
      },
      (error: unknown) => {
        pending = null;
        throw error;
      },
    );
    return pending;
  };
  return loader;
}

export const pageLoaders: Readonly<Record<PageName, () => Promise<Page>>> = {
  onboarding: once(() => import('../onboarding/OnboardingView').then((m) => m.OnboardingView)),
  welcome: once(() => import('../onboarding/GetStartedView').then((m) => m.GetStartedView)),
  quickchat: once(() => import('../chat/QuickChat').then((m) => m.QuickChat)),
  layout: once(() => import('../layout/AppLayout').then((m) => m.AppLayout)),
  chat: once(() => import('../chat/ChatView').then((m) => m.ChatView)),
  knowledge: once(() => import('../knowledge/KnowledgeView').then((m) => m.KnowledgeView)),
};

// A page whose module is already here renders at once: React takes a thenable that answers
// synchronously as resolved, so the route never shows its empty fallback for that page.
function lazyPage(name: PageName) {
  return lazy(() => {
    const page = loaded.get(pageLoaders[name]);
    if (page) {
      const ready = { then: (resolve: (module: { default: Page }) => void) => resolve({ default: page }) };
      return ready as unknown as Promise<{ default: Page }>;
    }
    return pageLoaders[name]().then((loadedPage) => ({ default: loadedPage }));
  });
}

export const Pages = {
  Onboarding: lazyPage('onboarding'),
  Welcome: lazyPage('welcome'),
  QuickChat: lazyPage('quickchat'),
  Layout: lazyPage('layout'),
  Chat: lazyPage('chat'),
  Knowledge: lazyPage('knowledge'),
};

export interface AccountStep {
  connected: boolean;
  welcomeCompleted: boolean;
}

// The pages the route guards will show for a window address, by the same rules as the guards.
export function firstScreenPages(pathname: string, step: AccountStep): PageName[] {
  if (pathname === '/quickchat') return ['quickchat'];
  if (!step.connected) return ['onboarding'];
  if (!step.welcomeCompleted) return ['welcome'];
  return ['layout', pathname === '/knowledge' ? 'knowledge' : 'chat'];
}

// What each screen leads to: sign-in to the get-started step and the chat, the chat to the
// knowledge base and the typesetting of answers.
export function nextScreenPages(shown: readonly PageName[]): PageName[] {
  if (shown.includes('onboarding')) return ['welcome', 'layout', 'chat'];
  if (shown.includes('welcome')) return ['layout', 'chat'];
  if (shown.includes('chat')) return ['knowledge'];
  if (shown.includes('knowledge')) return ['chat'];
  return [];
}

function warn(error: unknown) {
  console.warn('[routes] page module failed to load:', error);
}

export function loadPages(names: readonly PageName[]): void {
  for (const name of names) pageLoaders[name]().catch(warn);
}

// Settles once the pages have loaded or failed to (a failure shows later, as the route's error).
export async function pagesLoaded(names: readonly PageName[]): Promise<void> {
  await Promise.allSettled(names.map((name) => pageLoaders[name]()));
}

// After a screen has shown: the next screens' modules (and, on the chat, the typesetter, for the
// formulas of the open conversation) load while the window is idle.
export function preloadNextScreens(shown: readonly PageName[]): () => void {
  const next = nextScreenPages(shown);
  const typeset = shown.includes('chat');
  const work = () => {
    loadPages(next);
    if (typeset) loadTypesetter().catch(warn);
  };
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(work, { timeout: 2000 });
    return () => window.cancelIdleCallback(id);
  }
  const id = window.setTimeout(work, 200);
  return () => window.clearTimeout(id);
}
