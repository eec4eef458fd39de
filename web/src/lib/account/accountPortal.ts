// One call of the account's own portal addresses ("/api/me/...", "/api/refund/..."): through the
// host's `http_request` to the portal origin, with the bearer token, JSON accepted and, with a
// body, JSON sent. Without a token nothing is sent. A rejected command rejects here too.
import { hostHttpRequest, type HttpResult } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { getPortalOrigin } from '../portalAddress';

export const NO_TOKEN = Symbol('no token');

export async function accountPortalRequest(
  method: 'GET' | 'PUT' | 'POST',
  path: string,
  body?: unknown,
  extraHeaders: Readonly<Record<string, string>> = {},
): Promise<HttpResult | typeof NO_TOKEN> {
  const token = await getAccessToken();
  if (!token) return NO_TOKEN;
  const headers: Record<string, string> = {
    ...extraHeaders,
    Authorization: `Bearer ${token}`,
    Accept: 'application/json',
  };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  return hostHttpRequest({
    url: `${getPortalOrigin()}${path}`,
    method,
    headers,
    body: body === undefined ? null : JSON.stringify(body),
  });
}

export function isSuccessStatus(status: number): boolean {
  return status >= 200 && status <= 299;
}

// The parsed JSON body, or undefined when it is not JSON.
export function jsonOrUndefined(body: string): unknown {
  try {
    return JSON.parse(body) as unknown;
  } catch {
    return undefined;
  }
}

// The GET of a reader: the parsed body of a 2xx JSON answer, or null for every failure (no token,
// any other status, a body that is not JSON, a rejected command).
export async function accountPortalRead(path: string, tag: string): Promise<unknown> {
  try {
    const reply = await accountPortalRequest('GET', path);
    if (reply === NO_TOKEN || !isSuccessStatus(reply.status)) return null;
    const parsed = jsonOrUndefined(reply.body);
    return parsed === undefined ? null : parsed;
  } catch (error) {
    console.warn(`[${tag}] GET ${path} failed:`, error instanceof Error ? error.message : String(error));
    return null;
  }
}
