// The desktop's text at twice its size (the display's font resolution at 192 dots per inch, which
// GTK hands the program): the window shows the page at 200 %, and every page stays usable: each
// button lies inside the window or inside a part of it that scrolls, and no control's text runs
// out of its box.
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { artifactsDir, setDisplayResources } from '../harness/app';
import { waitForSettledPage } from '../harness/axe';
import { inPage, navigateTo } from '../harness/page';
import { SIGNED_IN_PAGES } from '../harness/routes';
import { useSignedInRun } from '../harness/signedIn';
import { type Session } from '../harness/webdriver';

// Before the program starts, and removed after it ended (the hooks after a file run last first).
beforeAll(() => setDisplayResources('Xft.dpi:\t192'));
afterAll(() => setDisplayResources(null));

const file = useSignedInRun({
  email: 'zoom@tarvoline.test',
  name: 'text-zoom',
  user: { balance: 25 },
});

const session = (): Session => file.run.app.session;

// The controls on show that a user cannot reach or read: a button outside the window and outside
// every scrolling box around it, or a control whose text is wider or taller than its box (text
// cut with an ellipsis on purpose aside).
const CLIPPED = `
  const visible = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const name = (el) => (el.getAttribute('aria-label') || el.textContent || el.tagName).trim().slice(0, 40);
  const scrolls = (el, axis) => {
    for (let p = el.parentElement; p; p = p.parentElement) {
      const o = getComputedStyle(p)[axis === 'x' ? 'overflowX' : 'overflowY'];
      if (o === 'auto' || o === 'scroll') return true;
    }
    return false;
  };
  const ellipsis = (el) => [el, ...el.querySelectorAll('*')].some((e) => getComputedStyle(e).textOverflow === 'ellipsis');
  const found = [];
  for (const el of document.querySelectorAll('button, a[href], input, select, textarea, [role="tab"], [role="menuitem"]')) {
    if (!visible(el) || el.closest('[aria-hidden="true"]')) continue;
    const r = el.getBoundingClientRect();
    if (el.tagName === 'BUTTON') {
      if ((r.left < -1 || r.right > innerWidth + 1) && !scrolls(el, 'x')) found.push('outside the window across: ' + name(el));
      if ((r.top < -1 || r.bottom > innerHeight + 1) && !scrolls(el, 'y')) found.push('outside the window down: ' + name(el));
    }
    if (['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName) || ellipsis(el)) continue;
    if (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1) {
      if (el.clientWidth > 0) found.push('text out of its box (' + el.scrollWidth + 'x' + el.scrollHeight + ' in ' + el.clientWidth + 'x' + el.clientHeight + '): ' + name(el));
    }
  }
  return found;`;

test('the page is shown at 200 %', async () => {
  // The web view follows the display's resolution: the window's 1600 pixels are 800 of the page's.
  const [inner, outer] = await session().execute<[number, number]>('return [innerWidth, outerWidth];');
  expect(Math.abs(inner * 2 - outer)).toBeLessThanOrEqual(2);
});

test('every page keeps its controls reachable and their texts inside their boxes', async () => {
  const report: string[] = [];
  for (const path of SIGNED_IN_PAGES) {
    await navigateTo(session(), path);
    await waitForSettledPage(session());
    await session().screenshot(join(artifactsDir, `zoom-${path.replace(/[^a-z0-9]+/gi, '_')}.png`));
    const clipped = await inPage<string[]>(session(), CLIPPED);
    if (clipped.length > 0) report.push(`${path}:\n  ${clipped.join('\n  ')}`);
  }
  expect(report.join('\n')).toBe('');
});
