// Sign-in at the maker's portal: OpenID Connect authorization code flow with PKCE (RFC 7636)
// through the system browser and the host's loopback listener, or a handoff code from a deep link.
// Only the sign-in screens need it; a signed-in start reads and renews the tokens (auth.ts,
// tokenRefresh.ts) without it.
//
// Nothing is stored before every check has passed. No error message, console line or sign-in
// trace line carries a token or a code: every text that leaves the sign-in is scrubbed.
import { invoke } from '../../shell/core';
import { hostHttpRequest } from '../../shell/http';
import { isAuthenticated, OIDC_NONCE_KEY, OIDC_STATE_KEY, OIDC_VERIFIER_KEY } from './auth';
import { buildAuthorizeUrl, checkCallback, createCodeChallenge, createCodeVerifier, randomHex } from './authorize';
import {
  checkIdToken,
  CLIENT_ID,
  isPlainObject,
  logText,
  parseTokenResponse,
  REDIRECT_URI,
  scrubbedError,
  tokenSecrets,
  type IdTokenClaims,
  type TokenResponse,
} from './authProtocol';
import { getPortalBaseUrl } from '../portalAddress';
import { postForm, TOKEN_TIMEOUT_MS, withRefreshLock, withTimeout } from './tokenRefresh';
import { discardStoredTokens, persistTokens } from './tokenStore';

const LOGIN_WAIT_SECS = 300;
// How long a new sign-in waits for the host to let go of a cancelled one (it notices a cancel
// within about 200 ms and then frees the listener's port).
const HOST_RELEASE_WAIT_MS = 3_000;

// The host's text for a cancelled sign-in; a cancelled attempt that finishes late fails with it.
export const CANCELLED_TEXT = 'OIDC callback cancelled by user';
export const HANDOFF_DECLINED_TEXT = 'Handoff sign-in declined by user';

// The account a handoff code signs in, as its ID token names it.
export interface HandoffAccount {
  email: string;
  name: string;
  sub: string;
}

// Asks the user whether to sign in as `account`; true keeps the tokens, false discards them.
export type ConfirmHandoffAccount = (account: HandoffAccount) => Promise<boolean>;

// A sign-in stores everything or nothing: when a write fails half-way, what it wrote goes again.
// Under the renewal lock, so that neither a renewal nor the clean-up of a sign-out in another
// window can write over the new session half-way.
async function persistNewSession(reply: TokenResponse, receivedAt: number): Promise<void> {
  await withRefreshLock(async () => {
    try {
      await persistTokens(reply, { receivedAt, newSession: true });
    } catch (error) {
      await discardStoredTokens();
      throw error;
    }
  });
}

// --- sign-in attempts -----------------------------------------------------------------------

interface Attempt {
  cancelled: boolean;
  // Values of this attempt that no message may show.
  secrets: string[];
}

let running: Attempt | null = null;
// Settles when the host's last `oidc_login` has answered, whatever the answer.
let hostLoginSettled: Promise<void> = Promise.resolve();

function beginAttempt(): Attempt {
  if (running !== null) running.cancelled = true;
  const attempt: Attempt = { cancelled: false, secrets: [] };
  running = attempt;
  return attempt;
}

function endAttempt(attempt: Attempt): void {
  if (running === attempt) running = null;
}

// A cancelled or superseded attempt goes no further, and in particular stores nothing.
function ensureLive(attempt: Attempt): void {
  if (attempt.cancelled || running !== attempt) throw new Error(CANCELLED_TEXT);
}

function settledWithin(work: Promise<void>, ms: number): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    void work.then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function writeSession(key: string, value: string): void {
  try {
    sessionStorage.setItem(key, value);
  } catch {
    // The checks use the attempt's own values; the entries are only a record of it.
  }
}

// Removes the attempt's three session-storage entries, unless a newer attempt has replaced them.
function removeSessionEntries(state: string): void {
  try {
    if (sessionStorage.getItem(OIDC_STATE_KEY) !== state) return;
    for (const key of [OIDC_VERIFIER_KEY, OIDC_STATE_KEY, OIDC_NONCE_KEY]) {
      sessionStorage.removeItem(key);
    }
  } catch {
    // Nothing to remove without session storage.
  }
}

function callbackUrlOf(answer: unknown): string {
  if (isPlainObject(answer) && typeof answer.url === 'string') return answer.url;
  throw new Error('OIDC login answer is malformed');
}

