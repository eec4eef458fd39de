// Placeholders for the portal's web pages that the app opens in the system browser, so a link
// followed during development lands somewhere that says what it would have been.
import { escapeHtml, html, reply, Router, type Ctx, type Reply } from '../http';

const PAGES: Record<string, string> = {
  '/': 'Portal home',
  '/register': 'Create an account',
  '/enterprise': 'Enterprise',
  '/Customer/Billing': 'Billing',
  '/Customer/Profile': 'Profile',
  '/Customer/Dashboard': 'Dashboard',
  '/Customer/ProviderKeys': 'Provider keys',
  '/Customer/ProxyKeys': 'Proxy keys',
  '/Customer/DataExport/usage.csv': 'Usage export',
  '/Customer/DataExport/account.json': 'Account export',
  '/agent/register': 'Agent registration',
  '/agent/dashboard': 'Agent dashboard',
  '/Account/Logout': 'Sign out',
};

function page(title: string, ctx: Ctx): Reply {
  const params = [...ctx.query]
    .map(([k, v]) => `<li><code>${escapeHtml(k)}</code> = ${escapeHtml(v)}</li>`)
    .join('');
  return html(
    200,
    `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)} — development portal</title></head>` +
      `<body style="font-family: system-ui, sans-serif"><h1>${escapeHtml(title)}</h1>` +
      `<p>This is the development stand-in of the portal page <code>${escapeHtml(ctx.path)}</code>.</p>` +
      (params === '' ? '' : `<p>Query:</p><ul>${params}</ul>`) +
      '</body></html>',
    {
      'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'",
      'Cache-Control': 'no-store',
    },
  );
}

/** A path on this portal: one leading "/", nothing a browser would read as another host. */
function isLocalPath(path: string): boolean {
  return /^\/(?![/\\])/.test(path) && !/[\u0000-\u001f\u007f]/.test(path);
}

/**
 * The sign-out page that the app opens a page through: with a `ReturnUrl` on this portal it
 * continues there, carrying `culture` and `theme`; any other `ReturnUrl` is not followed.
 */
function logout(ctx: Ctx): Reply {
  const returnUrl = ctx.query.get('ReturnUrl');
  if (returnUrl === null || !isLocalPath(returnUrl)) return page('Sign out', ctx);
  const target = new URL(returnUrl, 'https://portal.invalid');
  for (const name of ['culture', 'theme']) {
    const value = ctx.query.get(name);
    if (value !== null) target.searchParams.set(name, value);
  }
  const tvqUser = ctx.query.get('tvqUser');
  if (tvqUser !== null) ctx.note['tvqUser'] = tvqUser;
  return reply(302, '', {
    Location: target.pathname + target.search,
    'Cache-Control': 'no-store',
  });
}

export function addPageRoutes(router: Router): void {
  for (const [path, title] of Object.entries(PAGES))
    router.add('GET', path, path === '/Account/Logout' ? logout : (ctx) => page(title, ctx));
}
