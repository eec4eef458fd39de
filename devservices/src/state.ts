// The stand-ins' whole memory: users and what the interface stored for them, issued tokens and
// codes, the test switches and the catalogue. One instance is shared by the portal and the proxy
// (the proxy bills the balance the portal reports). Nothing is persisted: a restart, or a reset
// through the control route, starts from the same fixed state.
import { createHash, randomBytes } from 'node:crypto';
import { defaultCatalog, type Catalog } from './portal/catalogData';
import { readBuildVersion } from './config';
import { EngineMemory, type EngineSwitches } from './proxy/engine';

export type TokenKind = 'access' | 'refresh' | 'code' | 'handoff' | 'tarvoKey';
const TOKEN_PREFIX: Record<TokenKind, string> = {
  access: 'tvqat_',
  refresh: 'tvqrt_',
  code: 'tvqac_',
  handoff: 'tvqho_',
  tarvoKey: 'tvqk_',
};

export function newToken(kind: TokenKind): string {
  return TOKEN_PREFIX[kind] + randomBytes(32).toString('base64url');
}

export interface Settings {
  /** Approve sign-in requests without showing the page (tests); a user or the default one. */
  autoApprove: boolean;
  autoApproveEmail: string | null;
  /** Answer the authorization request with this error instead of a code. */
  authorizeError: { error: string; error_description?: string } | null;
  /** The "iss" of the sign-in callback: ours, another host, not a URL, or left out. */
  callbackIss: 'correct' | 'wrong' | 'malformed' | 'absent';
  /** The ID token of a code exchange: as it should be, with another nonce, without nonce, or none. */
  idToken: 'normal' | 'wrong_nonce' | 'no_nonce' | 'omitted' | 'wrong_iss' | 'wrong_aud' | 'expired';
  /** Replace the refresh token on every renewal (the old one then stops working). */
  rotateRefreshTokens: boolean;
  lifetimes: {
    accessTokenSeconds: number;
    refreshTokenSeconds: number;
    codeSeconds: number;
    handoffSeconds: number;
  };
  /**
   * The answer form of "/api/me/allowed-models": {allowedModelIds}, {models} with an object per
   * model, or {models} with the usable models' ids as texts.
   */
  allowedModelsShape: 'ids' | 'models' | 'strings';
  /** Conversation-sync lists as {items: [...]} or as a bare array. */
  syncListShape: 'items' | 'bare';
  /** `_vrd` in one-shot chat answers. */
  vrdInBody: boolean;
  /**
   * What "/api/design-tokens" serves: no overrides, a palette that visibly restyles the frame, or
   * that palette with a declaration smuggled into the title bar's colour.
   */
  designTokens: 'none' | 'palette' | 'hostile';
  /**
   * What "/api/tvq/latest-version" announces: nothing (404), or a version whose package (the
   * file `packageFile` names, broken when `corrupt`, else a few bytes that are no package) comes
   * with its own digest, a wrong one or none. By default the build's own version: a portal with nothing newer.
   */
  latestVersion: LatestVersion | null;
  /** "/api/ai/attachments": convert what it can, or answer every upload with kind "error". */
  attachments: 'convert' | 'error';
  /** "/api/checkout/create": a checkout session, or 404 as from a portal without one. */
  checkout: 'session' | 'missing';
  /**
   * The proxy's compression engine: `bounded` caps the compressed prompt and the engine's state;
   * `leakSessions` lets facts of one session be recalled in the user's others (a fault).
   */
  quarn: EngineSwitches;
}

export interface LatestVersion {
  version: string;
  publishedUtc: string;
  releaseNotes: string | null;
  digest: 'correct' | 'wrong' | 'none';
  packageFile: string | null;
  corrupt: boolean;
}

let buildVersion: string | null = null;

// The release a portal announces when nothing newer than the build under test is out.
function currentRelease(): LatestVersion {
  buildVersion ??= readBuildVersion();
  return { version: buildVersion, publishedUtc: '', releaseNotes: null, digest: 'correct', packageFile: null, corrupt: false };
}

