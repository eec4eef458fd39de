// The signed-in pages' common frame, measured in the real window: every page without a layout of
// its own holds its content in one column that starts at the same left edge, with the same width,
// padding and heading. Shared by the frame tests, which split the looks between them.
import { expect } from 'vitest';
import { inPage, navigateTo, nextFrames, shootSettled } from './page';
import { poll, type Session } from './webdriver';

export type Theme = 'dark' | 'light';
export type Language = 'en' | 'nb';
export const LOOKS: readonly (readonly [Theme, Language])[] = [
  ['dark', 'en'],
  ['light', 'en'],
  ['light', 'nb'],
  ['dark', 'nb'],
];

// The window's first size and its smallest.
export const SIZES = [
  { name: 'first', width: 1200, height: 800 },
  { name: 'smallest', width: 900, height: 600 },
] as const;

// A maximized window keeps its size: it is restored first.
export async function resizeWindow(session: Session, width: number, height: number): Promise<void> {
  const maximized = () => inPage<boolean>(session, `return call('plugin:window|is_maximized', {});`);
  if (await maximized()) {
    await inPage(session, `await call('plugin:window|toggle_maximize', {}); return null;`);
    await poll(maximized, (now) => !now, { timeoutMs: 15_000, what: 'the window restored' });
  }
  await inPage(session, `await call('plugin:window|set_size', { size: { width: args[0], height: args[1] } }); return null;`, [
    width,
    height,
  ]);
  await poll(
    () => session.execute<[number, number]>('return [innerWidth, innerHeight]'),
    ([w, h]) => w === width && h === height,
    { timeoutMs: 15_000, what: `the window at ${width} × ${height}` },
  );
  await nextFrames(session);
}

// The pages framed alike, each with the element that shows it has rendered.
const FRAMED: readonly { path: string; shows: string }[] = [
  { path: '/dashboard', shows: '[data-testid="dashboard"]' },
  { path: '/lab', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/knowledge', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/analytics', shows: '[data-testid="analytics"]' },
  { path: '/credit-balance', shows: '[data-testid="credit-balance-page"]' },
  { path: '/settings?tab=billing', shows: '[data-testid="settings-billing"] [data-testid="billing-settings-page"]' },
  { path: '/settings?tab=appearance', shows: '[data-testid="settings-appearance"]' },
  { path: '/settings?tab=models', shows: '[data-testid="settings-models"]' },
  { path: '/settings?tab=notifications', shows: '[data-testid="settings-notifications"]' },
  { path: '/settings?tab=agent', shows: '[data-testid="settings-agent"]' },
  { path: '/profile', shows: '[data-testid="profile"]' },
  { path: '/settings/providers', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/settings/providers/openai', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/my-api-keys', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/green-ai', shows: '[data-testid="green-ai"]' },
  { path: '/reports', shows: '[data-testid="report-page"]' },
  { path: '/reports/klima', shows: '[data-testid="report-page"]' },
  { path: '/reports/total', shows: '[data-testid="report-page"]' },
  { path: '/reports/models', shows: '[data-testid="report-page"]' },
  { path: '/reports/quarn', shows: '[data-testid="report-page"]' },
  { path: '/reports/compliance', shows: '[data-testid="report-page"]' },
  { path: '/logs', shows: '[data-testid="logs-hub"]' },
  { path: '/logs/requests', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/logs/audit', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/logs/recall', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/help', shows: '[data-testid="app-sidebar"] + * h1' },
  { path: '/help/demo', shows: '[data-testid="app-sidebar"] + * h1' },
];

// The page's column: the first element beside the navigation sidebar whose width is bounded.
const FIND_COLUMN = `const outlet = document.querySelector('[data-testid="app-sidebar"]')?.nextElementSibling;
  const column = outlet ? [...outlet.querySelectorAll('*')].find((el) => getComputedStyle(el).maxWidth !== 'none') : undefined;`;

interface Column {
  left: number;
  width: number;
  maxWidth: string;
  padding: string;
  // The page's own title where the frame heads the page (or the section) with one.
  heading: { left: number; font: string } | null;
}

// Opens `path` and waits for a column the page drew after it opened (the last page's column is
// marked first, so a page that has not rendered yet is not measured in its place).
async function openFramed(session: Session, path: string, shows: string): Promise<Column> {
  await inPage(session, `${FIND_COLUMN} column?.setAttribute('data-seen', ''); return null;`);
  await navigateTo(session, path);
  return poll(
    () =>
      inPage<Column | null>(
        session,
        `${FIND_COLUMN}
         if (!column || column.hasAttribute('data-seen') && !args[1] || !document.querySelector(args[0])) return null;
         const box = column.getBoundingClientRect();
         const style = getComputedStyle(column);
         const header = column.querySelector(':scope > header, :scope > * > header');
         const title = header?.querySelector('h1');
         const heading = title && (() => {
           const font = getComputedStyle(title);
           return { left: header.getBoundingClientRect().left,
             font: [font.fontSize, font.fontWeight, font.letterSpacing].join(' ') };
         })();
         return { left: box.left, width: box.width, maxWidth: style.maxWidth,
           padding: [style.paddingTop, style.paddingRight, style.paddingLeft].join(' '), heading };`,
        // A settings section keeps the frame of the one before it: its own content is what shows.
        [shows, path.startsWith('/settings?')],
      ),
    (column) => column !== null,
    { timeoutMs: 30_000, what: `the framed page ${path}` },
  ) as Promise<Column>;
}

const shotName = (path: string) => path.replace(/^\//, '').replace(/[^a-z0-9]+/gi, '-');

// Every framed page measured, and a picture of each when `shots` names the look.
export async function measureAll(session: Session, shots?: string): Promise<Record<string, Column>> {
  const measured: Record<string, Column> = {};
  for (const { path, shows } of FRAMED) {
    measured[path] = await openFramed(session, path, shows);
    if (shots !== undefined) await shootSettled(session, `pages-${shotName(path)}-${shots}`);
  }
  return measured;
}

export function expectOneFrame(measured: Record<string, Column>, look: string): void {
  const first = measured['/dashboard']!;
  expect(first.heading).not.toBeNull();
  for (const [path, column] of Object.entries(measured)) {
    const where = `${path} in ${look}`;
    expect({ where, left: column.left, width: column.width, maxWidth: column.maxWidth, padding: column.padding }).toEqual({
      where,
      left: first.left,
      width: first.width,
      maxWidth: first.maxWidth,
      padding: first.padding,
    });
    if (column.heading !== null) expect({ where, ...column.heading }).toEqual({ where, ...first.heading! });
  }
  // The pages that head themselves through the frame.
  const headed = Object.entries(measured).filter(([, column]) => column.heading !== null).map(([path]) => path);
  expect(headed).toEqual(
    expect.arrayContaining(['/lab', '/knowledge', '/credit-balance', '/settings?tab=billing', '/profile', '/green-ai', '/reports/klima', '/logs/audit', '/help', '/settings/providers']),
  );
}