async function exchangeAuthorizationCode(code: string, verifier: string): Promise<TokenResponse> {
  const reply = await withTimeout(
    postForm(`${getPortalBaseUrl()}connect/token`, [
      ['grant_type', 'authorization_code'],
      ['code', code],
      ['redirect_uri', REDIRECT_URI],
      ['client_id', CLIENT_ID],
      ['code_verifier', verifier],
    ]),
    TOKEN_TIMEOUT_MS,
    'Token endpoint timed out after 30s',
  );
  return parseTokenResponse(reply, 'authorization_code');
}

// Signs in through the system browser; completes when the tokens are stored.
export async function login(): Promise<void> {
  // A sign-in still waiting at the host would keep the listener's port.
  if (running !== null && !running.cancelled) cancelLogin();
  const attempt = beginAttempt();
  await settledWithin(hostLoginSettled, HOST_RELEASE_WAIT_MS);
  const verifier = createCodeVerifier();
  const state = randomHex();
  const nonce = randomHex();
  attempt.secrets.push(verifier, state, nonce);
  try {
    ensureLive(attempt);
    const challenge = await createCodeChallenge(verifier);
    writeSession(OIDC_VERIFIER_KEY, verifier);
    writeSession(OIDC_STATE_KEY, state);
    writeSession(OIDC_NONCE_KEY, nonce);

    const call = invoke<unknown>('oidc_login', {
      url: buildAuthorizeUrl({ state, nonce, challenge }),
      timeoutSecs: LOGIN_WAIT_SECS,
    });
    hostLoginSettled = call.then(
      () => undefined,
      () => undefined,
    );
    let answer: unknown;
    try {
      answer = await call;
    } catch (error) {
      ensureLive(attempt);
      throw error;
    }
    ensureLive(attempt);

    const code = checkCallback(callbackUrlOf(answer), state);
    attempt.secrets.push(code);
    const reply = await exchangeAuthorizationCode(code, verifier);
    const receivedAt = Date.now();
    attempt.secrets.push(...tokenSecrets(reply));
    checkIdToken(reply.id_token, { nonce }, receivedAt);
    ensureLive(attempt);
    await persistNewSession(reply, receivedAt);
  } catch (error) {
    throw scrubbedError(error, attempt.secrets);
  } finally {
    removeSessionEntries(state);
    endAttempt(attempt);
  }
}

function claimText(claims: IdTokenClaims, name: string): string {
  const value = claims[name];
  return typeof value === 'string' ? value : '';
}

// Exchanges a handoff code from a deep link and, once the user has confirmed the account it names,
// stores the tokens. Only while no session is stored: a link never replaces a signed-in user.
export async function signInWithHandoffCode(
  code: string,
  confirmAccount: ConfirmHandoffAccount,
): Promise<void> {
  const attempt = beginAttempt();
  attempt.secrets.push(code);
  try {
    if (await isAuthenticated()) {
      throw new Error('Handoff refused: a session is already stored on this machine');
    }
    const reply = await withTimeout(
      hostHttpRequest({
        url: `${getPortalBaseUrl()}api/desktop/token-exchange`,
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
        body: JSON.stringify({ code }),
      }),
      TOKEN_TIMEOUT_MS,
      'Handoff token-exchange timed out after 30s',
    );
    const tokens = parseTokenResponse(reply, 'handoff_code');
    const receivedAt = Date.now();
    attempt.secrets.push(...tokenSecrets(tokens));
    const claims = checkIdToken(tokens.id_token, {}, receivedAt);
    ensureLive(attempt);
    const accepted = await confirmAccount({
      email: claimText(claims, 'email') || claimText(claims, 'preferred_username'),
      name: claimText(claims, 'name'),
      sub: claimText(claims, 'sub'),
    });
    ensureLive(attempt);
    if (!accepted) throw new Error(HANDOFF_DECLINED_TEXT);
    await persistNewSession(tokens, receivedAt);
  } catch (error) {
    throw scrubbedError(error, attempt.secrets);
  } finally {
    endAttempt(attempt);
  }
}

// Gives up the running sign-in without waiting: its late result is ignored.
export function cancelLogin(): void {
  if (running !== null) running.cancelled = true;
  invoke('oidc_cancel_callback').catch((error: unknown) =>
    console.warn('[auth] oidc_cancel_callback failed:', logText(error)),
  );
}
