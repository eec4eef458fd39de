// Renewal of the session with its refresh token: one renewal at a time across the windows (the
// refresh lock), on demand and in the background, and the notice of a sign-out in another window.
import { hostHttpRequest, type HttpResult } from '../../shell/http';
import {
  checkIdToken,
  CLIENT_ID,
  decodeJwtPayload,
  logText,
  parseTokenResponse,
  scrubbedError,
  scrubSecrets,
  tokenSecrets,
  type TokenResponse,
} from './authProtocol';
import { getCredential } from './credentials';
import { localStorageLease, withCrossWindowLock, type CrossWindowLock } from '../crossWindowLock';
import { getPortalBaseUrl } from '../portalAddress';
import {
  EXPIRES_AT_KEY,
  ID_TOKEN,
  REFRESH_TOKEN,
  clearStoredTokens,
  persistTokens,
  readAccessToken,
  readExpiry,
  setSessionWarning,
} from './tokenStore';

export const TOKEN_TIMEOUT_MS = 30_000;

export const RENEW_TICK_MS = 60_000;

const RENEW_WINDOW_MS = 120_000;

const RENEW_FAILURE_CAP = 5;

export const SIGNED_OUT_WHILE_RENEWING_TEXT = 'Signed out while renewing; the new tokens were dropped';

export function withTimeout<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error(text)), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

export function postForm(url: string, fields: [string, string][]): Promise<HttpResult> {
  return hostHttpRequest({
    url,
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' },
    body: new URLSearchParams(fields).toString(),
  });
}

// --- renewal --------------------------------------------------------------------------------

// A 400 or 401 from the token endpoint means the refresh token itself is refused (expired,
// revoked, rotated out): renewing again cannot help, so the session ends. Any other answer may
// pass and leaves the session in place.
function refusesRefreshToken(status: number): boolean {
  return status === 400 || status === 401;
}

interface RenewalState {
  refresh: string | null;
  expiresAt: string | null;
}

async function readRenewalState(): Promise<RenewalState> {
  let expiresAt: string | null = null;
  try {
    expiresAt = localStorage.getItem(EXPIRES_AT_KEY);
  } catch {
    // Read as absent.
  }
  return { refresh: await getCredential(REFRESH_TOKEN), expiresAt };
}

// True when another window renewed while this one waited for the lock: its refresh token was
// rotated, or its expiry moved and is no longer near.
function renewedElsewhere(before: RenewalState, now: RenewalState): boolean {
  if (now.refresh === null) return false;
  if (now.refresh !== before.refresh) return true;
  if (now.expiresAt === before.expiresAt || now.expiresAt === null) return false;
  const expiry = Number.parseInt(now.expiresAt, 10);
  return !Number.isNaN(expiry) && Date.now() < expiry - RENEW_WINDOW_MS;
}

function storedSubject(): Promise<string | undefined> {
  return getCredential(ID_TOKEN)
    .then((token) => {
      const sub = token === null ? undefined : decodeJwtPayload(token)?.sub;
      return typeof sub === 'string' ? sub : undefined;
    })
    .catch(() => undefined);
}

async function refreshWith(refreshToken: string | null): Promise<void> {
  if (!refreshToken) throw new Error('No refresh token available — login required');
  const known = [refreshToken];
  let reply: HttpResult;
  try {
    reply = await withTimeout(
      postForm(`${getPortalBaseUrl()}connect/token`, [
        ['grant_type', 'refresh_token'],
        ['refresh_token', refreshToken],
        ['client_id', CLIENT_ID],
      ]),
      TOKEN_TIMEOUT_MS,
      'Token endpoint timed out after 30s',
    );
  } catch (error) {
    throw new Error(`Refresh request failed: ${logText(error, known)}`);
  }
  const receivedAt = Date.now();
  if (reply.status !== 200) {
    const excerpt = scrubSecrets(reply.body.slice(0, 300), known);
    if (!refusesRefreshToken(reply.status)) {
      throw new Error(`Refresh failed (${reply.status}), session kept: ${excerpt}`);
    }
    // Refused: unless another window has rotated the token in the meantime, the session is over.
    const stored = await getCredential(REFRESH_TOKEN).catch(() => refreshToken);
    if (stored !== null && stored !== refreshToken) {
      console.info('[auth] refresh token was renewed by another window; keeping its tokens');
      return;
    }
    await clearStoredTokens();
    throw new Error(`Refresh rejected (${reply.status}): ${excerpt}`);
  }
  let tokens: TokenResponse;
  try {
    tokens = parseTokenResponse(reply, 'refresh_token');
    known.push(...tokenSecrets(tokens));
    if (tokens.id_token !== undefined) {
      const sub = await storedSubject();
      checkIdToken(tokens.id_token, sub === undefined ? {} : { sub }, receivedAt);
    }
  } catch (error) {
    throw scrubbedError(error, known);
  }
  // The request took a while: when the stored session is no longer the one renewed (signed out,
  // or replaced by a new sign-in, in any window), its result must not bring it back.
  const stored = await getCredential(REFRESH_TOKEN);
  if (stored !== refreshToken) {
    if (stored === null) throw new Error(SIGNED_OUT_WHILE_RENEWING_TEXT);
    console.info('[auth] the stored session changed while renewing; result dropped');
    return;
  }
  await persistTokens(tokens, { receivedAt, newSession: false });
}