export function defaultSettings(): Settings {
  return {
    autoApprove: false,
    autoApproveEmail: null,
    authorizeError: null,
    callbackIss: 'correct',
    idToken: 'normal',
    rotateRefreshTokens: true,
    lifetimes: {
      accessTokenSeconds: 3600,
      refreshTokenSeconds: 14 * 86400,
      codeSeconds: 300,
      handoffSeconds: 120,
    },
    allowedModelsShape: 'models',
    syncListShape: 'items',
    vrdInBody: true,
    designTokens: 'none',
    latestVersion: currentRelease(),
    attachments: 'convert',
    checkout: 'session',
    quarn: { bounded: true, leakSessions: false },
  };
}

export interface ModelPreference {
  model_id: string;
  is_hidden: boolean;
  is_favorite: boolean;
  sort_order: number | null;
  last_used_utc: string | null;
}

export interface SyncedMessage {
  id: string;
  role: string;
  content: string;
  ts: string;
  seq: number;
}

export interface SyncedConversation {
  id: string;
  title: string;
  autoTitled: boolean;
  createdAtUtc: string;
  updatedAtUtc: string;
  isDeleted: boolean;
  seq: number;
  messages: Map<string, SyncedMessage>;
}

export interface User {
  sub: string;
  email: string;
  name: string;
  roles: string[] | string;
  createdAt: string;
  tarvoKey: string;
  customerType: 'credit' | 'api';
  apiMode: 'tarvo-credits' | 'own-key';
  useProxy: boolean;
  theme: 'dark' | 'light';
  culture: string;
  currency: string;
  balance: number;
  bonusRemainingUsd: number;
  /** When the account first bought credits; null for an account that never has. */
  firstPurchaseAt: string | null;
  /** Providers for which an own-key customer has an active key (what allowed models look at). */
  providerKeys: string[];
  /** Members laid over the "api/me" answer, set by tests. */
  profile: Record<string, unknown>;
  /** Members laid over the billing settings, set by tests. */
  billing: Record<string, unknown>;
  preferences: Map<string, ModelPreference>;
  conversations: Map<string, SyncedConversation>;
  /** The last change number handed out for this user's conversations and messages. */
  syncSeq: number;
  /**
   * The account's standing as "/api/me/account-status" answers it: members set by a test laid
   * over an account of the age since `createdAt`, with no arrears and the sign-up credit bonus.
   */
  accountStatus: AccountStatusSwitches;
  autoTopup: { enabled: boolean; triggerUsd: number; lastPurchaseUsd: number | null };
  /** The e-mail alert choices stored by "/api/me/notification-preferences"; empty: never saved. */
  notificationPreferences: Record<string, boolean> | null;
  /** How "/api/refund/request" answers: a refund, or the refusal of an expired or used purchase, or 404. */
  refundMode: 'allow' | 'expired' | 'used' | 'missing';
  /** The refunds made, oldest first. */
  refunds: { refundId: string; amountUsd: number }[];
  /** Idempotency-Key → the request's fingerprint and the reply it got. */
  idempotency: Map<
    string,
    {
      fingerprint: string;
      status: number;
      headers: Record<string, string | string[]>;
      body: Buffer;
    }
  >;
}

export interface AccountStatusSwitches {
  accountAgeDays?: number;
  arrearsUsd?: number;
  suspended?: boolean;
  inCollections?: boolean;
  bonusGrants?: Record<string, unknown>[];
}

export interface AccessToken {
  sub: string;
  exp: number;
  scope: string;
  /** The authorization code or refresh family it came from, to revoke on code reuse. */
  grant: string;
}

export interface RefreshToken {
  sub: string;
  exp: number;
  scope: string;
  family: string;
  revoked: boolean;
}

export interface AuthorizationCode {
  sub: string;
  clientId: string;
  redirectUri: string;
  challenge: string;
  nonce: string | null;
  scope: string;
  exp: number;
  used: boolean;
}

