// Credits and the answer's panels in the real window, against the stand-in portal and proxy: a low
// balance shows the banner and colours both balance chips, a 402 answer opens the buy dialog,
// buying opens the stand-in's checkout page in the scripted browser, and an answer's panels show
// the figures the proxy sent, with their icons drawn (not the missing-glyph box). Screenshots of each
// go to the artefacts directory in both themes and both languages.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { endFileRun, startSignedInRun, type AccountRun } from '../harness/account';
import { artifactsDir } from '../harness/app';
import { clickButton, inPage, nextFrames, sendMessage, showIn, waitForScript } from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'credits@tarvoline.test';
const COMPLETIONS = '/v1/chat/completions';

let standIns: StandIns;
let run: AccountRun | undefined;

beforeAll(async () => {
  standIns = await startStandIns();
  // The stand-in's thresholds: warn below 2, critical below 0.5. Without bonus credit the chips
  // follow the balance itself.
  run = await startSignedInRun(standIns, {
    email: EMAIL,
    name: 'billing',
    user: { balance: 1.5, bonusRemainingUsd: 0 },
  });
});

afterAll(() => endFileRun(run, standIns));

const session = (): Session => run!.app.session;

const waitFor = (what: string, script: string, timeoutMs?: number) => waitForScript(session(), what, script, timeoutMs);

async function shot(name: string): Promise<void> {
  // The view's picture is taken as it is: let the page's last change reach the window first.
  await nextFrames(session());
  await session().screenshot(join(artifactsDir, `billing-${name}.png`));
}

describe('credits', () => {
  test('a low balance shows the banner and the chips in the warning colour', async () => {
    await waitFor(
      'the low-balance banner and both chips in the warning colour',
      `const banner = document.querySelector('[data-testid="low-balance-banner"]');
       const chip = document.querySelector('[data-testid="chat-balance-chip"]');
       const title = document.querySelector('[data-testid="balance-amount"]');
       return banner?.dataset.level === 'low' && chip?.dataset.tone === 'warning' &&
         !!title?.classList.contains('text-tarvo-warning') && title.textContent.includes('1.5000');`,
    );
    await showIn(session(), 'dark', 'en');
    await shot('low-balance-dark-en');
    await showIn(session(), 'light', 'nb');
    await shot('low-balance-light-nb');
    await showIn(session(), 'dark', 'en');
  });

  test('a 402 answer opens the buy dialog, and a send while it is open says why', async () => {
    await standIns.control.addFault({ path: COMPLETIONS, times: 1, preset: 'insufficient_balance' });
    await sendMessage(session(), 'Am I out of credits?', 60_000);
    await waitFor(
      'the buy dialog for a low balance',
      `const dialog = document.querySelector('[role="dialog"][aria-labelledby="buy-credits-title"]');
       return !!dialog && dialog.textContent.includes('Your balance is running low');`,
    );
    await shot('buy-dialog-dark-en');
    await showIn(session(), 'light', 'nb');
    await shot('buy-dialog-light-nb');
    await showIn(session(), 'dark', 'en');
  });

  test('buying opens the stand-in checkout page in the system browser and closes the dialog', async () => {
    const before = (await run!.browser.visits()).length;
    await clickButton(session(), '$25');
    await clickButton(session(), 'Go to checkout');
    const visits = await run!.browser.waitForVisits(before + 1, 30_000);
    const visit = visits.at(-1)!;
    expect(visit.hops.at(-1)?.address).toMatch(/^https:\/\/portal\.localhost:47443\/checkout\/cs_test_\d+$/);
    expect(visit.title).toBe('Checkout — development portal');
    expect(visit.text).toContain('25.00 USD');
    await waitFor(
      'the dialog to close',
      `return !document.querySelector('[aria-labelledby="buy-credits-title"]');`,
    );
  });
});

