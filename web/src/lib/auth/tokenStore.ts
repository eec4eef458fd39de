// The session's three tokens in the credential store and the access token's expiry in local
// storage: written together once every check has passed, cleared together. The listeners of
// `sessionEvents` hear when the session banner should show and when this window signed out.
import { deleteCredential, getCredential, storeCredential } from './credentials';
import { logText, type TokenResponse } from './authProtocol';
import { reportSession } from './sessionEvents';

export const AUTH_TOKEN = 'AUTH_TOKEN';

export const REFRESH_TOKEN = 'REFRESH_TOKEN';

export const ID_TOKEN = 'ID_TOKEN';

const TOKEN_KEYS = [AUTH_TOKEN, REFRESH_TOKEN, ID_TOKEN] as const;

export const EXPIRES_AT_KEY = 'tvq_auth_expires_at';

// --- storing and clearing -------------------------------------------------------------------

export function setSessionWarning(on: boolean): void {
  reportSession({ kind: 'warning', on });
}

export async function persistTokens(
  reply: TokenResponse,
  options: { receivedAt: number; newSession: boolean },
): Promise<void> {
  await storeCredential(AUTH_TOKEN, reply.access_token);
  const accessBack = await getCredential(AUTH_TOKEN).catch(() => null);
  console.debug(`[auth] persistTokens: AUTH_TOKEN stored=${accessBack === reply.access_token}`);

  let warned = false;
  if (reply.refresh_token !== undefined) {
    await storeCredential(REFRESH_TOKEN, reply.refresh_token);
    const refreshBack = await getCredential(REFRESH_TOKEN).catch(() => null);
    if (!refreshBack) {
      console.warn(
        '[auth] persistTokens: REFRESH_TOKEN write verification failed — next silent renew will likely force re-auth',
      );
      setSessionWarning(true);
      warned = true;
    }
  } else if (options.newSession) {
    // A new session must not renew with a refresh token left over from another one.
    await deleteCredential(REFRESH_TOKEN);
  }
  if (reply.id_token !== undefined) await storeCredential(ID_TOKEN, reply.id_token);

  localStorage.setItem(EXPIRES_AT_KEY, String(options.receivedAt + reply.expires_in * 1000));
  console.info(`[auth] persistTokens: expires_in=${reply.expires_in}s`);
  if (!warned) setSessionWarning(false);
}

// Removes the three tokens and the expiry, each on its own; the settings store is not touched.
export async function discardStoredTokens(): Promise<void> {
  for (const key of TOKEN_KEYS) {
    try {
      await deleteCredential(key);
    } catch (error) {
      console.warn(`[auth] delete ${key} failed:`, logText(error));
    }
  }
  try {
    localStorage.removeItem(EXPIRES_AT_KEY);
  } catch {
    // Without local storage there is no expiry to remove.
  }
}

// Signs the window out: the tokens and the expiry, then tells the listeners, which drop the
// connection and the proxy key.
export async function clearStoredTokens(): Promise<void> {
  await discardStoredTokens();
  reportSession({ kind: 'signedOut' });
}

export function readExpiry(): number | null {
  let raw: string | null;
  try {
    raw = localStorage.getItem(EXPIRES_AT_KEY);
  } catch {
    return null;
  }
  if (raw === null) return null;
  const value = Number.parseInt(raw, 10);
  return Number.isNaN(value) ? Number.NaN : value;
}

export async function readAccessToken(): Promise<string | null> {
  return (await getCredential(AUTH_TOKEN)) || null;
}
