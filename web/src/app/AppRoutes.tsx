// The route table and its guards. A user who is not connected is sent to sign-in, a connected
// user who has not finished the get-started step to that step; "/quickchat" has no guard. Every
// redirect replaces the current history entry.
//
// The pages are modules of their own, loaded on demand (routeModules); while one is still loading
// the window shows its plain background.
import { Suspense, useEffect } from 'react';
import { Navigate, Route, Routes, useLocation } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../stores/settingsStore';
import { firstScreenPages, Pages, preloadNextScreens } from './routeModules';

function useAccountStep() {
  return useSettingsStore(
    useShallow((s) => ({ connected: s.isConnectedToOmbrix, welcomeCompleted: s.welcomeCompleted })),
  );
}

function OnboardingRoute() {
  const { connected, welcomeCompleted } = useAccountStep();
  if (connected) return <Navigate to={welcomeCompleted ? '/chat' : '/welcome'} replace />;
  return <Pages.Onboarding />;
}

function WelcomeRoute() {
  const { connected, welcomeCompleted } = useAccountStep();
  if (!connected) return <Navigate to="/onboarding" replace />;
  if (welcomeCompleted) return <Navigate to="/chat" replace />;
  return <Pages.Welcome />;
}

function LayoutRoute() {
  const { connected, welcomeCompleted } = useAccountStep();
  if (!connected) return <Navigate to="/onboarding" replace />;
  if (!welcomeCompleted) return <Navigate to="/welcome" replace />;
  return <Pages.Layout />;
}

// Once a screen shows, the modules of the screens it leads to load in the background.
function useNextScreenPreload() {
  const { pathname } = useLocation();
  const { connected, welcomeCompleted } = useAccountStep();
  useEffect(
    () => preloadNextScreens(firstScreenPages(pathname, { connected, welcomeCompleted })),
    [pathname, connected, welcomeCompleted],
  );
}

export function AppRoutes() {
  useNextScreenPreload();
  return (
    <Suspense fallback={null}>
      <Routes>
        <Route path="/onboarding" element={<OnboardingRoute />} />
        <Route path="/welcome" element={<WelcomeRoute />} />
        <Route path="/quickchat" element={<Pages.QuickChat />} />
        <Route element={<LayoutRoute />}>
          <Route path="/chat" element={<Pages.Chat />} />
          <Route path="/knowledge" element={<Pages.Knowledge />} />
          <Route path="/settings/providers" element={<Pages.Providers />} />
          <Route path="/settings/providers/:slug" element={<Pages.ProviderDetail />} />
          <Route path="/my-api-keys" element={<Pages.MyApiKeys />} />
          <Route path="/dashboard" element={<Pages.Dashboard />} />
          <Route path="/analytics" element={<Pages.Analytics />} />
          <Route path="/green-ai" element={<Pages.GreenAi />} />
          <Route path="/reports" element={<Pages.Reports />} />
          <Route path="/reports/klima" element={<Pages.ClimateReport />} />
          <Route path="/reports/total" element={<Pages.UsageReport />} />
          <Route path="/reports/models" element={<Pages.ModelsReport />} />
          <Route path="/reports/quarn" element={<Pages.QuarnReport />} />
          <Route path="/reports/compliance" element={<Pages.ComplianceReport />} />
          <Route path="/logs" element={<Pages.Logs />} />
          <Route path="/logs/requests" element={<Pages.RequestLog />} />
          <Route path="/logs/audit" element={<Pages.AuditLog />} />
          <Route path="/logs/recall" element={<Pages.RecallLog />} />
          <Route path="/lab" element={<Pages.Lab />} />
          <Route path="/help" element={<Pages.Help />} />
          <Route path="/help/demo" element={<Pages.HelpDemo />} />
          <Route path="/credit-balance" element={<Pages.CreditBalance />} />
          <Route path="/settings" element={<Pages.Settings />} />
          <Route path="/profile" element={<Pages.Profile />} />
          <Route path="/savings" element={<Navigate to="/dashboard" replace />} />
          <Route path="*" element={<Navigate to="/chat" replace />} />
        </Route>
      </Routes>
    </Suspense>
  );
}