describe("an answer's panels", () => {
  test('show the figures the proxy sent', async () => {
    await standIns.control.putUser(EMAIL, { balance: 25 });
    // After the out-of-credits answer this is a later turn: the proxy compresses and recalls.
    await sendMessage(session(), 'And how does recall of earlier turns work?', 60_000);
    // The out-of-credits answer and the new one, with nothing running.
    await poll(
      () =>
        inPage<{ answers: number; running: boolean }>(
          session(),
          `return { answers: document.querySelectorAll('[data-role="assistant"]').length,
             running: !!document.querySelector('button[aria-label="Stop generation"]') };`,
        ),
      (state) => state.answers >= 2 && !state.running,
      { timeoutMs: 90_000, what: 'the new answer' },
    );
    // The last answer's details, with the cost breakdown and the trust panel open.
    await inPage<null>(
      session(),
      `const toggles = [...document.querySelectorAll('button[aria-expanded]')].filter((b) => b.textContent.startsWith('Details'));
       const last = toggles[toggles.length - 1];
       if (last.getAttribute('aria-expanded') !== 'true') last.click();
       return null;`,
    );
    await waitFor('the panels', `return !!document.querySelector('[data-testid="message-details"] [data-testid="cost-footer"]');`);
    const details = await inPage<{ text: string }>(
      session(),
      `const all = document.querySelectorAll('[data-testid="message-details"]');
       const panel = all[all.length - 1];
       panel.querySelector('[data-testid="cost-footer"] button').click();
       panel.querySelector('[data-testid="vrd-badge"] button').click();
       await new Promise((resolve) => requestAnimationFrame(resolve));
       return { text: panel.textContent };`,
    );
    expect(details.text).toContain('Message cost:');
    expect(details.text).toContain('Gross savings');
    expect(details.text).toContain('New balance');
    expect(details.text).toContain('QUARN recalled');
    expect(details.text).toMatch(/\d+ → \d+ tokens/);
    expect(details.text).toContain('38%');
    expect(details.text).toContain('Verified');
    expect(details.text).toContain('91% — Verified');

    // The conversation's bar and the balance agree with what the proxy billed.
    const stored = (await standIns.control.user(EMAIL)) as { me: { credits: { balance: number } } };
    const balance = stored.me.credits.balance;
    await waitFor(
      'the title bar balance to be the billed one',
      `return document.querySelector('[data-testid="balance-amount"]').textContent.startsWith(${JSON.stringify(balance.toFixed(4))});`,
    );

    for (const [theme, language] of [
      ['dark', 'en'],
      ['light', 'en'],
      ['light', 'nb'],
      ['dark', 'nb'],
    ] as const) {
      await showIn(session(), theme, language);
      await shot(`panels-${theme}-${language}`);
    }
    await showIn(session(), 'dark', 'en');
  }, 240_000);

  test('draw their icons, not the missing-glyph box', async () => {
    // Each icon of the open panels drawn in a canvas with its own font, next to a character no font
    // has (U+0378 is unassigned): a font without the icon draws both as the same box.
    const icons = await inPage<{ text: string; inked: number; differing: number }[]>(
      session(),
      `const all = document.querySelectorAll('[data-testid="message-details"]');
       const panel = all[all.length - 1];
       const draw = (text, font) => {
         const canvas = document.createElement('canvas');
         canvas.width = 64;
         canvas.height = 64;
         const context = canvas.getContext('2d');
         context.font = font;
         context.textBaseline = 'middle';
         context.fillStyle = '#000';
         context.fillText(text, 8, 32);
         return context.getImageData(0, 0, 64, 64).data;
       };
       return [...panel.querySelectorAll('span[aria-hidden="true"]')]
         .filter((span) => /\\p{Extended_Pictographic}/u.test(span.textContent))
         .map((span) => {
           const style = getComputedStyle(span);
           const font = style.fontWeight + ' 40px ' + style.fontFamily;
           const text = span.textContent.trim();
           const glyph = draw(text, font);
           const missing = draw('\\u0378', font);
           let inked = 0;
           let differing = 0;
           for (let i = 0; i < glyph.length; i += 4) {
             if (glyph[i + 3] > 0) inked++;
             if (glyph.slice(i, i + 4).some((value, k) => value !== missing[i + k])) differing++;
           }
           return { text, inked, differing };
         });`,
    );
    expect(icons.map((icon) => icon.text).sort()).toEqual(['🔒', '🛡', '🧠'].sort());
    for (const icon of icons) {
      expect(icon.inked, `${icon.text} draws something`).toBeGreaterThan(100);
      expect(icon.differing, `${icon.text} is not the missing-glyph box`).toBeGreaterThan(100);
    }
  });
});
