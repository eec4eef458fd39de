// Buying credits: "POST /api/checkout/create" opens a checkout session and answers the address of
// its page on this portal; the page says what would be paid. No money moves: the balance changes
// only through the control route. The `checkout` switch "missing" makes the route answer 404, as a
// portal without a checkout does.
import type { Env } from '../env';
import { BadRequest, bodyObject, escapeHtml, html, json, reply, Router, type Ctx, type Reply } from '../http';
import type { User } from '../state';
import { withUser } from './account';
import { billingSettingsFor, numberSetting } from './billing';

const MAX_PURCHASE_USD = 10_000;

interface CheckoutSession {
  email: string;
  amountUsd: number;
}

const sessions = new Map<string, CheckoutSession>();
let counter = 0;

function create(env: Env, user: User, ctx: Ctx): Reply {
  if (env.state.settings.checkout === 'missing') return json(404, { error: 'not_found' });
  const amount = bodyObject(ctx)['amount_usd'];
  if (typeof amount !== 'number' || !Number.isFinite(amount)) {
    throw new BadRequest('amount_usd must be a number');
  }
  const min = numberSetting(billingSettingsFor(user), 'min_credit_purchase_usd', 5);
  if (amount < min) {
    return reply(400, `The minimum purchase is ${min.toFixed(2)} USD.`, { 'Content-Type': 'text/plain; charset=utf-8' });
  }
  if (amount > MAX_PURCHASE_USD) {
    return reply(400, `The maximum purchase is ${MAX_PURCHASE_USD.toFixed(2)} USD.`, {
      'Content-Type': 'text/plain; charset=utf-8',
    });
  }
  counter += 1;
  const id = `cs_test_${counter.toString().padStart(6, '0')}`;
  sessions.set(id, { email: user.email, amountUsd: amount });
  ctx.note['checkout'] = id;
  return json(200, { url: `${env.portalOrigin}/checkout/${id}` });
}

function checkoutPage(params: Record<string, string>): Reply {
  const session = sessions.get(params['id'] ?? '');
  const text =
    session === undefined
      ? '<p>No such checkout session.</p>'
      : `<p>Pay <strong>${session.amountUsd.toFixed(2)} USD</strong> for credits of ${escapeHtml(session.email)}.</p>`;
  return html(
    session === undefined ? 404 : 200,
    '<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Checkout — development portal</title></head>' +
      `<body style="font-family: system-ui, sans-serif"><h1>Checkout</h1>${text}</body></html>`,
    { 'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'", 'Cache-Control': 'no-store' },
  );
}

export function addCheckoutRoutes(router: Router, env: Env): void {
  router
    .add('POST', '/api/checkout/create', withUser(env, (user, ctx) => create(env, user, ctx)))
    .add('GET', '/checkout/:id', (_ctx, params) => checkoutPage(params));
}
