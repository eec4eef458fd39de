// Who the signed-in user is and what the portal holds for them: the profile of "api/me", the proxy
// key, the local owner of the user's rows, and the secrets read from the credential store.
// Nothing here throws at its caller; no log line carries a key or a token.
import { hostHttpRequest, type HttpResult } from '../../shell/http';
import { getAccessToken, getIdTokenClaims, isAuthenticated } from '../auth/auth';
import { getCredentialOrEmpty } from '../auth/credentials';
import { getDb, type DbHandle } from '../persistence/db';
import { saveSetting } from '../persistence/settings';
import { getPortalBaseUrl } from '../portalAddress';
import { decodeProviderKeyEntry, PROVIDER_KEYCHAIN_NAMES, type ProviderKey } from '../providers/providerKeyEntry';
import type {
  AgentApplicationStatus,
  Currency,
  Language,
  LowBalanceLevel,
} from './accountTypes';

export interface UserProfile {
  email: string;
  name: string;
  userId: string;
  creditBalance: number;
  bonusRemainingUsd: number;
  totalAvailableUsd: number;
  usdToNokRate?: number;
  lowBalanceLevel: LowBalanceLevel | null;
  agentId?: string;
  agentCode?: string;
  memberSince?: string;
  enterpriseDiscountPct: number | null;
  enterpriseDiscountReason: string | null;
  enterpriseDiscountSetAt: string | null;
  firstPurchaseAt: string | null;
  preferredLanguage: Language | null;
  preferredCurrency: Currency | null;
  isAgent: boolean;
  ownAgentCode: string | null;
  agentApplicationStatus: AgentApplicationStatus;
  hasActiveTarvoKey?: boolean;
}

const PROFILE_TIMEOUT_MS = 10_000;

// The tables whose rows carry their owner in `user_id`, in the order they are handed over.
const OWNED_TABLES = [
  'conversations',
  'messages',
  'knowledge_docs',
  'lab_results',
  'analytics_events',
] as const;

// --- reading the portal's JSON --------------------------------------------------------------

