// The layout route's page: the main layout with the session banner and the sign-out confirmation
// of sign-in, the account's suspension and rate-limit banners, the welcome-back greeting of
// onboarding and the page-help drawer of help in their places. The drawer and its page manual load
// the first time the drawer opens, in the main window only.
import { lazy, Suspense } from 'react';
import { RateLimitBanner } from '../account/RateLimitBanner';
import { SuspensionBanner } from '../account/SuspensionBanner';
import { LogoutConfirmDialog } from '../auth/LogoutConfirmDialog';
import { SessionWarningBanner } from '../auth/SessionWarningBanner';
import { AppLayout } from '../layout/AppLayout';
import { loadPageTexts } from '../i18n/language';
import { WelcomeBackToast } from '../onboarding/WelcomeBackToast';
import { getCurrentWindow } from '../shell/window';
import { usePageHelpStore } from '../stores/pageHelpStore';

// The page manual speaks of every page, so the drawer waits for the other pages' texts as well.
const LoadedPageHelpDrawer = lazy(() =>
  Promise.all([import('../help/PageHelpDrawer'), loadPageTexts()]).then(([m]) => ({ default: m.PageHelpDrawer })),
);

function PageHelp() {
  const isOpen = usePageHelpStore((s) => s.isOpen);
  if (!isOpen || getCurrentWindow().label !== 'main') return null;
  return (
    <Suspense fallback={null}>
      <LoadedPageHelpDrawer />
    </Suspense>
  );
}

export function SignedInLayout() {
  return (
    <AppLayout
      sessionBanner={<SessionWarningBanner />}
      suspensionBanner={<SuspensionBanner />}
      rateLimitBanner={<RateLimitBanner />}
      logoutConfirm={<LogoutConfirmDialog />}
      welcomeBack={<WelcomeBackToast />}
      pageHelpDrawer={<PageHelp />}
    />
  );
}