const REFRESH_LOCK_NAME = 'tvq-auth-refresh';
const LEASE_KEY = 'tvq_auth_refresh_lease';
const LOCK_BUSY_TEXT = 'Refresh request failed: another window is still renewing';

// No other window of the program renews at the same time: both share the credential store, and
// with refresh-token rotation a second renewal with the same token would be refused (and may make
// the portal revoke the whole token family). Web Locks where present, else a lease in local
// storage lasting longer than one renewal can take (its request times out after 30 s); without
// usable local storage there is nothing to share a lease through and the renewal runs.
const REFRESH_LOCK: CrossWindowLock = {
  webLockName: REFRESH_LOCK_NAME,
  leaseStore: localStorageLease(LEASE_KEY),
  leaseMs: 45_000,
  waitMs: 45_000,
  onStoreFailure: 'run-unlocked',
};

export async function withRefreshLock<T>(work: () => Promise<T>): Promise<T> {
  const outcome = await withCrossWindowLock(REFRESH_LOCK, work);
  if (!outcome.ran) throw new Error(LOCK_BUSY_TEXT);
  return outcome.value;
}

let refreshInFlight: Promise<void> | null = null;

async function refreshUnderLock(): Promise<void> {
  const before = await readRenewalState();
  await withRefreshLock(async () => {
    const now = await readRenewalState();
    if (renewedElsewhere(before, now)) {
      console.debug('[auth] tokens were renewed by another window');
      return;
    }
    await refreshWith(now.refresh);
  });
}

// Renews the tokens with the stored refresh token; completes when the new ones are stored.
// Callers in one window share one renewal; windows take turns.
export function refreshTokens(): Promise<void> {
  if (refreshInFlight === null) {
    refreshInFlight = refreshUnderLock()
      .catch((error: unknown) => {
        throw scrubbedError(error, []);
      })
      .finally(() => {
        refreshInFlight = null;
      });
  }
  return refreshInFlight;
}

// --- the background renewal -----------------------------------------------------------------

let renewTimer: ReturnType<typeof setInterval> | null = null;
let renewFailures = 0;
let renewTickRunning = false;

async function renewTick(): Promise<void> {
  const expiry = readExpiry();
  if (expiry === null || Number.isNaN(expiry)) return;
  const failures = renewFailures;
  if (failures > 0 && Math.random() >= 1 / 2 ** Math.min(failures, RENEW_FAILURE_CAP)) return;
  if (Date.now() < expiry - RENEW_WINDOW_MS) return;
  try {
    await refreshTokens();
    console.debug('[auth] silent renew OK');
    renewFailures = 0;
  } catch (error) {
    renewFailures += 1;
    console.warn(`[auth] silent renew failed (attempt ${renewFailures}):`, logText(error));
    if (renewFailures >= RENEW_FAILURE_CAP) {
      console.warn('[auth] silent renew giving up — user must re-authenticate');
      stopSilentRenewTimer();
      setSessionWarning(true);
    }
  }
}

export function startSilentRenewTimer(): void {
  if (renewTimer !== null) return;
  renewFailures = 0;
  renewTimer = setInterval(() => {
    // A renewal that outlasts a tick is not started twice, nor counted twice.
    if (renewTickRunning) return;
    renewTickRunning = true;
    void renewTick().finally(() => {
      renewTickRunning = false;
    });
  }, RENEW_TICK_MS);
}

export function stopSilentRenewTimer(): void {
  if (renewTimer === null) return;
  clearInterval(renewTimer);
  renewTimer = null;
}

// Calls `onSignedOut` when the session ends in another window: the expiry entry goes with the
// tokens (or the whole storage is cleared) and no access token is stored any more. This window's
// renewal timer stops first. Answers a function that stops watching.
export function watchSignOutElsewhere(
  onSignedOut: () => void,
  target: Window = window,
): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key !== null && (event.key !== EXPIRES_AT_KEY || event.newValue !== null)) return;
    readAccessToken()
      .then((token) => {
        if (token !== null) return;
        stopSilentRenewTimer();
        onSignedOut();
      })
      .catch((error: unknown) => console.warn('[auth] sign-out check failed:', logText(error)));
  };
  target.addEventListener('storage', onStorage);
  return () => target.removeEventListener('storage', onStorage);
}
