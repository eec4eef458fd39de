// The pages load on demand, each as its own module: the first screen's page as soon as the window
// starts (beside the start-up chain; the splash stays until it is there, so the first screen shows
// whole) and the pages the user is likely to open next once it shows and the window is idle.
// Onboarding and the get-started step bring their texts with them, and every other page but the
// first screens' brings the other pages' texts and the layout's navigation sidebar (which the chat
// does not show): a page renders once its module and what it brings are all here.
import { lazy, type ComponentType } from 'react';
import { loadOnboardingTexts, loadPageTexts } from '../i18n/language';
import { loadOnce } from '../lib/loadOnce';
import { whenIdle } from '../lib/whenIdle';
import type { OtherPageName } from './otherPages';

// The first screens' pages, and the others (see otherPages).
type FirstScreenPageName = 'onboarding' | 'welcome' | 'quickchat' | 'layout' | 'chat';
export type PageName = FirstScreenPageName | OtherPageName;

type Page = ComponentType;

// The pages whose texts are among those the window loads before its first screen, and those
// that bring the onboarding texts; every other page brings the other pages' texts and the sidebar.
const FIRST_SCREEN_TEXTS: ReadonlySet<PageName> = new Set(['quickchat', 'layout', 'chat']);
const ONBOARDING_TEXTS: ReadonlySet<PageName> = new Set(['onboarding', 'welcome']);

const loadSidebar = () => import('./SignedInLayout').then((m) => m.loadSidebar());

// What a page brings beside its module.
function broughtBy(name: PageName): (() => Promise<unknown>) | null {
  if (FIRST_SCREEN_TEXTS.has(name)) return null;
  if (ONBOARDING_TEXTS.has(name)) return loadOnboardingTexts;
  return () => Promise.all([loadPageTexts(), loadSidebar()]);
}

const loaded = new Map<() => Promise<Page>, Page>();