export interface PendingAuthorization {
  clientId: string;
  redirectUri: string;
  state: string | null;
  nonce: string | null;
  challenge: string;
  scope: string;
  exp: number;
}

export const DEFAULT_USER = {
  email: 'tester@tarvoline.test',
  name: 'Test User',
  roles: ['user'],
} as const;

/** A stable subject per e-mail, so the same test user keeps its id across restarts. */
export function subjectFor(email: string): string {
  const h = createHash('sha256').update(`tvq-dev-user:${email}`).digest('hex');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-4${h.slice(13, 16)}-a${h.slice(17, 20)}-${h.slice(20, 32)}`;
}

export class State {
  settings: Settings = defaultSettings();
  catalog: Catalog = defaultCatalog();
  users = new Map<string, User>();
  accessTokens = new Map<string, AccessToken>();
  refreshTokens = new Map<string, RefreshToken>();
  codes = new Map<string, AuthorizationCode>();
  handoffCodes = new Map<string, { sub: string; exp: number; used: boolean }>();
  pending = new Map<string, PendingAuthorization>();
  /** What the proxy's engine was told, per user and session. */
  engineMemory = new EngineMemory();
  private requestCounter = 0;

  constructor() {
    this.reset();
  }

  reset(): void {
    this.settings = defaultSettings();
    this.catalog = defaultCatalog();
    this.users.clear();
    this.accessTokens.clear();
    this.refreshTokens.clear();
    this.codes.clear();
    this.handoffCodes.clear();
    this.pending.clear();
    this.requestCounter = 0;
    this.engineMemory.clear();
    this.ensureUser(DEFAULT_USER.email, {
      name: DEFAULT_USER.name,
      roles: [...DEFAULT_USER.roles],
    });
  }

  ensureUser(email: string, init: { name?: string; roles?: string[] | string } = {}): User {
    const key = email.trim().toLowerCase();
    let user = this.users.get(key);
    if (user === undefined) {
      user = {
        sub: subjectFor(key),
        email: key,
        name: init.name ?? key.split('@')[0] ?? key,
        roles: init.roles ?? ['user'],
        createdAt: '2025-01-15T09:30:00.000Z',
        tarvoKey: newToken('tarvoKey'),
        customerType: 'credit',
        apiMode: 'tarvo-credits',
        useProxy: true,
        theme: 'dark',
        culture: 'en-US',
        currency: 'AUTO',
        // One story for every page: the account signed up with the 1 USD sign-up bonus, bought
        // credits five days later (the first purchase replaces what is left of the bonus), and has
        // 25 USD of purchased credit left, all of it refundable.
        balance: 25,
        bonusRemainingUsd: 0,
        firstPurchaseAt: '2025-01-20T14:05:00.000Z',
        providerKeys: [],
        profile: {},
        billing: {},
        preferences: new Map(),
        conversations: new Map(),
        syncSeq: 0,
        accountStatus: {},
        autoTopup: { enabled: false, triggerUsd: 5, lastPurchaseUsd: null },
        notificationPreferences: null,
        refundMode: 'allow',
        refunds: [],
        idempotency: new Map(),
      };
      this.users.set(key, user);
    }
    return user;
  }

  userBySub(sub: string): User | undefined {
    for (const u of this.users.values()) if (u.sub === sub) return u;
    return undefined;
  }

  userByTarvoKey(key: string): User | undefined {
    for (const u of this.users.values()) if (u.tarvoKey === key) return u;
    return undefined;
  }

  /** The user of a valid, unexpired access token. */
  userByAccessToken(token: string | null, now = Date.now()): User | undefined {
    if (token === null) return undefined;
    const t = this.accessTokens.get(token);
    if (t === undefined || t.exp <= now) return undefined;
    return this.userBySub(t.sub);
  }

  nextRequestId(): string {
    this.requestCounter += 1;
    return `req_${this.requestCounter.toString(16).padStart(8, '0')}`;
  }
}
