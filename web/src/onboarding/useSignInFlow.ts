// The sign-in page's sequence: one attempt at a time, through the system browser or a handoff code
// from a deep link; then the identity written to the local database, the store connected and the
// next page. Every step is written to the sign-in trace. An attempt that was cancelled keeps no
// say: whatever it reports later is ignored, so a new attempt is not disturbed by it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { carryForwardHistoryOnLogin, fetchProfile, fetchTarvoKey } from '../lib/account/account';
import { hydrateSecretsFromKeychain } from '../stores/accountActions';
import { fetchExchangeRates } from '../stores/billingActions';
import { logAuditEvent } from '../lib/reports/auditService';
import {
  appendSignInTrace,
  clearSignInTrace,
  getIdTokenClaims,
  OIDC_STATE_KEY,
  OIDC_VERIFIER_KEY,
  readSignInTrace,
} from '../lib/auth/auth';
import {
  cancelLogin,
  HANDOFF_DECLINED_TEXT,
  login,
  signInWithHandoffCode,
  type HandoffAccount,
} from '../lib/auth/signIn';
import { discardStoredTokens } from '../lib/auth/tokenStore';
import { startSilentRenewTimer } from '../lib/auth/tokenRefresh';
import { getDb } from '../lib/persistence/db';
import { getCurrentWindow } from '../shell/window';
import { useChatStore } from '../stores/chatStore';
import { useKnowledgeStore } from '../stores/knowledgeStore';
import { useSettingsStore } from '../stores/settingsStore';

export type SignInPhase = 'idle' | 'opening' | 'awaiting' | 'error';

// How long the page waits for the proxy key and the profile after a sign-in.
const BACKGROUND_WAIT_MS = 10_000;

