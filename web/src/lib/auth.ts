// Sign-in at the maker's portal and the session that follows it: OpenID Connect authorization code
// flow with PKCE (RFC 7636) through the system browser and the host's loopback listener, or a
// handoff code from a deep link; the three tokens in the credential store; a fresh access token
// for every portal caller; renewal in the background; sign-out. The program is a public client and
// holds no secret of its own.
//
// Nothing is stored before every check has passed. No error message, console line or sign-in
// trace line carries a token or a code: every text that leaves this module is scrubbed.
import { OidcClient, WebStorageStateStore } from 'oidc-client-ts';
import { invoke } from '../shell/core';
import { hostHttpRequest, type HttpResult } from '../shell/http';
import { deleteCredential, getCredential, storeCredential } from './credentials';
import { localStorageLease, withCrossWindowLock, type CrossWindowLock } from './crossWindowLock';
import { getPortalBaseUrl, getPortalOrigin } from './portalAddress';
import { reportSession } from './sessionEvents';

export const CLIENT_ID = 'tvq-desktop';
export const REDIRECT_URI = 'http://127.0.0.1:19847/callback';
export const SCOPE = 'openid profile email roles customer_info offline_access';

const LOGIN_WAIT_SECS = 300;
const TOKEN_TIMEOUT_MS = 30_000;
const ON_DEMAND_WINDOW_MS = 60_000;
export const RENEW_TICK_MS = 60_000;
const RENEW_WINDOW_MS = 120_000;
const RENEW_FAILURE_CAP = 5;
// Leeway for the clocks of this machine and the portal when the ID token's expiry is checked.
const ID_TOKEN_CLOCK_SKEW_MS = 60_000;
// How long a new sign-in waits for the host to let go of a cancelled one (it notices a cancel
// within about 200 ms and then frees the listener's port).
const HOST_RELEASE_WAIT_MS = 3_000;

export const AUTH_TOKEN = 'AUTH_TOKEN';
export const REFRESH_TOKEN = 'REFRESH_TOKEN';
export const ID_TOKEN = 'ID_TOKEN';
const TOKEN_KEYS = [AUTH_TOKEN, REFRESH_TOKEN, ID_TOKEN] as const;

export const EXPIRES_AT_KEY = 'tvq_auth_expires_at';
export const SIGNIN_TRACE_KEY = 'tvq_signin_trace';
const TRACE_MAX_LINES = 40;

export const OIDC_VERIFIER_KEY = 'tvq_oidc_code_verifier';
export const OIDC_STATE_KEY = 'tvq_oidc_state';
export const OIDC_NONCE_KEY = 'tvq_oidc_nonce';
// Where the OIDC client library keeps its sign-in state in session storage.
const LIBRARY_STATE_PREFIX = 'oidc.';

// The host's text for a cancelled sign-in; a cancelled attempt that finishes late fails with it.
export const CANCELLED_TEXT = 'OIDC callback cancelled by user';
export const SIGNED_OUT_WHILE_RENEWING_TEXT = 'Signed out while renewing; the new tokens were dropped';
export const HANDOFF_DECLINED_TEXT = 'Handoff sign-in declined by user';

export interface TokenResponse {
  access_token: string;
  expires_in: number;
  refresh_token?: string;
  id_token?: string;
}

export type IdTokenClaims = Record<string, unknown>;

// The account a handoff code signs in, as its ID token names it.
export interface HandoffAccount {
  email: string;
  name: string;
  sub: string;
}

// Asks the user whether to sign in as `account`; true keeps the tokens, false discards them.
export type ConfirmHandoffAccount = (account: HandoffAccount) => Promise<boolean>;

// --- texts that leave the module ------------------------------------------------------------

const NAMED_SECRET =
  /\b(access_token|refresh_token|id_token|code_verifier|code|state|nonce|token|tarvoKey|client_secret|password)(["']?\s*[:=]\s*["']?)([^"'&\s,;}]+)/gi;
