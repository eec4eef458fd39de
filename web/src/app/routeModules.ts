// The pages load on demand, each as its own module: the first screen's page as soon as the window
// starts (beside the start-up chain, so it is there when the splash ends) and the pages the user
// is likely to open next once the first screen shows and the window is idle.
import { lazy, type ComponentType } from 'react';
import { loadTypesetter } from '../chat/renderTex';

export type PageName = 'onboarding' | 'welcome' | 'quickchat' | 'layout' | 'chat' | 'knowledge';

type Page = ComponentType;

// One load per page and window; a failed load (a module that did not arrive) is tried again.
function once(load: () => Promise<Page>): () => Promise<Page> {
  let pending: Promise<Page> | null = null;
  return () => {
    pending ??= load().catch((error: unknown) => {
      pending = null;
      throw error;
    });
    return pending;
  };
}

export const pageLoaders: Readonly<Record<PageName, () => Promise<Page>>> = {
  onboarding: once(() => import('../onboarding/OnboardingView').then((m) => m.OnboardingView)),
  welcome: once(() => import('../onboarding/GetStartedView').then((m) => m.GetStartedView)),
  quickchat: once(() => import('../chat/QuickChat').then((m) => m.QuickChat)),
  layout: once(() => import('../layout/AppLayout').then((m) => m.AppLayout)),
  chat: once(() => import('../chat/ChatView').then((m) => m.ChatView)),
  knowledge: once(() => import('../knowledge/KnowledgeView').then((m) => m.KnowledgeView)),
};

function lazyPage(name: PageName) {
  return lazy(async () => ({ default: await pageLoaders[name]() }));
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
