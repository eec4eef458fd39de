import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { getPortalOrigin } from '../portalAddress';
import { OMBRIX_PATHS, openOmbrixUserLink, openPortalLink, type PortalViewer } from './portalLinks';

const edge = vi.hoisted(() => {
  const state = { opened: [] as string[], refuse: false };
  return {
    state,
    invoke: async (command: string, args: Record<string, unknown>) => {
      if (command !== 'plugin:shell|open') throw `Command ${command} not found`;
      if (state.refuse) throw 'no handler';
      state.opened.push(args.path as string);
      return null;
    },
  };
});

vi.mock('../../shell/core', () => ({ invoke: edge.invoke }));

const defaultViewer: PortalViewer = { language: 'en', theme: 'dark', email: '' };
let viewer = defaultViewer;
const origin = getPortalOrigin();

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  viewer = defaultViewer;
  edge.state.opened = [];
  edge.state.refuse = false;
});

afterEach(() => vi.restoreAllMocks());

describe('openPortalLink', () => {
  test.each([
    { target: OMBRIX_PATHS.register, opens: `${origin}/register?culture=en-US&theme=dark&app=TVQ` },
    { target: 'register', opens: `${origin}/register?culture=en-US&theme=dark&app=TVQ` },
    { target: '/Account/Register?x=1', opens: `${origin}/Account/Register?x=1&culture=en-US&theme=dark&app=TVQ` },
    { target: OMBRIX_PATHS.agentRegister, opens: `${origin}/agent/register?culture=en-US&theme=dark&app=TVQ` },
    { target: '/registration', opens: `${origin}/registration?culture=en-US&theme=dark` },
    { target: '@evil.example/x', opens: `${origin}/@evil.example/x?culture=en-US&theme=dark` },
    {
      target: `${origin}/Customer/Billing?theme=light&keep=a%20b&culture=xx`,
      opens: `${origin}/Customer/Billing?theme=dark&keep=a+b&culture=en-US`,
    },
    { target: 'https://checkout.example.test/pay?session=1', opens: 'https://checkout.example.test/pay?session=1' },
    { target: 'https://evil.example/register', opens: 'https://evil.example/register' },
    { target: 'https://cdn.example.test/tvq-1.54.0.deb', opens: 'https://cdn.example.test/tvq-1.54.0.deb' },
    { target: 'http://cdn.example.test/tvq-1.54.0.deb', opens: null },
    { target: 'https://user:pw@cdn.example.test/tvq.deb', opens: null },
    { target: 'https://user@cdn.example.test/tvq.deb', opens: null },
    { target: 'https://127.0.0.1:8443/tvq.deb', opens: null },
    { target: 'mailto:support@example.test', opens: null },
    { target: 'javascript:alert(1)', opens: null },
    { target: 'JavaScript:alert(1)', opens: null },
    { target: 'file:///etc/passwd', opens: null },
    { target: 'data:text/html,<b>x</b>', opens: null },
    { target: 'https://', opens: null },
  ])('$target', async ({ target, opens }) => {
    await openPortalLink(target, viewer);
    expect(edge.state.opened).toEqual(opens === null ? [] : [opens]);
    if (opens === null) {
      expect(console.warn).toHaveBeenCalledWith(
        '[urls] refusing to open unsafe URL scheme:',
        target.slice(0, 60),
      );
    }
  });

  test('the language and theme of the store', async () => {
    viewer = { ...viewer, language: 'nb', theme: 'light' };
    await openPortalLink(OMBRIX_PATHS.dashboard, viewer);
    expect(edge.state.opened).toEqual([`${origin}/Customer/Dashboard?culture=nb-NO&theme=light`]);
  });

  test("without the system's handler the page's own window opening is used", async () => {
    edge.state.refuse = true;
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    await openPortalLink('/enterprise', viewer);
    expect(open).toHaveBeenCalledWith(`${origin}/enterprise?culture=en-US&theme=dark`, '_blank', 'noopener');
  });
});

describe('openOmbrixUserLink', () => {
  test.each([
    { path: OMBRIX_PATHS.billing, email: '', query: { ReturnUrl: '/Customer/Billing' } },
    {
      path: '/Customer/DataExport/usage.csv',
      email: 'kari+test@example.test',
      query: { ReturnUrl: '/Customer/DataExport/usage.csv', tvqUser: 'kari+test@example.test' },
    },
    {
      path: '/agent/dashboard?tab=a&ReturnUrl=https://evil.example/',
      email: 'a&b=c@example.test',
      query: { ReturnUrl: '/agent/dashboard?tab=a&ReturnUrl=https://evil.example/', tvqUser: 'a&b=c@example.test' },
    },
  ])('$path as $email', async ({ path, email, query }) => {
    viewer = { ...viewer, email };
    await openOmbrixUserLink(path, viewer);
    expect(edge.state.opened).toHaveLength(1);
    const url = new URL(edge.state.opened[0] ?? '');
    expect(url.origin + url.pathname).toBe(`${origin}/Account/Logout`);
    expect([...url.searchParams]).toEqual([
      ...Object.entries(query),
      ['culture', 'en-US'],
      ['theme', 'dark'],
    ]);
  });

  test('the Logout address without an e-mail', async () => {
    await openOmbrixUserLink(OMBRIX_PATHS.profile, viewer);
    expect(edge.state.opened).toEqual([
      `${origin}/Account/Logout?ReturnUrl=%2FCustomer%2FProfile&culture=en-US&theme=dark`,
    ]);
  });

  test.each(['https://evil.example/', '//evil.example/x', '/\\evil.example', 'javascript:alert(1)', 'Customer/Billing', '/a\nb'])(
    '%j is not a portal path',
    async (path) => {
      await openOmbrixUserLink(path, viewer);
      expect(edge.state.opened).toEqual([]);
    },
  );
});
