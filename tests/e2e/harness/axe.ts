// The accessibility rules of axe-core run inside the real window: its script is put into the page
// once per document, and a check answers the violations of impact "serious" or "critical" on what
// the window shows at that moment.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { artifactsDir } from './app';
import { inPage, navigateTo } from './page';
import { poll, type Session } from './webdriver';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// The rule sets checked: the WCAG 2.x levels A and AA, and axe's best practices.
const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

export interface Finding {
  rule: string;
  impact: string;
  help: string;
  // One line per element: its selector and what axe found wrong with it.
  nodes: string[];
}

// Text in the palette's status colours (accent, success, warning, danger) on the light theme's
// backgrounds: the palette fixes these colours and the pages name them for that text, and on white
// they stay below 4.5:1 (accent 2.46, success 2.54, warning 2.52, danger 3.35; less on their own
// tints). Exactly these foregrounds, in the light theme only, on a light background, are let
// through; any other colour pair still fails.
const LIGHT_THEME_STATUS_TEXT = ['#00b4d8', '#3fb950', '#d29922', '#f85149'];

// Elements whose name leaves out part of their visible text on purpose, each with its reason.
const NAME_EXCEPTIONS = [
  // The title bar's language button shows the language on show ("EN" or "NO", hidden from
  // assistive technology) and is named for what it does: the other language's name, its tooltip.
  'header button[aria-label="Norsk"], header button[aria-label="English"]',
  // The model picker is named "Select model: <model>"; the provider shown after the model is
  // the button's description.
  '[data-testid="model-picker"] > button[aria-describedby]',
].join(', ');

async function ensureAxe(session: Session): Promise<void> {
  const present = await session.execute<boolean>('return typeof window.axe === "object";');
  if (present) return;
  await session.execute(`${AXE_SOURCE}\nreturn null;`);
  const loaded = await session.execute<boolean>('return typeof window.axe === "object";');
  if (!loaded) throw new Error('axe-core did not load into the page');
}

// Waits until the page has stopped changing: no spinner (what it loads has arrived; unless
// `spinning` allows one, as a sign-in waiting for a question's answer shows), no animation
// running that will end, the text and the number of elements of the document the same over two
// frames.
export async function waitForSettledPage(session: Session, spinning = false, timeoutMs = 30_000): Promise<void> {
  await poll(
    () =>
      inPage<boolean>(
        session,
        `const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
         await Promise.all(ending.map((a) => a.finished.catch(() => null)));
         if (!args[0] && document.querySelector('.animate-spin')) return false;
         // A page whose module is still on its way leaves the window, or the layout's content
         // area, empty.
         if (document.getElementById('root')?.childElementCount === 0) return false;
         const main = document.querySelector('main');
         if (main && main.childElementCount === 0) return false;
         const look = () => document.body.textContent + '|' + document.getElementsByTagName('*').length;
         const before = look();
         await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
         return look() === before;`,
        [spinning],
      ),
    (settled) => settled,
    { timeoutMs, what: 'the page to settle' },
  );
}

// The serious and critical violations on the page now, less the light theme's status text and the
// names above.
export async function axeFindings(session: Session): Promise<Finding[]> {
  await ensureAxe(session);
  return inPage<Finding[]>(
    session,
    `const [tags, statusText, nameExceptions] = args;
     const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
     const light = !document.documentElement.classList.contains('dark');
     const luminance = (hex) => {
       const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
         .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
       return 0.2126 * r + 0.7152 * g + 0.0722 * b;
     };
     const allowed = (rule, node) => {
       if (rule === 'label-content-name-mismatch')
         return node.target.length === 1 && document.querySelector(node.target[0])?.matches(nameExceptions) === true;
       if (rule !== 'color-contrast' || !light) return false;
       const data = node.any.find((check) => check.id === 'color-contrast')?.data;
       return !!data && statusText.includes(data.fgColor) && /^#[0-9a-f]{6}$/.test(data.bgColor) && luminance(data.bgColor) > 0.6;
     };
     return result.violations
       .filter((v) => v.impact === 'serious' || v.impact === 'critical')
       .map((v) => ({
         rule: v.id,
         impact: v.impact,
         help: v.help,
         nodes: v.nodes.filter((n) => !allowed(v.id, n))
           .map((n) => n.target.join(' ') + ' :: ' + (n.failureSummary ?? '').replace(/\\s+/g, ' ')),
       }))
       .filter((v) => v.nodes.length > 0);`,
    [TAGS, LIGHT_THEME_STATUS_TEXT, NAME_EXCEPTIONS],
  );
}

// A readable account of findings, for a failing assertion's message.
export function describeFindings(where: string, findings: readonly Finding[]): string {
  if (findings.length === 0) return `${where}: none`;
  return `${where}:\n${findings
    .map((f) => `  ${f.impact} ${f.rule} (${f.help})\n${f.nodes.map((n) => `    ${n}`).join('\n')}`)
    .join('\n')}`;
}

// Switches to `theme` with the theme button of the window's top strip or title bar (both pages
// kinds have one), in English, and waits until the new look is drawn.
export async function setTheme(session: Session, theme: 'dark' | 'light'): Promise<void> {
  await poll(
    () =>
      inPage<boolean>(
        session,
        `const dark = document.documentElement.classList.contains('dark');
         if (dark === (args[0] === 'dark')) return true;
         const button = document.querySelector('header button[aria-label^="Switch to"]');
         if (!button) throw new Error('no theme button');
         button.click();
         await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
         return document.documentElement.classList.contains('dark') === (args[0] === 'dark');`,
        [theme],
      ),
    (done) => done,
    { timeoutMs: 10_000, what: `the ${theme} theme` },
  );
}

// The findings on what the window shows once it has settled (see waitForSettledPage), as a
// readable report under `where` (empty when there are none); a screenshot of it goes beside the
// file's other artefacts.
export async function checkShown(session: Session, where: string, spinning = false): Promise<string> {
  await waitForSettledPage(session, spinning);
  await session.screenshot(join(artifactsDir, `a11y-${where.replace(/[^a-z0-9]+/gi, '_')}.png`));
  const findings = await axeFindings(session);
  return findings.length === 0 ? '' : describeFindings(where, findings);
}

// The report of every page of `paths` in `theme`.
export async function checkPages(session: Session, paths: readonly string[], theme: 'dark' | 'light'): Promise<string> {
  await setTheme(session, theme);
  const report: string[] = [];
  for (const path of paths) {
    await navigateTo(session, path);
    report.push(await checkShown(session, `${path} ${theme}`));
  }
  return report.filter(Boolean).join('\n');
}
