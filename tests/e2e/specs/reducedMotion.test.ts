// The desktop asks for reduced motion (GTK's animations off, which the web view hands the page as
// `prefers-reduced-motion: reduce`): in the real window nothing pulses, spins or slides, and the
// green-AI page's count-up shows its final figure at once.
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { inPage, navigateTo, nextFrames } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({
  email: 'motion@tarvoline.test',
  name: 'reduced-motion',
  user: { balance: 25 },
  desktop: { 'gtk-enable-animations': false },
});

const session = (): Session => file.run.app.session;

const F1 = '\uE031';
const ESCAPE = '\uE00C';

// The animations of the document that are running, each as its name and its element's classes.
function runningAnimations(): Promise<string[]> {
  return session().execute<string[]>(
    `return document.getAnimations().filter((a) => a.playState === 'running')
       .map((a) => (a.animationName ?? a.transitionProperty ?? 'animation') + ' on ' + (a.effect?.target?.className ?? ''));`,
  );
}

test('the page is told, and the chat page with its status light has nothing moving', async () => {
  expect(await session().execute<boolean>('return matchMedia("(prefers-reduced-motion: reduce)").matches;')).toBe(true);
  await poll(
    () => session().execute<boolean>(`return document.querySelector('[data-testid="status-footer"] [role="status"]') !== null;`),
    (shown) => shown,
    { timeoutMs: 20_000, what: 'the status footer' },
  );
  await nextFrames(session());
  expect(await runningAnimations()).toEqual([]);
});

test('the page-help drawer is there at once, without a slide', async () => {
  await session().pressKeys(F1);
  await poll(
    () => session().execute<boolean>(`return document.querySelector('[role="dialog"][aria-modal="true"]') !== null;`),
    (open) => open,
    { timeoutMs: 10_000, what: 'the page-help drawer' },
  );
  expect(await runningAnimations()).toEqual([]);
  await session().screenshot(join(artifactsDir, 'reduced-motion-drawer.png'));
  await session().pressKeys(ESCAPE);
});

test("the green-AI page's count-up shows its final figure at once", async () => {
  // Every text the hero's figure shows, from before the page opens. Without saved tokens the page
  // shows the yearly projection of the simulator's defaults.
  await inPage(
    session(),
    `window.__heroTexts = [];
     const note = () => {
       const hero = document.querySelector('[data-testid="green-hero-co2"]');
       const text = (hero?.textContent ?? '').replace(/[\\u00a0\\u202f]/g, ' ');
       if (text !== '' && window.__heroTexts.at(-1) !== text) window.__heroTexts.push(text);
     };
     new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
     return null;`,
  );
  await navigateTo(session(), '/green-ai');
  const texts = await poll(
    () => session().execute<string[]>('return window.__heroTexts;'),
    (seen) => seen.includes('9,565.9kg CO₂'),
    { timeoutMs: 20_000, what: 'the yearly projection on the hero' },
  );
  await nextFrames(session());
  expect(await session().execute<string[]>('return window.__heroTexts;')).toEqual(['9,565.9kg CO₂']);
  expect(texts).toEqual(['9,565.9kg CO₂']);
  expect(await runningAnimations()).toEqual([]);
  await session().screenshot(join(artifactsDir, 'reduced-motion-green-ai.png'));
});
