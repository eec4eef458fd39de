// The signed-in window measured around its pages: the navigation sidebar's labels read whole in
// both languages at the window's smallest and its first size, and the welcome-back greeting shown
// after a start with a stored session stays clear of the chat's input and send button. Pictures
// of the sidebar and of the greeting, in both themes and both languages, go to the artefacts.
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { decodePng, pixelAt } from '../harness/png';
import { clickButton, inPage, navigateTo, shootSettled, showIn } from '../harness/page';
import { LOOKS, resizeWindow, SIZES } from '../harness/pageFrame';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'frame-pages@tarvoline.test', name: 'pageFrame3', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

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
    await resizeWindow(session(), size.width, size.height);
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
  await resizeWindow(session(), SIZES[0].width, SIZES[0].height);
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
    await resizeWindow(session(), size.width, size.height);
    const greeting = await reloadAndMeetGreeting();
    expect({ size: size.name, overlaps: greeting.overlaps }).toEqual({ size: size.name, overlaps: [] });
  }
  await resizeWindow(session(), SIZES[0].width, SIZES[0].height);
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