const JWT_LIKE = /eyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]*\.[A-Za-z0-9_-]*/g;
const BEARER = /\b(Bearer)\s+[^\s"',;]+/gi;
const OPAQUE_RUN = /[A-Za-z0-9_-]{32,}/g;
const REDACTED = '[redacted]';

// `text` without anything that looks like a token, a code or a key: JWTs, bearer values, named
// parameters (JSON, form or query), long opaque runs, and every value of `known` (the secrets of
// the running operation) wherever it appears.
export function scrubSecrets(text: string, known: readonly string[] = []): string {
  let out = text;
  for (const secret of known) {
    if (secret.length >= 8) out = out.split(secret).join(REDACTED);
  }
  return out
    .replace(JWT_LIKE, REDACTED)
    .replace(BEARER, `$1 ${REDACTED}`)
    .replace(NAMED_SECRET, (_all, name: string, sep: string) => `${name}${sep}${REDACTED}`)
    .replace(OPAQUE_RUN, (run) => (/\d/.test(run) && /[A-Za-z]/.test(run) ? REDACTED : run));
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

// What a failure says, scrubbed, for the console.
function logText(error: unknown, known: readonly string[] = []): string {
  return scrubSecrets(errorText(error), known);
}

function scrubbedError(error: unknown, known: readonly string[]): Error {
  return new Error(scrubSecrets(errorText(error), known));
}

// --- PKCE, state and nonce ------------------------------------------------------------------

function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// 32 bytes from the cryptographic random source, base64url: 43 characters.
export function createCodeVerifier(): string {
  return base64Url(crypto.getRandomValues(new Uint8Array(32)));
}

// base64url of the SHA-256 of the verifier's UTF-8 bytes: 43 characters.
export async function createCodeChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

// `byteCount` cryptographically random bytes as lower-case hexadecimal digits.
export function randomHex(byteCount = 32): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(byteCount)), (byte) =>
    byte.toString(16).padStart(2, '0'),
  ).join('');
}

export function buildAuthorizeUrl(values: { state: string; nonce: string; challenge: string }): string {
  const query = new URLSearchParams([
    ['client_id', CLIENT_ID],
    ['redirect_uri', REDIRECT_URI],
    ['response_type', 'code'],
    ['scope', SCOPE],
    ['state', values.state],
    ['nonce', values.nonce],
    ['code_challenge', values.challenge],
    ['code_challenge_method', 'S256'],
  ]);
  return `${getPortalBaseUrl()}connect/authorize?${query.toString()}`;
}

// --- the callback and the token replies -----------------------------------------------------

function expectedPortalHost(): string {
  try {
    return new URL(getPortalBaseUrl()).host;
  } catch {
    return __TVQ_BUILD__.siteHost;
  }
}

// The authorization code of a callback address, after the checks of the query.
export function checkCallback(callbackUrl: string, expectedState: string): string {
  let query: URLSearchParams;
  try {
    query = new URL(callbackUrl).searchParams;
  } catch {
    query = new URLSearchParams();
  }
  if (query.has('error')) {
    const description = query.get('error_description');
    throw new Error(
      `OIDC authorization error: ${query.get('error') ?? ''}${description ? ` — ${description}` : ''}`,
    );
  }
  const code = query.get('code');
  if (!code) throw new Error('OIDC callback missing "code" parameter');
  const state = query.get('state');
  if (!state) throw new Error('OIDC callback missing "state" parameter');
  if (state !== expectedState) throw new Error('OIDC state mismatch — possible CSRF, aborting');
  const iss = query.get('iss');
  if (iss !== null) {
    let host: string;
    try {
      host = new URL(iss).host;
    } catch {
      throw new Error('OIDC callback has malformed "iss" parameter, aborting');
    }
    const expected = expectedPortalHost();
    if (host !== expected) {
      throw new Error(
        `OIDC issuer mismatch (got "${host}", expected "${expected}"), aborting`,
      );
    }
  }
  return code;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function parseTokenResponse(reply: HttpResult, label: string): TokenResponse {
  if (reply.status !== 200) {
    let detail = `Token endpoint returned ${reply.status}`;
    try {
      const body: unknown = JSON.parse(reply.body);
      if (isPlainObject(body) && typeof body.error === 'string') {
        const description = body.error_description;
        detail =
          body.error + (typeof description === 'string' && description ? ` — ${description}` : '');
      }
    } catch {
      detail += `: ${reply.body.slice(0, 200)}`;
    }
    throw new Error(`Token exchange failed (${label}): ${detail}`);
  }
  let body: unknown;
  try {
    body = JSON.parse(reply.body);
  } catch (error) {
    throw new Error(
      `Token endpoint returned non-JSON body: ${errorText(error)}; body=${reply.body.slice(0, 200)}`,
    );
  }
  if (
    !isPlainObject(body) ||
    typeof body.access_token !== 'string' ||
    body.access_token === '' ||
    typeof body.expires_in !== 'number' ||
    !Number.isFinite(body.expires_in)
  ) {
    throw new Error('Token response missing access_token or expires_in');
  }
  const parsed: TokenResponse = { access_token: body.access_token, expires_in: body.expires_in };
  if (typeof body.refresh_token === 'string' && body.refresh_token !== '') {
    parsed.refresh_token = body.refresh_token;
  }
  if (typeof body.id_token === 'string' && body.id_token !== '') parsed.id_token = body.id_token;
  return parsed;
}

function tokenSecrets(reply: TokenResponse): string[] {
  return [reply.access_token, reply.refresh_token ?? '', reply.id_token ?? ''];
}

// The payload of a JWT, or null when it is not three parts of base64url holding a JSON object.
export function decodeJwtPayload(token: string): IdTokenClaims | null {
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  try {
    let b64 = (parts[1] ?? '').replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4 !== 0) b64 += '=';
    const binary = atob(b64);
    const bytes = Uint8Array.from(binary, (char) => char.charCodeAt(0));
    const claims: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return isPlainObject(claims) ? claims : null;
  } catch {
    return null;
  }
}