// The dictionary key of the text shown for a failed sign-in.
export function signInErrorKey(message: string): string {
  const text = message.toLowerCase();
  if (text.includes('timed out')) return 'onboarding.errorTimeout';
  if (text.includes('state mismatch')) return 'onboarding.errorState';
  if (text.includes('network') || text.includes('fetch') || text.includes('request failed')) {
    return 'onboarding.errorNetwork';
  }
  return 'onboarding.error';
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

const NO_ANSWER = Symbol('no answer');

// `work`, or NO_ANSWER when it has not answered within `ms`.
function within<T>(work: Promise<T>, ms: number): Promise<T | typeof NO_ANSWER> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<typeof NO_ANSWER>((resolve) => {
    timer = setTimeout(() => resolve(NO_ANSWER), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

async function focusTvqWindow(): Promise<void> {
  const current = getCurrentWindow();
  try {
    await current.unminimize();
  } catch {
    // Not minimized, or the window manager would not say.
  }
  try {
    await current.setFocus();
  } catch (error) {
    console.warn('[onboarding] focus TVQ window failed:', error);
  }
}

const IDENTITY_WRITE = 'INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)';

async function writeIdentity(userId: string, email: string): Promise<void> {
  const db = await getDb();
  await carryForwardHistoryOnLogin(userId, email);
  await db.execute(IDENTITY_WRITE, ['USER_ID', userId]);
  await db.execute(IDENTITY_WRITE, ['USER_EMAIL', email]);
  const rows = await db.select<{ value: string | null }[]>(
    "SELECT value FROM settings WHERE key = 'USER_ID'",
  );
  const readBack = rows[0]?.value ?? '';
  if (readBack !== userId) {
    throw new Error(`USER_ID write verification failed (wrote "${userId}", read back "${readBack}")`);
  }
}

// Work that follows a sign-in in the background; each part on its own, none awaited by the page.
function startBackgroundWork(): void {
  const settings = () => useSettingsStore.getState();
  Promise.all([
    useChatStore.getState().loadFromDb(),
    useKnowledgeStore.getState().loadDocuments(),
  ]).catch((error: unknown) =>
    console.warn('[onboarding] store reload failed:', error),
  );
  void logAuditEvent('auth', 'auth.login.success').catch(() => undefined);
  void within(fetchTarvoKey(), BACKGROUND_WAIT_MS)
    .then((key) => {
      if (key === NO_ANSWER || !key) {
        console.warn('[onboarding] No TARVO key returned within 10s — user must set manually');
        return;
      }
      settings().setTarvoApiKey(key);
    })
    .catch((error: unknown) => console.warn('[onboarding] fetchTarvoKey failed:', error));
  void within(fetchProfile(), BACKGROUND_WAIT_MS)
    .then((profile) => {
      if (profile === NO_ANSWER) throw new Error('no profile within 10s');
      if (!profile) return;
      const language = profile.preferredLanguage;
      if ((language === 'en' || language === 'nb') && language !== settings().language) {
        settings().setLanguage(language);
      }
      // The balance too: until it is known it reads as 0, and every model of the proxy would
      // show as disabled for low balance until the next refresh.
      settings().setCreditBalance(profile.creditBalance);
      settings().setBonusAndTotalAvailable(profile.bonusRemainingUsd, profile.totalAvailableUsd);
    })
    .catch((error: unknown) => console.warn('[onboarding] preferredLanguage fetch failed:', error));
}

type SignInOutcome =
  | { kind: 'done'; target: string }
  | { kind: 'failed'; errorKey: string }
  | { kind: 'abandoned' };

const ABANDONED: SignInOutcome = { kind: 'abandoned' };

// What follows the stored tokens: the window to the front, the identity from the ID token written,
// the window connected with the keys from the credential store, the renewal started. Answers the
// page to go to, the error to show when the sign-in must be undone, or that the attempt no longer
// counts.
async function finishSignIn(
  addTrace: (message: string) => void,
  abandoned: () => Promise<boolean>,
): Promise<SignInOutcome> {
  await focusTvqWindow();
  addTrace('focusTvqWindow done');

  const claims = await getIdTokenClaims();
  const sub = typeof claims?.sub === 'string' ? claims.sub : '';
  addTrace(`getIdTokenClaims done — sub=${sub ? sub.slice(0, 12) : 'NULL'}`);
  const email =
    (typeof claims?.email === 'string' && claims.email) ||
    (typeof claims?.preferred_username === 'string' && claims.preferred_username) ||
    '';
  if (await abandoned()) return ABANDONED;
  if (!sub) {
    addTrace('ABORT: id_token missing sub claim');
    console.error('[onboarding] id_token missing sub claim — aborting sign-in');
    return { kind: 'failed', errorKey: 'onboarding.error' };
  }

  addTrace('writing USER_ID/USER_EMAIL to SQLite');
  try {
    await writeIdentity(sub, email);
  } catch (error) {
    addTrace(`ABORT: SQLite write failed — ${messageOf(error)}`);
    console.error('[onboarding] SQLite identity write failed:', error);
    if (await abandoned()) return ABANDONED;
    return { kind: 'failed', errorKey: 'onboarding.errorDbWrite' };
  }
  addTrace('SQLite USER_ID/USER_EMAIL written + verified');
  if (await abandoned()) return ABANDONED;

  const settings = useSettingsStore.getState();
  settings.setConnectedToOmbrix(true);
  addTrace('setConnectedToOmbrix(true) called');
  if (email) settings.setUserEmail(email);

  try {
    await hydrateSecretsFromKeychain();
  } catch (error) {
    console.warn('[onboarding] hydrateSecretsFromKeychain failed:', error);
  }
  addTrace('hydrateSecretsFromKeychain completed');

  startSilentRenewTimer();
  // The start-up fetched no rates while signed out; amounts shown from now on use the portal's.
  void fetchExchangeRates();
  const target = useSettingsStore.getState().welcomeCompleted ? '/chat' : '/welcome';
  return { kind: 'done', target };
}

export interface SignInFlow {
  phase: SignInPhase;
  // Dictionary key of the error shown, or empty.
  errorKey: string;
  trace: string[];
  // How the running attempt signs in, or null when none runs.
  via: 'browser' | 'handoff' | null;
  // The account a handoff code names, while the user has not said whether to sign in as it.
  pendingAccount: HandoffAccount | null;
  answerAccount(accepted: boolean): void;
  handleSignIn(code?: string): Promise<void>;
  cancel(): void;
  addTrace(message: string): void;
  clearTrace(): void;
}

export function useSignInFlow(): SignInFlow {
  const navigate = useNavigate();
  const [phase, setPhase] = useState<SignInPhase>('idle');
  const [errorKey, setErrorKey] = useState('');
  const [trace, setTraceLines] = useState<string[]>(() => readSignInTrace());
  const [pendingAccount, setPendingAccount] = useState<HandoffAccount | null>(null);
  const [via, setVia] = useState<'browser' | 'handoff' | null>(null);
  const signingInRef = useRef(false);
  // The number of the attempt whose outcome counts; a cancel moves it on.
  const attemptRef = useRef(0);
  const answerRef = useRef<((accepted: boolean) => void) | null>(null);

  const addTrace = useCallback((message: string) => setTraceLines(appendSignInTrace(message)), []);
  const clearTrace = useCallback(() => {
    clearSignInTrace();
    setTraceLines([]);
  }, []);

  const answerAccount = useCallback((accepted: boolean) => {
    const answer = answerRef.current;
    answerRef.current = null;
    setPendingAccount(null);
    answer?.(accepted);
  }, []);

  // Asks "Sign in as …?"; a question still open when the page goes reads as no.
  const confirmAccount = useCallback(
    (account: HandoffAccount) =>
      new Promise<boolean>((resolve) => {
        answerRef.current = resolve;
        setPendingAccount(account);
      }),
    [],
  );
  useEffect(() => () => answerRef.current?.(false), []);

  const handleSignIn = useCallback(
    async (code?: string) => {
      if (signingInRef.current) return;
      signingInRef.current = true;
      const attempt = ++attemptRef.current;
      const current = () => attemptRef.current === attempt;
      let stored = false;
      // Stops an attempt that was cancelled meanwhile; what it stored goes again.
      const abandoned = async () => {
        if (current()) return false;
        if (stored) await discardStoredTokens();
        return true;
      };
      // A failure after the tokens were stored must not leave a half sign-in behind.
      const failAfterStore = async (key: string) => {
        setPhase('error');
        setErrorKey(key);
        await discardStoredTokens();
      };

      setErrorKey('');
      setPhase('opening');
      setVia(code ? 'handoff' : 'browser');
      try {
        sessionStorage.removeItem(OIDC_STATE_KEY);
        sessionStorage.removeItem(OIDC_VERIFIER_KEY);
      } catch {
        // Nothing stale to remove.
      }
      addTrace('handleSignIn START — clearing previous trace');
      clearTrace();
      addTrace('handleSignIn START — phase=opening');

      try {
        setPhase('awaiting');
        if (code) {
          addTrace('phase=awaiting → signInWithHandoffCode() (seamless SSO)');
          await signInWithHandoffCode(code, confirmAccount);
          stored = true;
          if (await abandoned()) return;
          addTrace('signInWithHandoffCode() resolved — tokens persisted to keychain');
        } else {
          addTrace('phase=awaiting → calling login()');
          await login();
          stored = true;
          if (await abandoned()) return;
          addTrace('login() resolved — tokens persisted to keychain');
        }

        const outcome = await finishSignIn(addTrace, abandoned);
        if (outcome.kind === 'abandoned') return;
        if (outcome.kind === 'failed') {
          await failAfterStore(outcome.errorKey);
          return;
        }
        void navigate(outcome.target, { replace: true });
        addTrace(`finishOnboarding() returned — navigate(${outcome.target}) fired`);

        startBackgroundWork();
      } catch (error) {
        if (!current()) {
          if (stored) await discardStoredTokens();
          return;
        }
        const message = messageOf(error);
        if (message === HANDOFF_DECLINED_TEXT) {
          addTrace('handoff declined — nothing stored');
          setPhase('idle');
          return;
        }
        addTrace(`CATCH: ${message.slice(0, 120)}`);
        console.error('[onboarding] Sign-in failed:', message);
        setPhase('error');
        setErrorKey(signInErrorKey(message));
        if (stored) await discardStoredTokens();
      } finally {
        if (current()) {
          addTrace('handleSignIn FINALLY (signingInRef = false)');
          signingInRef.current = false;
          setVia(null);
        }
      }
    },
    [addTrace, clearTrace, confirmAccount, navigate],
  );

  const cancel = useCallback(() => {
    // The running attempt no longer counts, whatever it reports later.
    attemptRef.current += 1;
    try {
      cancelLogin();
    } catch (error) {
      console.warn('[onboarding] cancelLogin failed:', error);
    }
    answerAccount(false);
    signingInRef.current = false;
    setVia(null);
    setPhase('idle');
    setErrorKey('');
  }, [answerAccount]);

  return {
    phase,
    errorKey,
    trace,
    via,
    pendingAccount,
    answerAccount,
    handleSignIn,
    cancel,
    addTrace,
    clearTrace,
  };
}
