// The route table and its guards. A user who is not connected is sent to sign-in, a connected
// user who has not finished the get-started step to that step; "/quickchat" has no guard. Every
// redirect replaces the current history entry.
import { Navigate, Route, Routes } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { ChatView } from '../chat/ChatView';
import { QuickChat } from '../chat/QuickChat';
import { KnowledgeView } from '../knowledge/KnowledgeView';
import { AppLayout } from '../layout/AppLayout';
import { GetStartedView } from '../onboarding/GetStartedView';
import { OnboardingView } from '../onboarding/OnboardingView';
import { useSettingsStore } from '../stores/settingsStore';

function useAccountStep() {
  return useSettingsStore(
    useShallow((s) => ({ connected: s.isConnectedToOmbrix, welcomeCompleted: s.welcomeCompleted })),
  );
}

function OnboardingRoute() {
  const { connected, welcomeCompleted } = useAccountStep();
  if (connected) return <Navigate to={welcomeCompleted ? '/chat' : '/welcome'} replace />;
  return <OnboardingView />;
}

function WelcomeRoute() {
  const { connected, welcomeCompleted } = useAccountStep();
  if (!connected) return <Navigate to="/onboarding" replace />;
  if (welcomeCompleted) return <Navigate to="/chat" replace />;
  return <GetStartedView />;
}

function LayoutRoute() {
  const { connected, welcomeCompleted } = useAccountStep();
  if (!connected) return <Navigate to="/onboarding" replace />;
  if (!welcomeCompleted) return <Navigate to="/welcome" replace />;
  return <AppLayout />;
}

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/onboarding" element={<OnboardingRoute />} />
      <Route path="/welcome" element={<WelcomeRoute />} />
      <Route path="/quickchat" element={<QuickChat />} />
      <Route element={<LayoutRoute />}>
        <Route path="/chat" element={<ChatView />} />
        <Route path="/knowledge" element={<KnowledgeView />} />
        <Route path="/savings" element={<Navigate to="/dashboard" replace />} />
        <Route path="*" element={<Navigate to="/chat" replace />} />
      </Route>
    </Routes>
  );
}