function issuerOrigins(): string[] {
  const origins = new Set([__TVQ_BUILD__.siteOrigin, getPortalOrigin()]);
  return [...origins].map((origin) => origin.replace(/\/+$/, ''));
}

// The claims of an ID token that came straight from the token endpoint over TLS, after the checks
// of issuer, audience, expiry and (for a browser sign-in) nonce, and (for a renewal) subject.
export function checkIdToken(
  idToken: string | undefined,
  expected: { nonce?: string; sub?: string },
  now = Date.now(),
): IdTokenClaims {
  if (idToken === undefined) throw new Error('OIDC token response has no id_token, aborting');
  const claims = decodeJwtPayload(idToken);
  if (claims === null) throw new Error('OIDC id_token is unreadable, aborting');
  const iss = typeof claims.iss === 'string' ? claims.iss.replace(/\/+$/, '') : '';
  const origins = issuerOrigins();
  if (!origins.includes(iss)) {
    throw new Error(
      `OIDC id_token issuer mismatch (got "${iss.slice(0, 100)}", expected "${origins[0] ?? ''}"), aborting`,
    );
  }
  const aud = claims.aud;
  const audienceOk =
    aud === CLIENT_ID ||
    (Array.isArray(aud) &&
      aud.includes(CLIENT_ID) &&
      (aud.length === 1 || claims.azp === CLIENT_ID));
  if (!audienceOk) throw new Error('OIDC id_token audience mismatch, aborting');
  if (typeof claims.exp !== 'number' || now >= claims.exp * 1000 + ID_TOKEN_CLOCK_SKEW_MS) {
    throw new Error('OIDC id_token expired, aborting');
  }
  if (expected.nonce !== undefined && claims.nonce !== expected.nonce) {
    throw new Error('OIDC nonce mismatch — possible id_token replay, aborting');
  }
  if (expected.sub !== undefined && claims.sub !== expected.sub) {
    throw new Error('OIDC id_token names another user on renewal, aborting');
  }
  return claims;
}

// --- storing and clearing -------------------------------------------------------------------

function setSessionWarning(on: boolean): void {
  reportSession({ kind: 'warning', on });
}

async function persistTokens(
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

function withTimeout<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => reject(new Error(text)), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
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

function postForm(url: string, fields: [string, string][]): Promise<HttpResult> {
  return hostHttpRequest({
    url,
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' },
    body: new URLSearchParams(fields).toString(),
  });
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

// --- renewal --------------------------------------------------------------------------------

// A 400 or 401 from the token endpoint means the refresh token itself is refused (expired,
// revoked, rotated out): renewing again cannot help, so the session ends. Any other answer may
// pass and leaves the session in place.
function refusesRefreshToken(status: number): boolean {
  return status === 400 || status === 401;
}

function readExpiry(): number | null {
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

async function withRefreshLock<T>(work: () => Promise<T>): Promise<T> {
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

async function readAccessToken(): Promise<string | null> {
  return (await getCredential(AUTH_TOKEN)) || null;
}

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

// --- sign-out -------------------------------------------------------------------------------

// Stale sign-in state in session storage: ours, and every entry the OIDC client library keeps
// under its prefix (age 0: whatever is there is stale once the user signs out).
async function clearStaleSignInState(): Promise<void> {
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