export type JsonObject = Record<string, unknown>;

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The parsed body, or a failure whose text never repeats the body (it may hold a key).
export function parseJsonBody(body: string): unknown {
  try {
    return JSON.parse(body) as unknown;
  } catch {
    throw new Error('the reply is not JSON');
  }
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

// A JSON boolean as it is; anything else (a text "false" included) is the fallback.
export function booleanOr(value: unknown, fallback: boolean): boolean {
  return typeof value === 'boolean' ? value : fallback;
}

function nonEmptyText(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function firstNonEmptyText(source: JsonObject, names: readonly string[]): string | undefined {
  for (const name of names) {
    const text = nonEmptyText(source[name]);
    if (text !== undefined) return text;
  }
  return undefined;
}

function firstText(source: JsonObject, names: readonly string[]): string | null {
  for (const name of names) {
    const value = source[name];
    if (typeof value === 'string') return value;
  }
  return null;
}

// The enterprise discount, camelCase first, then snake_case; shared with the settings sync.
export function readEnterpriseDiscount(source: JsonObject): {
  pct: number | null;
  reason: string | null;
  setAt: string | null;
} {
  const pctOf = (value: unknown) => (isFiniteNumber(value) && value > 0 ? value : null);
  return {
    pct: pctOf(source.enterpriseDiscountPct) ?? pctOf(source.enterprise_discount_pct),
    reason: firstText(source, ['enterpriseDiscountReason', 'enterprise_discount_reason']),
    setAt: firstText(source, ['enterpriseDiscountSetAt', 'enterprise_discount_set_at']),
  };
}

export function readAgentApplicationStatus(value: unknown): AgentApplicationStatus {
  return value === 'pending' || value === 'approved' || value === 'rejected' ? value : 'none';
}

function profileLanguage(value: unknown): Language | null {
  if (value === 'nb-NO' || value === 'nb') return 'nb';
  if (value === 'en-US' || value === 'en') return 'en';
  return null;
}

const CURRENCY_CODES = ['USD', 'NOK', 'SEK', 'DKK', 'EUR'] as const;

// The profile's reading of a preferred currency: an unknown code is null (left unchanged).
function profileCurrency(value: unknown): Currency | null {
  if (value === undefined || value === null) return 'auto';
  if (typeof value !== 'string') return null;
  const code = value.toUpperCase();
  if (code === 'AUTO' || code === '') return 'auto';
  return (CURRENCY_CODES as readonly string[]).includes(code)
    ? (code.toLowerCase() as Currency)
    : null;
}

function agentObject(reply: JsonObject): JsonObject {
  for (const name of ['agent', 'assignedAgent', 'agentProfile']) {
    const value = reply[name];
    if (isJsonObject(value)) return value;
  }
  return {};
}

const LOW_BALANCE_LEVELS: readonly LowBalanceLevel[] = ['ok', 'warn', 'critical', 'empty'];

// "api/me" read member by member into a profile.
export function readUserProfile(reply: JsonObject): UserProfile {
  const credits = isJsonObject(reply.credits) ? reply.credits : {};
  const creditBalance = isFiniteNumber(credits.balance) ? credits.balance : 0;
  const agent = agentObject(reply);
  const discount = readEnterpriseDiscount(reply);
  const culture = firstText(reply, ['preferredCulture', 'preferred_culture']);
  const level = credits.lowBalanceLevel;

  const profile: UserProfile = {
    email: nonEmptyText(reply.email) ?? '',
    name: firstNonEmptyText(reply, ['name', 'displayName']) ?? '',
    userId: firstNonEmptyText(reply, ['id', 'userId']) ?? '',
    creditBalance,
    bonusRemainingUsd: isFiniteNumber(credits.bonusRemainingUsd) ? credits.bonusRemainingUsd : 0,
    totalAvailableUsd: isFiniteNumber(credits.totalAvailableUsd)
      ? credits.totalAvailableUsd
      : creditBalance,
    lowBalanceLevel: LOW_BALANCE_LEVELS.find((known) => known === level) ?? null,
    enterpriseDiscountPct: discount.pct,
    enterpriseDiscountReason: discount.reason,
    enterpriseDiscountSetAt: discount.setAt,
    firstPurchaseAt: firstText(reply, ['firstPurchaseAt', 'first_purchase_at']),
    preferredLanguage: profileLanguage(culture),
    preferredCurrency: profileCurrency(reply.preferredCurrency ?? reply.preferred_currency),
    isAgent: reply.isAgent === true,
    ownAgentCode: nonEmptyText(reply.ownAgentCode) ?? null,
    agentApplicationStatus: readAgentApplicationStatus(reply.agentApplicationStatus),
  };
  if (isFiniteNumber(credits.usdToNokRate) && credits.usdToNokRate > 0) {
    profile.usdToNokRate = credits.usdToNokRate;
  }
  const agentId =
    firstNonEmptyText(reply, ['agentId', 'agent_id', 'AgentId']) ??
    firstNonEmptyText(agent, ['id', 'agentId', 'AgentId']);
  if (agentId !== undefined) profile.agentId = agentId;
  const agentCode =
    firstNonEmptyText(reply, ['agentCode', 'agent_code', 'AgentCode']) ??
    firstNonEmptyText(agent, ['code', 'agentCode', 'AgentCode']);
  if (agentCode !== undefined) profile.agentCode = agentCode;
  const memberSince = firstNonEmptyText(reply, ['createdAt', 'memberSince', 'CreatedAt']);
  if (memberSince !== undefined) profile.memberSince = memberSince;
  if (typeof reply.hasActiveTarvoKey === 'boolean') {
    profile.hasActiveTarvoKey = reply.hasActiveTarvoKey;
  }
  return profile;
}

// --- portal calls ---------------------------------------------------------------------------

// One GET to the portal with the bearer token; rejects with the host's text.
export function portalGet(url: string, token: string): Promise<HttpResult> {
  return hostHttpRequest({
    url,
    method: 'GET',
    headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
    body: null,
  });
}

export const PROFILE_PATH = 'api/me';
export const TARVO_KEY_PATH = 'api/account/tarvo-key?app=tvq';

function withTimeout<T>(work: Promise<T>, ms: number, text: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(text)), ms);
  });
  return Promise.race([work, timeout]).finally(() => clearTimeout(timer));
}

export async function fetchProfile(): Promise<UserProfile | null> {
  try {
    const token = await getAccessToken();
    if (!token) return null;
    const reply = await withTimeout(
      portalGet(getPortalBaseUrl() + PROFILE_PATH, token),
      PROFILE_TIMEOUT_MS,
      'fetchProfile timeout',
    );
    if (reply.status !== 200) {
      console.warn(
        `[auth] fetchProfile /api/me returned ${reply.status}: ${reply.body.slice(0, 200)}`,
      );
      return null;
    }
    const parsed = parseJsonBody(reply.body);
    if (!isJsonObject(parsed)) throw new Error('the reply is not a JSON object');
    console.warn(`[auth] fetchProfile /api/me keys: ${Object.keys(parsed).join(', ')}`);
    const profile = readUserProfile(parsed);
    const agentId = profile.agentId ?? '';
    const agentCode = profile.agentCode ?? '';
    if (agentId === '' && agentCode === '') {
      console.log('[auth] fetchProfile: no agent fields found in /api/me response');
    } else {
      const found = `agentId=${JSON.stringify(agentId)} agentCode=${JSON.stringify(agentCode)}`;
      console.log(`[auth] fetchProfile: ${found}`);
    }
    if (await isAuthenticated()) {
      try {
        await saveSetting('AGENT_ID', agentCode || agentId);
      } catch {
        // The agent id is read again with the next profile.
      }
    }
    return profile;
  } catch (error) {
    console.warn('[auth] fetchProfile failed:', error);
    return null;
  }
}

