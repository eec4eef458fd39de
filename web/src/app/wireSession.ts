// Puts the real sign-in session behind its hand-over points: the start-up chain's session, and the
// main layout's sign-out confirmation, session banner and welcome-back greeting.
import { LogoutConfirmDialog } from '../auth/LogoutConfirmDialog';
import { SessionWarningBanner } from '../auth/SessionWarningBanner';
import { syncUserIdFromIdToken } from '../lib/account';
import { isAuthenticated } from '../lib/auth';
import { startSilentRenewTimer, stopSilentRenewTimer } from '../lib/tokenRefresh';
import { setLayoutSlot } from '../lib/seams/layoutSlots';
import { setSession } from '../lib/seams/session';
import { WelcomeBackToast } from '../onboarding/WelcomeBackToast';

export function wireSession(): void {
  setSession({ isAuthenticated, startSilentRenewTimer, stopSilentRenewTimer, syncUserIdFromIdToken });
  setLayoutSlot('LogoutConfirmDialog', LogoutConfirmDialog);
  setLayoutSlot('SessionWarningBanner', SessionWarningBanner);
  setLayoutSlot('WelcomeBackToast', WelcomeBackToast);
}
