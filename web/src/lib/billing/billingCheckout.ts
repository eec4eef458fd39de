// Buying credits: the portal's checkout session and the address it names, which goes to the
// system browser only. Nothing here throws at its caller.
import { openUrl } from '../../shell/shell';
import { hostHttpRequest } from '../../shell/http';
import { getAccessToken } from '../auth/auth';
import { browserPageAddress } from '../browser/browserPage';
import { decoratePortalUrl, type PortalViewer } from '../browser/portalLinks';
import { getPortalOrigin } from '../portalAddress';

export type CheckoutFailure = 'unauthenticated' | 'endpoint_missing' | 'under_min' | 'server' | 'network';

export type CheckoutResult =
  | { ok: true; url: string }
  | { ok: false; code: CheckoutFailure; message?: string };

export const MAX_CREDIT_PURCHASE_USD = 10_000;

const URL_MEMBERS = ['url', 'Url', 'session_url', 'SessionUrl'] as const;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// A checkout session for `amountUsd`: the address of the portal's checkout page, or why not.
export async function createCheckoutSession(amountUsd: number): Promise<CheckoutResult> {
  const token = await getAccessToken();
  if (!token) return { ok: false, code: 'unauthenticated' };
  let reply;
  try {
    reply = await hostHttpRequest({
      url: `${getPortalOrigin()}/api/checkout/create`,
      method: 'POST',
      headers: {
        Authorization: `Bearer ${token}`,
        'Content-Type': 'application/json',
        Accept: 'application/json',
      },
      body: JSON.stringify({ amount_usd: amountUsd }),
    });
  } catch (error) {
    return { ok: false, code: 'network', message: errorText(error) };
  }
  if (reply.status === 404) return { ok: false, code: 'endpoint_missing' };
  if (reply.status === 400) return { ok: false, code: 'under_min', message: reply.body };
  if (reply.status < 200 || reply.status > 299) {
    return { ok: false, code: 'server', message: `HTTP ${reply.status}` };
  }
  let body: unknown;
  try {
    body = JSON.parse(reply.body);
  } catch (error) {
    return { ok: false, code: 'network', message: errorText(error) };
  }
  const record = typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
  for (const name of URL_MEMBERS) {
    const value = record[name];
    if (typeof value === 'string' && value !== '') return { ok: true, url: value };
  }
  return { ok: false, code: 'server', message: 'no url in response' };
}

// Hands the checkout page to the system browser; false when the address may not be opened or the
// browser could not be started. Never opens anything inside the web view.
export async function openCheckoutPage(text: string, viewer: PortalViewer): Promise<boolean> {
  const url = browserPageAddress(text);
  if (url === null) {
    console.warn('[buyCredits] refusing a checkout address that is not an https page:', text.slice(0, 60));
    return false;
  }
  try {
    await openUrl(decoratePortalUrl(url, viewer).toString());
    return true;
  } catch (error) {
    console.warn('[buyCredits] could not open the checkout page:', errorText(error));
    return false;
  }
}
