// The interface's sign-out: the audit record, the session, the proxy key, the window's stores and
// the account fields of the settings store, then the sign-in page. Provider keys, the local
// database and the other settings stay; the next sign-in decides what becomes of the rows.
import { useCallback } from 'react';
import { useNavigate } from 'react-router';
import { logAuditEvent } from '../lib/reports/auditService';
import { deleteCredential } from '../lib/auth/credentials';
import { useChatStore } from '../stores/chatStore';
import { useKnowledgeStore } from '../stores/knowledgeStore';
import { useLabStore } from '../stores/labStore';
import { useSettingsStore } from '../stores/settingsStore';

export type Navigate = (to: string, options: { replace: boolean }) => void | Promise<void>;

function reset(what: string, work: () => void): void {
  try {
    work();
  } catch (error) {
    console.warn(`[performLogout] ${what} reset failed:`, error);
  }
}

export async function performLogout(navigate: Navigate): Promise<void> {
  try {
    await logAuditEvent('auth', 'auth.logout');
  } catch {
    // The audit record is not worth keeping the user signed in.
  }
  try {
    const { logout } = await import('../lib/account/authService');
    await logout();
  } catch (error) {
    console.warn('[performLogout] authService.logout failed:', error);
  }
  try {
    await deleteCredential('TARVO_API_KEY');
  } catch (error) {
    console.warn('[performLogout] keychain purge failed:', error);
  }

  resetSignedOutWindow();
  useSettingsStore.getState().setShowLogoutConfirm(false);

  await navigate('/onboarding', { replace: true });
}

// What a window keeps of a session that has ended, here or in another window, goes: the window's
// stores and the account fields of the settings store. The route guards then show the sign-in.
export function resetSignedOutWindow(): void {
  reset('chat store', () => useChatStore.getState().resetForLogout());
  reset('lab store', () => useLabStore.getState().resetForLogout());
  reset('knowledge store', () => useKnowledgeStore.getState().resetForLogout());

  const settings = useSettingsStore.getState();
  settings.setConnectedToOmbrix(false);
  settings.setTarvoApiKey('');
  settings.setUserEmail('');
  settings.setUserName('');
  settings.setCreditBalance(0);
  settings.setEnterpriseDiscount(null, null, null);
  settings.setSessionWarning(false);
  settings.setWelcomeBackPending(false);
  settings.setRateLimitInfo(null);
  useSettingsStore.setState({ providerKeys: [] });
}

// `performLogout` for a component: it navigates, so it needs the router.
export function usePerformLogout(): () => Promise<void> {
  const navigate = useNavigate();
  return useCallback(() => performLogout(navigate), [navigate]);
}
