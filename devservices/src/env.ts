// What every route of the stand-ins can reach.
import type { KeyObject } from 'node:crypto';
import type { Faults } from './faults';
import type { RequestLog } from './requestLog';
import type { State } from './state';
import type { Upstream } from './proxy/upstream';

export interface Env {
  state: State;
  faults: Faults;
  log: RequestLog;
  /** https://site-host:port, the issuer of the ID tokens. */
  portalOrigin: string;
  proxyOrigin: string;
  /** The stand-in model provider's origin, which the catalogue names as the providers' base. */
  providerOrigin: string;
  siteHost: string;
  proxyHost: string;
  upstream: Upstream | null;
  signing: { privateKey: KeyObject; publicJwk: Record<string, unknown>; kid: string };
  /** Requests answered 404 or 405 by the routes themselves (not by a fault rule). */
  misses: Miss[];
}

/**
 * A request the stand-ins had no answer for: "No route", a method the path does not take, or a
 * route's own 404 (an unknown conversation, model, ...). Kept across resets, so a suite can ask
 * at its end whether anything it did met one.
 */
export interface Miss {
  time: string;
  server: 'portal' | 'proxy' | 'provider';
  method: string;
  path: string;
  status: number;
  /** The answer's error text, when it had one. */
  reason: string;
}
