// The frame of the signed-in application around the layout route's page: title bar, banners, menu
// bar, navigation sidebar (not on the chat page, which has its own), status footer and overlays.
// F1 anywhere toggles the page-help drawer (in the main window). The session banner, the account's
// suspension and rate-limit banners, the sign-out confirmation, the welcome-back greeting and the
// page-help drawer belong to other areas: the application root hands them in. The buy-credits
// dialog is a module of its own, loaded once the layout has painted (`layoutParts`) or at once when
// the dialog is asked for before then; so are the menus' entries, and the navigation sidebar,
// which the chat does not show: every other page waits for it (`loadSidebar`) before it shows.
import { useEffect, type ReactNode } from 'react';
import { Outlet, useLocation } from 'react-router';
import { loadPageTexts } from '../i18n/language';
import { layoutSlot } from '../lib/seams/layoutSlots';
import { getCurrentWindow } from '../shell/window';
import { usePageHelpStore } from '../stores/pageHelpStore';
import { useSettingsStore } from '../stores/settingsStore';
import { deferredDialog, deferredPart } from '../ui/deferred';
import { MenuBar, menuContents } from './MenuBar';
import { StatusFooter } from './StatusFooter';
import { TitleBar } from './TitleBar';

// F1 toggles the page-help drawer and never reaches the web view. Only the main window shows the
// drawer.
export function usePageHelpHotkey() {
  useEffect(() => {
    if (getCurrentWindow().label !== 'main') return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'F1') return;
      event.preventDefault();
      usePageHelpStore.getState().toggleHelp();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}

const buyCreditsDialog = deferredPart(() => import('./BuyCreditsModal').then((m) => m.BuyCreditsModal));

// The sidebar names pages, in the other pages' texts: it waits for those as well.
const sidebar = deferredPart(() =>
  Promise.all([import('./Sidebar'), loadPageTexts()]).then(([m]) => m.Sidebar),
);

export const loadSidebar = sidebar.load;

// The parts of the layout the chat's first frame does not draw.
export const layoutParts = [buyCreditsDialog, sidebar, menuContents] as const;

const BuyCreditsDialog = deferredDialog(
  buyCreditsDialog,
  'buy-credits dialog',
  () => useSettingsStore((s) => s.showBuyCreditsModal),
  () => useSettingsStore.getState().setShowBuyCreditsModal(false),
);

export interface AppLayoutProps {
  sessionBanner?: ReactNode;
  suspensionBanner?: ReactNode;
  rateLimitBanner?: ReactNode;
  logoutConfirm?: ReactNode;
  welcomeBack?: ReactNode;
  pageHelpDrawer?: ReactNode;
}

export function AppLayout({
  sessionBanner,
  suspensionBanner,
  rateLimitBanner,
  logoutConfirm,
  welcomeBack,
  pageHelpDrawer,
}: AppLayoutProps) {
  const { pathname } = useLocation();
  usePageHelpHotkey();
  const UpdateBanner = layoutSlot('UpdateBanner');

  return (
    <div className="flex h-full flex-col overflow-hidden bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <TitleBar />
      <UpdateBanner />
      {sessionBanner}
      {suspensionBanner}
      {rateLimitBanner}
      <div className="h-8 shrink-0 border-b border-tarvo-light-border bg-tarvo-light-bg px-1.5 py-1 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
        <MenuBar />
      </div>
      <div className="flex min-h-0 flex-1">
        {pathname !== '/chat' && <sidebar.Part />}
        <main className="min-w-0 flex-1 overflow-auto">
          <Outlet />
        </main>
      </div>
      <StatusFooter />
      <BuyCreditsDialog />
      {logoutConfirm}
      {welcomeBack}
      {pageHelpDrawer}
    </div>
  );
}
