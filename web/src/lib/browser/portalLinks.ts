// The portal's web pages, opened in the system browser. Addresses on the portal's host carry the
// interface's language and theme; a page opened "as the signed-in user" goes through the portal's
// sign-out page, which continues to the page and names the app's user.
import { openUrl } from '../../shell/shell';
import { browserPageAddress } from './browserPage';
import { getPortalOrigin } from '../portalAddress';

// Who looks at a portal page: the language and theme it opens in, and the signed-in e-mail
// (empty when none).
export interface PortalViewer {
  language: string;
  theme: string;
  email: string;
}

export const OMBRIX_PATHS = {
  billing: '/Customer/Billing',
  profile: '/Customer/Profile',
  register: '/register',
  enterprise: '/enterprise',
  dashboard: '/Customer/Dashboard',
  providerKeys: '/Customer/ProviderKeys',
  proxyKeys: '/Customer/ProxyKeys',
  agentRegister: '/agent/register',
  agentDashboard: '/agent/dashboard',
} as const;

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const REGISTER_PAGE = /\/(?:Account\/)?[Rr]egister\b/;

function refuse(target: string): void {
  console.warn('[urls] refusing to open unsafe URL scheme:', target.slice(0, 60));
}

// A path on the portal: one leading "/", and nothing that a browser would read as another host.
export function isPortalPath(path: string): boolean {
  // eslint-disable-next-line no-control-regex -- control characters are what this refuses
  return /^\/(?![/\\])/.test(path) && !/[\u0000-\u001f\u007f]/.test(path);
}

// The address a target stands for, or null when it may not be opened: an absolute address keeps
// its own host, a relative one is a path on the portal and may not leave the portal's origin.
// Either way it is opened only as a browser page (`browserPageAddress`).
export function resolvePortalTarget(target: string): URL | null {
  if (SCHEME.test(target)) return browserPageAddress(target);
  const origin = getPortalOrigin();
  try {
    const url = new URL(target.startsWith('/') ? origin + target : `${origin}/${target}`);
    return url.origin === new URL(origin).origin ? browserPageAddress(url.href) : null;
  } catch {
    return null;
  }
}

// On the portal's host: `culture`, `theme` and, for a registration page, `app`, each replacing an
// earlier value of the same name. Other hosts are left as they are.
export function decoratePortalUrl(url: URL, viewer: PortalViewer): URL {
  let portalHost: string;
  try {
    portalHost = new URL(getPortalOrigin()).host;
  } catch {
    return url;
  }
  if (url.host !== portalHost) return url;
  const { language, theme } = viewer;
  const decorated = new URL(url);
  decorated.searchParams.set('culture', language === 'nb' ? 'nb-NO' : 'en-US');
  decorated.searchParams.set('theme', theme);
  if (REGISTER_PAGE.test(decorated.pathname)) decorated.searchParams.set('app', 'TVQ');
  return decorated;
}

// Hands an absolute https address or a portal path to the system's handler.
export async function openPortalLink(target: string, viewer: PortalViewer): Promise<void> {
  const resolved = resolvePortalTarget(target);
  if (resolved === null) {
    refuse(target);
    return;
  }
  const address = decoratePortalUrl(resolved, viewer).toString();
  try {
    await openUrl(address);
  } catch {
    window.open(address, '_blank', 'noopener');
  }
}

// Opens a portal page as the app's signed-in user, through the portal's sign-out page.
export async function openOmbrixUserLink(path: string, viewer: PortalViewer): Promise<void> {
  if (!isPortalPath(path)) {
    console.warn('[urls] refusing to open a portal page outside the portal:', path.slice(0, 60));
    return;
  }
  const query = new URLSearchParams({ ReturnUrl: path });
  if (viewer.email !== '') query.set('tvqUser', viewer.email);
  await openPortalLink(`/Account/Logout?${query.toString()}`, viewer);
}
