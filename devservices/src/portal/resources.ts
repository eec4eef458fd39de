// What the portal serves the interface besides accounts: its health address (the interface's
// offline probe) and the design tokens, colours that restyle the palette without a release, with
// an entity tag so an unchanged set costs a 304.
import { createHash } from 'node:crypto';
import type { Env } from '../env';
import { BadRequest, headerValue, json, reply, Router, type Ctx, type Reply } from '../http';
import { etagMatches } from './catalog';
import type { Settings } from '../state';

/** Colours far from the built-in palette, so a window that applied them looks plainly different. */
export const PALETTE_TOKENS: Readonly<Record<string, string>> = {
  'tarvo-dark-surface': '#6a1b9a',
  'tarvo-light-surface': '#f3e5f5',
  'tarvo-accent': '#ff6f00',
};

/** The palette with a declaration smuggled in after the title bar's colour. */
export const HOSTILE_TOKENS: Readonly<Record<string, string>> = {
  ...PALETTE_TOKENS,
  'tarvo-dark-surface': 'red; background:url(https://evil.invalid/pixel.png)',
  'tarvo-light-surface': 'red; background:url(https://evil.invalid/pixel.png)',
};

function tokensFor(mode: Settings['designTokens']): Record<string, string> {
  if (mode === 'palette') return { ...PALETTE_TOKENS };
  if (mode === 'hostile') return { ...HOSTILE_TOKENS };
  return {};
}

function designTokens(env: Env, ctx: Ctx): Reply {
  if (ctx.query.get('app') !== 'tvq')
    throw new BadRequest(`unknown app "${ctx.query.get('app') ?? ''}"`);
  const body = Buffer.from(
    JSON.stringify({ app: 'tvq', tokens: tokensFor(env.state.settings.designTokens) }),
    'utf8',
  );
  const etag = `"dt-${createHash('sha256').update(body).digest('base64url').slice(0, 24)}"`;
  const headers = { ETag: etag, 'Cache-Control': 'no-cache' };
  if (etagMatches(headerValue(ctx.headers, 'if-none-match'), etag)) return reply(304, '', headers);
  return reply(200, body, { 'Content-Type': 'application/json; charset=utf-8', ...headers });
}

export function addResourceRoutes(router: Router, env: Env): void {
  router.add('GET', '/api/health', () => json(200, { status: 'ok', service: 'portal' }, { 'Cache-Control': 'no-store' }));
  router.add('GET', '/api/design-tokens', (ctx) => designTokens(env, ctx));
}
