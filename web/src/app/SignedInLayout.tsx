// The layout route's page: the main layout with the session banner and the sign-out confirmation
// of sign-in, the account's suspension and rate-limit banners, the welcome-back greeting of
// onboarding and the page-help drawer of help in their places. The drawer and its page manual load
// the first time the drawer opens, in the main window only.
//
// The banners, the greeting and the confirmation show only on a condition, so the first frame
// does not draw them: they are modules of their own, which load (with the layout's own such
// parts) once the layout has painted and the window is idle, again on each change of page for a
// part that failed to arrive. The confirmation, asked for before then, loads at once.
import { lazy, Suspense, useEffect } from 'react';
import { useLocation } from 'react-router';
import { AppLayout, layoutParts } from '../layout/AppLayout';
import { loadPageTexts } from '../i18n/language';
import { whenIdle } from '../lib/whenIdle';
import { getCurrentWindow } from '../shell/window';
import { usePageHelpStore } from '../stores/pageHelpStore';
import { useSettingsStore } from '../stores/settingsStore';
import { deferredDialog, deferredPart, loadParts } from '../ui/deferred';

export { loadSidebar } from '../layout/AppLayout';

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

const sessionBanner = deferredPart(() => import('../auth/SessionWarningBanner').then((m) => m.SessionWarningBanner));
// The suspension notices are among the billing settings' texts, which are the other pages'.
const suspensionBanner = deferredPart(() =>
  Promise.all([import('../account/SuspensionBanner'), loadPageTexts()]).then(([m]) => m.SuspensionBanner),
);
const rateLimitBanner = deferredPart(() => import('../account/RateLimitBanner').then((m) => m.RateLimitBanner));
const welcomeBack = deferredPart(() => import('../onboarding/WelcomeBackToast').then((m) => m.WelcomeBackToast));
const logoutConfirm = deferredPart(() => import('../auth/LogoutConfirmDialog').then((m) => m.LogoutConfirmDialog));

const PARTS = [...layoutParts, sessionBanner, suspensionBanner, rateLimitBanner, welcomeBack, logoutConfirm];

const LogoutConfirm = deferredDialog(
  logoutConfirm,
  'sign-out confirmation',
  () => useSettingsStore((s) => s.showLogoutConfirm),
  () => useSettingsStore.getState().setShowLogoutConfirm(false),
);

export function SignedInLayout() {
  const { pathname } = useLocation();
  useEffect(() => whenIdle(() => loadParts(PARTS, 'layout')), [pathname]);
  return (
    <AppLayout
      sessionBanner={<sessionBanner.Part />}
      suspensionBanner={<suspensionBanner.Part />}
      rateLimitBanner={<rateLimitBanner.Part />}
      logoutConfirm={<LogoutConfirm />}
      welcomeBack={<welcomeBack.Part />}
      pageHelpDrawer={<PageHelp />}
    />
  );
}
