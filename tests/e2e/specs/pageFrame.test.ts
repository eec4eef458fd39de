// The signed-in pages in the real window, measured: every page without a layout of its own holds
// its content in one column that starts at the same left edge, with the same width, padding and
// heading; the navigation sidebar's labels read whole in both languages at the window's smallest
// and its first size; and the welcome-back greeting shown after a start with a stored session
// stays clear of the chat's input and send button. Pictures of every such page and of the
// greeting, in both themes and both languages, go to the artefacts.
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { decodePng, pixelAt } from '../harness/png';
import { clickButton, inPage, navigateTo, nextFrames, shootSettled, showIn } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'frame-pages@tarvoline.test', name: 'pageFrame', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

type Theme = 'dark' | 'light';
type Language = 'en' | 'nb';
const LOOKS: readonly (readonly [Theme, Language])[] = [
  ['dark', 'en'],
  ['light', 'en'],
  ['light', 'nb'],
  ['dark', 'nb'],
];

// The window's first size and its smallest.
const SIZES = [
  { name: 'first', width: 1200, height: 800 },
  { name: 'smallest', width: 900, height: 600 },
] as const;

// A maximized window keeps its size: it is restored first.
async function resizeWindow(width: number, height: number): Promise<void> {
  const maximized = () => inPage<boolean>(session(), `return call('plugin:window|is_maximized', {});`);
  if (await maximized()) {
    await inPage(session(), `await call('plugin:window|toggle_maximize', {}); return null;`);
    await poll(maximized, (now) => !now, { timeoutMs: 15_000, what: 'the window restored' });
  }
  await inPage(session(), `await call('plugin:window|set_size', { size: { width: args[0], height: args[1] } }); return null;`, [
    width,
    height,
  ]);
  await poll(
    () => session().execute<[number, number]>('return [innerWidth, innerHeight]'),
    ([w, h]) => w === width && h === height,
    { timeoutMs: 15_000, what: `the window at ${width} × ${height}` },
  );
  await nextFrames(session());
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
async function openFramed(path: string, shows: string): Promise<Column> {
  await inPage(session(), `${FIND_COLUMN} column?.setAttribute('data-seen', ''); return null;`);
  await navigateTo(session(), path);
  return poll(
    () =>
      inPage<Column | null>(
        session(),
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
async function measureAll(shots?: string): Promise<Record<string, Column>> {
  const measured: Record<string, Column> = {};
  for (const { path, shows } of FRAMED) {
    measured[path] = await openFramed(path, shows);
    if (shots !== undefined) await shootSettled(session(), `pages-${shotName(path)}-${shots}`);
  }
  return measured;
}

function expectOneFrame(measured: Record<string, Column>, look: string): void {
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

test('every framed page starts at one left edge, with one width, padding and heading, in every look', async () => {
  await resizeWindow(SIZES[0].width, SIZES[0].height);
  for (const [theme, language] of LOOKS) {
    await showIn(session(), theme, language);
    expectOneFrame(await measureAll(`${theme}-${language}`), `${theme} ${language}`);
  }
  await showIn(session(), 'dark', 'en');
  // A window wider than the column: the column is centred, pages that scroll and pages that do
  // not alike.
  await resizeWindow(1500, 900);
  const wide = await measureAll();
  expectOneFrame(wide, 'a wide window');
  expect(wide['/dashboard']!.width).toBeLessThan(1500 - 192 - 100);
  await resizeWindow(SIZES[0].width, SIZES[0].height);
}, 900_000);

interface CutLabel {
  text: string;
  scroll: [number, number];
  client: [number, number];
  right: number;
}

// Every text of the navigation sidebar that does not read whole: wider or taller than its box, or
// reaching past the sidebar's right edge.
function cutSidebarLabels(): Promise<{ labels: string[]; cut: CutLabel[] }> {
  return inPage(
    session(),
    `const nav = document.querySelector('[data-testid="app-sidebar"]');
     if (!nav) throw new Error('no navigation sidebar');
     const edge = nav.getBoundingClientRect().right;
     const texts = [...nav.querySelectorAll('button span, button p, p')]
       .filter((el) => el.childElementCount === 0 && el.textContent.trim() !== '');
     const cut = texts
       .filter((el) => el.scrollWidth > el.clientWidth || el.scrollHeight > el.clientHeight
         || el.getBoundingClientRect().right > edge)
       .map((el) => ({ text: el.textContent.trim(), scroll: [el.scrollWidth, el.scrollHeight],
         client: [el.clientWidth, el.clientHeight], right: el.getBoundingClientRect().right }));
     return { labels: texts.map((el) => el.textContent.trim()), cut };`,
  );
}

test('the sidebar labels read whole in both languages at the smallest and the first window size', async () => {
  await navigateTo(session(), '/dashboard');
  // Every group open, so every entry is there to measure.
  const allFolded = await inPage<boolean>(session(), `return [...document.querySelectorAll('nav button')].some((b) => b.textContent.trim() === 'Expand all');`);
  if (allFolded) await clickButton(session(), 'Expand all');
  for (const size of SIZES) {
    await resizeWindow(size.width, size.height);
    for (const language of ['en', 'nb'] as const) {
      await showIn(session(), 'light', language);
      const { labels, cut } = await cutSidebarLabels();
      // The longest entries of each language are among those measured.
      expect(labels).toEqual(expect.arrayContaining(language === 'nb' ? ['Tjen penger med Ombrix', 'Betalingsmåte'] : ['Earn with Ombrix', 'Token Analytics']));
      expect({ size: size.name, language, cut }).toEqual({ size: size.name, language, cut: [] });
      // The picture shows the longest entry, which a short window scrolls out of sight.
      await inPage(
        session(),
        `[...document.querySelectorAll('[data-testid="app-sidebar"] button span')]
           .find((el) => el.textContent.trim() === args[0])?.scrollIntoView({ block: 'center' });
         return null;`,
        [language === 'nb' ? 'Tjen penger med Ombrix' : 'Earn with Ombrix'],
      );
      await shootSettled(session(), `sidebar-${size.name}-${language}`);
    }
  }
  await resizeWindow(SIZES[0].width, SIZES[0].height);
  await showIn(session(), 'dark', 'en');
}, 300_000);

interface Greeting {
  text: string;
  overlaps: string[];
  // A point of its brand tile left of the letter, in the accent colour.
  tile: [number, number];
}

// Reloads the page (a start with the stored session, which greets) and answers the greeting's
// text and the parts of the chat's input row it covers, measured the moment it shows.
async function reloadAndMeetGreeting(): Promise<Greeting> {
  await inPage(session(), `window.__tvqBeforeReload = true; setTimeout(() => location.reload(), 0); return null;`);
  return poll(
    () =>
      inPage<Greeting | null>(
        session(),
        `if (window.__tvqBeforeReload) return null;
         const toast = document.querySelector('[data-testid="welcome-back"] > div');
         const row = document.querySelector('[data-testid="input-row"]');
         if (!toast || !row) return null;
         const a = toast.getBoundingClientRect();
         const parts = [['input row', row], ['message box', row.querySelector('textarea')],
           ['send button', [...row.querySelectorAll('button')].pop()]];
         const overlaps = parts.filter(([, el]) => {
           const b = el.getBoundingClientRect();
           return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
         }).map(([name]) => name);
         const tile = toast.querySelector('span').getBoundingClientRect();
         return { text: toast.textContent, overlaps,
           tile: [Math.round(tile.left + 5), Math.round(tile.top + tile.height / 2)] };`,
      ),
    (greeting) => greeting !== null,
    { timeoutMs: 60_000, intervalMs: 50, what: 'the welcome-back greeting after the reload' },
  ) as Promise<Greeting>;
}

const stillGreeting = () => inPage<boolean>(session(), `return document.querySelector('[data-testid="welcome-back"] > div') !== null;`);

test('the welcome-back greeting leaves the chat input and send button free, at both sizes and in every look', async () => {
  await navigateTo(session(), '/chat');
  for (const size of SIZES) {
    await resizeWindow(size.width, size.height);
    const greeting = await reloadAndMeetGreeting();
    expect({ size: size.name, overlaps: greeting.overlaps }).toEqual({ size: size.name, overlaps: [] });
  }
  await resizeWindow(SIZES[0].width, SIZES[0].height);
  for (const [theme, language] of LOOKS) {
    await showIn(session(), theme, language);
    // The greeting shows for a few seconds, and a picture can hold a frame from before it was
    // drawn: pictures are taken until one shows it, while it lasts, and else after another start.
    for (let attempt = 1, pictured = false; !pictured; attempt += 1) {
      if (attempt > 5) throw new Error('no picture showed the greeting in five starts');
      const greeting = await reloadAndMeetGreeting();
      expect(greeting.overlaps).toEqual([]);
      expect(greeting.text).toContain(language === 'nb' ? 'Velkommen tilbake' : 'Welcome back');
      do {
        const image = decodePng(await session().screenshot(join(artifactsDir, `welcome-back-${theme}-${language}.png`)));
        const [r, g, b] = pixelAt(image, ...greeting.tile);
        pictured = r < 100 && g > 120 && b > 150;
      } while (!pictured && (await stillGreeting()));
    }
  }
  await showIn(session(), 'dark', 'en');
}, 300_000);