// One load per page and window; a failed load (a module that did not arrive) is tried again. The
// moment a page's module has been evaluated is marked for the benchmarks.
function once(name: PageName, load: () => Promise<Page>): () => Promise<Page> {
  let pending: Promise<Page> | null = null;
  const brought = broughtBy(name);
  const whole = brought ? () => Promise.all([load(), brought()]).then(([page]) => page) : load;
  const loader = () => {
    pending ??= whole().then(
      (page) => {
        loaded.set(loader, page);
        performance.mark(`tvq-page-${name}`);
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

// The other pages' loaders are a module of their own, with the table of their modules' files: the
// first screens do not carry it. It loads with the first of them (the chat's idle preloading loads
// the knowledge base's).
const otherPages = loadOnce(() => import('./otherPages'));
const other = (name: OtherPageName) => once(name, () => otherPages().then((m) => m.otherPageModules[name]()));

export const pageLoaders: Readonly<Record<PageName, () => Promise<Page>>> = {
  onboarding: once('onboarding', () => import('../onboarding/OnboardingView').then((m) => m.OnboardingView)),
  welcome: once('welcome', () => import('../onboarding/GetStartedView').then((m) => m.GetStartedView)),
  quickchat: once('quickchat', () => import('../chat/QuickChat').then((m) => m.QuickChat)),
  layout: once('layout', () => import('./SignedInLayout').then((m) => m.SignedInLayout)),
  chat: once('chat', () => import('../chat/ChatView').then((m) => m.ChatView)),
  knowledge: other('knowledge'),
  providers: other('providers'),
  providerDetail: other('providerDetail'),
  myApiKeys: other('myApiKeys'),
  dashboard: other('dashboard'),
  analytics: other('analytics'),
  greenAi: other('greenAi'),
  reports: other('reports'),
  climateReport: other('climateReport'),
  usageReport: other('usageReport'),
  modelsReport: other('modelsReport'),
  quarnReport: other('quarnReport'),
  complianceReport: other('complianceReport'),
  logs: other('logs'),
  requestLog: other('requestLog'),
  auditLog: other('auditLog'),
  recallLog: other('recallLog'),
  lab: other('lab'),
  help: other('help'),
  helpDemo: other('helpDemo'),
  creditBalance: other('creditBalance'),
  settings: other('settings'),
  profile: other('profile'),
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
  Providers: lazyPage('providers'),
  ProviderDetail: lazyPage('providerDetail'),
  MyApiKeys: lazyPage('myApiKeys'),
  Dashboard: lazyPage('dashboard'),
  Analytics: lazyPage('analytics'),
  GreenAi: lazyPage('greenAi'),
  Reports: lazyPage('reports'),
  ClimateReport: lazyPage('climateReport'),
  UsageReport: lazyPage('usageReport'),
  ModelsReport: lazyPage('modelsReport'),
  QuarnReport: lazyPage('quarnReport'),
  ComplianceReport: lazyPage('complianceReport'),
  Logs: lazyPage('logs'),
  RequestLog: lazyPage('requestLog'),
  AuditLog: lazyPage('auditLog'),
  RecallLog: lazyPage('recallLog'),
  Lab: lazyPage('lab'),
  Help: lazyPage('help'),
  HelpDemo: lazyPage('helpDemo'),
  CreditBalance: lazyPage('creditBalance'),
  Settings: lazyPage('settings'),
  Profile: lazyPage('profile'),
};

export interface AccountStep {
  connected: boolean;
  welcomeCompleted: boolean;
}

// The signed-in pages by their address; any other address shows the chat.
const SIGNED_IN_PAGES: Readonly<Record<string, PageName>> = {
  '/knowledge': 'knowledge',
  '/settings/providers': 'providers',
  '/my-api-keys': 'myApiKeys',
  '/dashboard': 'dashboard',
  // "/savings" redirects to the dashboard.
  '/savings': 'dashboard',
  '/analytics': 'analytics',
  '/green-ai': 'greenAi',
  '/reports': 'reports',
  '/reports/klima': 'climateReport',
  '/reports/total': 'usageReport',
  '/reports/models': 'modelsReport',
  '/reports/quarn': 'quarnReport',
  '/reports/compliance': 'complianceReport',
  '/logs': 'logs',
  '/logs/requests': 'requestLog',
  '/logs/audit': 'auditLog',
  '/logs/recall': 'recallLog',
  '/lab': 'lab',
  '/help': 'help',
  '/help/demo': 'helpDemo',
  '/credit-balance': 'creditBalance',
  '/settings': 'settings',
  '/profile': 'profile',
};

// The page of the layout route that a signed-in window shows for an address.
function routedPage(pathname: string): PageName {
  if (pathname.startsWith('/settings/providers/')) return 'providerDetail';
  return SIGNED_IN_PAGES[pathname] ?? 'chat';
}

// The pages the route guards will show for a window address, by the same rules as the guards.
export function firstScreenPages(pathname: string, step: AccountStep): PageName[] {
  if (pathname === '/quickchat') return ['quickchat'];
  if (!step.connected) return ['onboarding'];
  if (!step.welcomeCompleted) return ['welcome'];
  return ['layout', routedPage(pathname)];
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

// After a screen has shown: the next screens' modules (and, on the chat and the quick chat, the
// page's parts its first frame does without: on the chat, the typesetter as well, for the formulas
// of the open conversation) load while the window is idle.
export function preloadNextScreens(shown: readonly PageName[]): () => void {
  const next = nextScreenPages(shown);
  const chat = shown.includes('chat');
  const quickChat = shown.includes('quickchat');
  return whenIdle(() => {
    loadPages(next);
    // From the page's own module, which is here once the page has shown.
    if (quickChat) import('../chat/QuickChat').then((m) => m.preloadQuickChatParts(), warn);
    if (!chat) return;
    import('../chat/ChatView').then((m) => m.preloadChatModules(), warn);
  });
}
