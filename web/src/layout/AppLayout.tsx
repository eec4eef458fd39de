// The frame of the signed-in application around the layout route's page: title bar, banners, menu
// bar, navigation sidebar (not on the chat page, which has its own), status footer and overlays.
// F1 anywhere toggles the page-help drawer.
import { useEffect } from 'react';
import { Outlet, useLocation } from 'react-router';
import { layoutSlot } from '../lib/seams/layoutSlots';
import { togglePageHelp } from '../lib/seams/pageHelp';
import { MenuBar } from './MenuBar';
import { Sidebar } from './Sidebar';
import { StatusFooter } from './StatusFooter';
import { TitleBar } from './TitleBar';

function usePageHelpKey() {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'F1') return;
      event.preventDefault();
      togglePageHelp();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);
}

export function AppLayout() {
  const { pathname } = useLocation();
  usePageHelpKey();
  const UpdateBanner = layoutSlot('UpdateBanner');
  const SessionWarningBanner = layoutSlot('SessionWarningBanner');
  const SuspensionBanner = layoutSlot('SuspensionBanner');
  const RateLimitBanner = layoutSlot('RateLimitBanner');
  const BuyCreditsModal = layoutSlot('BuyCreditsModal');
  const LogoutConfirmDialog = layoutSlot('LogoutConfirmDialog');
  const WelcomeBackToast = layoutSlot('WelcomeBackToast');
  const PageHelpDrawer = layoutSlot('PageHelpDrawer');

  return (
    <div className="flex h-full flex-col overflow-hidden bg-tarvo-light-bg text-tarvo-light-text dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text">
      <TitleBar />
      <UpdateBanner />
      <SessionWarningBanner />
      <SuspensionBanner />
      <RateLimitBanner />
      <div className="h-8 shrink-0 border-b border-tarvo-light-border bg-tarvo-light-bg px-1.5 py-1 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg">
        <MenuBar />
      </div>
      <div className="flex min-h-0 flex-1">
        {pathname !== '/chat' && <Sidebar />}
        <div className="min-w-0 flex-1 overflow-auto">
          <Outlet />
        </div>
      </div>
      <StatusFooter />
      <BuyCreditsModal />
      <LogoutConfirmDialog />
      <WelcomeBackToast />
      <PageHelpDrawer />
    </div>
  );
}