// The user's key for the maker's proxy, or null.
export async function fetchTarvoKey(): Promise<string | null> {
  try {
    const token = await getAccessToken();
    if (!token) {
      console.warn('[auth] fetchTarvoKey: no access token available');
      return null;
    }
    const url = getPortalBaseUrl() + TARVO_KEY_PATH;
    console.warn(`[auth] fetchTarvoKey: calling ${url}`);
    const reply = await portalGet(url, token);
    if (reply.status !== 200) {
      console.warn(`[auth] fetchTarvoKey returned ${reply.status}`);
      return null;
    }
    const parsed = parseJsonBody(reply.body);
    return isJsonObject(parsed) ? (nonEmptyText(parsed.tarvoKey) ?? null) : null;
  } catch (error) {
    console.warn('[auth] fetchTarvoKey failed:', error);
    return null;
  }
}

// --- the local owner of the user's rows -----------------------------------------------------

async function readSettingValue(db: DbHandle, key: 'USER_ID' | 'USER_EMAIL'): Promise<string> {
  const rows = await db.select<{ value: string | null }[]>(
    `SELECT value FROM settings WHERE key = '${key}'`,
  );
  return rows[0]?.value ?? '';
}

async function writeSettingValue(db: DbHandle, key: string, value: string): Promise<void> {
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [key, value]);
}

// One statement per table, one after another; a failure stops at that table.
async function reassignOwnedRows(db: DbHandle, fromId: string, toId: string): Promise<void> {
  for (const table of OWNED_TABLES) {
    await db.execute(`UPDATE ${table} SET user_id = $1 WHERE user_id = $2`, [toId, fromId]);
  }
}

// True when the stored e-mail names the same person as `email` (case ignored). Rows are handed to
// a new user id only then: a different person signing in on this machine never receives them.
async function isSamePerson(
  db: DbHandle,
  email: string,
): Promise<{ same: boolean; stored: string }> {
  const stored = await readSettingValue(db, 'USER_EMAIL');
  const same = stored !== '' && email !== '' && stored.toLowerCase() === email.toLowerCase();
  return { same, stored };
}

function claimText(claims: unknown, name: string): string {
  if (!isJsonObject(claims)) return '';
  const value = claims[name];
  return typeof value === 'string' ? value : '';
}

// Makes USER_ID the ID token's subject. The previous owner's rows follow only when the stored
// e-mail is the token's e-mail; USER_EMAIL then follows the new owner, so that the pair always
// names one person.
export async function syncUserIdFromIdToken(): Promise<void> {
  try {
    const claims: unknown = await getIdTokenClaims();
    const sub = claimText(claims, 'sub');
    if (sub === '') return;
    const db = await getDb();
    const current = await readSettingValue(db, 'USER_ID');
    if (current === sub) return;
    const email = claimText(claims, 'email') || claimText(claims, 'preferred_username');
    if (current !== '') {
      const { same } = await isSamePerson(db, email);
      if (same) {
        await reassignOwnedRows(db, current, sub);
      } else {
        console.info(
          '[auth] syncUserIdFromIdToken: another account signed in;',
          'the local history stays with the previous user',
        );
      }
    }
    await writeSettingValue(db, 'USER_ID', sub);
    await writeSettingValue(db, 'USER_EMAIL', email);
  } catch (error) {
    console.warn('[auth] syncUserIdFromIdToken failed:', error);
  }
}

// Called by the sign-in page before it writes USER_ID: the same person under a new id keeps the
// local history; a different person does not receive it.
export async function carryForwardHistoryOnLogin(newUserId: string, email: string): Promise<void> {
  try {
    if (newUserId === '' || email === '') return;
    const db = await getDb();
    const current = await readSettingValue(db, 'USER_ID');
    if (current === '' || current === newUserId) return;
    const { same, stored } = await isSamePerson(db, email);
    if (!same) return;
    await reassignOwnedRows(db, current, newUserId);
    console.info(`[auth] carried history forward for ${stored}: ${current} -> ${newUserId}`);
  } catch (error) {
    console.warn('[auth] carryForwardHistoryOnLogin failed:', error);
  }
}

// --- secrets from the credential store ------------------------------------------------------

// The proxy key and the two provider keys held in the credential store; null when they could not
// be read.
export interface KeychainSecrets {
  tarvoApiKey: string;
  providerKeys: ProviderKey[];
}

export async function readSecretsFromKeychain(): Promise<KeychainSecrets | null> {
  try {
    const [tarvoApiKey, ...entries] = await Promise.all([
      getCredentialOrEmpty('TARVO_API_KEY'),
      ...PROVIDER_KEYCHAIN_NAMES.map(({ name }) => getCredentialOrEmpty(name)),
    ]);
    const providerKeys: ProviderKey[] = [];
    PROVIDER_KEYCHAIN_NAMES.forEach(({ provider }, at) => {
      const { key, active } = decodeProviderKeyEntry(entries[at] ?? '');
      if (key !== '') providerKeys.push({ provider, key, active });
    });
    return { tarvoApiKey: tarvoApiKey ?? '', providerKeys };
  } catch (error) {
    console.warn('[settingsStore] Failed to hydrate secrets from keychain:', error);
    return null;
  }
}
