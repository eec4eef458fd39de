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
  siteHost: string;
  proxyHost: string;
  upstream: Upstream | null;
  signing: { privateKey: KeyObject; publicJwk: Record<string, unknown>; kid: string };
}
