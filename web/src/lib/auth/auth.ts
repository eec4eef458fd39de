// The session at the maker's portal: a fresh access token for every portal caller, the stored ID
// token's claims, sign-out and the sign-in trace. The sign-in itself is in signIn.ts.
//
// No error message, console line or sign-in trace line carries a token or a code: every text that
// leaves here is scrubbed.
import {
  CLIENT_ID,
  decodeJwtPayload,
  logText,
  REDIRECT_URI,
  scrubSecrets,
  type IdTokenClaims,
} from './authProtocol';
import { getCredential } from './credentials';
import { getPortalOrigin } from '../portalAddress';
import { refreshTokens, stopSilentRenewTimer, withRefreshLock } from './tokenRefresh';
import { clearStoredTokens, discardStoredTokens, ID_TOKEN, readAccessToken, readExpiry } from './tokenStore';

const ON_DEMAND_WINDOW_MS = 60_000;

export const SIGNIN_TRACE_KEY = 'tvq_signin_trace';
const TRACE_MAX_LINES = 40;

export const OIDC_VERIFIER_KEY = 'tvq_oidc_code_verifier';
export const OIDC_STATE_KEY = 'tvq_oidc_state';
export const OIDC_NONCE_KEY = 'tvq_oidc_nonce';
// Where the OIDC client library keeps its sign-in state in session storage.
const LIBRARY_STATE_PREFIX = 'oidc.';

// A fresh access token, or null when nobody is signed in. Never fails.
export async function getAccessToken(): Promise<string | null> {
  try {
    const token = await readAccessToken();
    if (token === null) {
      console.warn('[auth] getAccessToken: AUTH_TOKEN not found in keychain');
      return null;
    }
    const expiry = readExpiry();
    if (expiry === null || Number.isNaN(expiry)) {
      console.warn(
        expiry === null
          ? '[auth] getAccessToken: no EXPIRES_AT, attempting one-shot refresh'
          : '[auth] getAccessToken: EXPIRES_AT is NaN, attempting one-shot refresh',
      );
      try {
        await refreshTokens();
        return await readAccessToken();
      } catch (error) {
        console.warn(
          '[auth] getAccessToken: refresh failed, returning stored token as-is:',
          logText(error),
        );
        return token;
      }
    }
    if (Date.now() >= expiry - ON_DEMAND_WINDOW_MS) {
      console.debug('[auth] getAccessToken: token near expiry, refreshing...');
      try {
        await refreshTokens();
        return await readAccessToken();
      } catch (error) {
        console.warn('[auth] on-demand refresh failed:', logText(error));
        return null;
      }
    }
    return token;
  } catch (error) {
    console.warn('[auth] getAccessToken failed:', logText(error));
    return null;
  }
}

export async function isAuthenticated(): Promise<boolean> {
  try {
    return (await readAccessToken()) !== null;
  } catch {
    return false;
  }
}

// The claims of the stored ID token, or null.
export async function getIdTokenClaims(): Promise<IdTokenClaims | null> {
  let token: string | null;
  try {
    token = await getCredential(ID_TOKEN);
  } catch {
    return null;
  }
  if (!token) return null;
  const claims = decodeJwtPayload(token);
  if (claims === null) console.warn('[auth] Failed to parse id_token:', 'not a readable JWT');
  return claims;
}

// --- sign-out -------------------------------------------------------------------------------

// Stale sign-in state in session storage: ours, and every entry the OIDC client library keeps
// under its prefix (age 0: whatever is there is stale once the user signs out). The library is
// needed for nothing else, so it loads only then.
async function clearStaleSignInState(): Promise<void> {
  const { OidcClient, WebStorageStateStore } = await import('oidc-client-ts');
  const client = new OidcClient({
    authority: getPortalOrigin(),
    client_id: CLIENT_ID,
    redirect_uri: REDIRECT_URI,
    stateStore: new WebStorageStateStore({ store: sessionStorage, prefix: LIBRARY_STATE_PREFIX }),
    staleStateAgeInSeconds: 0,
  });
  await client.clearStaleState();
  for (const key of [OIDC_VERIFIER_KEY, OIDC_STATE_KEY, OIDC_NONCE_KEY]) sessionStorage.removeItem(key);
}

export async function logout(): Promise<void> {
  stopSilentRenewTimer();
  await clearStoredTokens();
  // Once a renewal still running in another window has ended, whatever it wrote between its
  // check and its writes goes too.
  try {
    await withRefreshLock(discardStoredTokens);
  } catch (error) {
    console.warn('[auth] sign-out clean-up after renewals failed:', logText(error));
  }
  try {
    await clearStaleSignInState();
  } catch (error) {
    console.warn('[auth] clearStaleState on logout failed:', error);
  }
}

// --- the sign-in trace ----------------------------------------------------------------------

// The stored trace, oldest line first; an unreadable value reads as empty.
export function readSignInTrace(): string[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(SIGNIN_TRACE_KEY) ?? '[]');
    return Array.isArray(value) ? value.filter((line): line is string => typeof line === 'string') : [];
  } catch {
    return [];
  }
}

// Appends one line (scrubbed), keeps the last 40 and answers the list.
export function appendSignInTrace(message: string): string[] {
  const line = `[${new Date().toISOString().slice(11, 23)}] ${scrubSecrets(message)}`;
  console.warn('[signin-trace]', line);
  const lines = [...readSignInTrace(), line].slice(-TRACE_MAX_LINES);
  try {
    localStorage.setItem(SIGNIN_TRACE_KEY, JSON.stringify(lines));
  } catch {
    // The trace is a diagnostic; losing it changes nothing.
  }
  return lines;
}

export function clearSignInTrace(): void {
  try {
    localStorage.removeItem(SIGNIN_TRACE_KEY);
  } catch {
    // Nothing stored, nothing to clear.
  }
}

