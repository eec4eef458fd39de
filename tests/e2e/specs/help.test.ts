// Help in the real window: F1 on three pages opens each page's own manual entry and Escape closes
// it (the title bar's help button and F1 toggle it too); the help centre's search finds an
// article in English and in Norwegian; a test prompt lands, unsent, in the chat's message box.
// Screenshots of the help centre and the drawer in both languages and both themes.
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { clickButton, inPage, pressUntil, waitForPath } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'help@tarvoline.test', name: 'help', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

// WebDriver key codes.
const F1 = '\uE031';
const ESCAPE = '\uE00C';

// The page-help drawer's title, or null while it is closed.
function drawerTitle(): Promise<string | null> {
  return session().execute<string | null>(
    `const dialog = document.querySelector('[role="dialog"][aria-modal="true"]');
     return dialog ? dialog.querySelector('h2').textContent : null;`,
  );
}

const drawerWhat = (title: string | null) => (title === null ? 'the drawer to close' : `the drawer to show ${JSON.stringify(title)}`);

function waitForDrawer(title: string | null): Promise<string | null> {
  return poll(drawerTitle, (shown) => shown === title, { timeoutMs: 10_000, what: drawerWhat(title) });
}

// Presses `key` until the drawer shows `title` (closed for null).
function pressForDrawer(key: string, title: string | null): Promise<string | null> {
  return pressUntil(session(), [key], drawerTitle, (shown) => shown === title, drawerWhat(title));
}

// Opens the menu bar's menu `menu` and chooses the item whose text begins with `item`.
async function chooseMenu(menu: string, item: string): Promise<void> {
  await inPage(
    session(),
    `const title = [...document.querySelectorAll('[role="menubar"] > div > button')]
       .find((b) => b.textContent.trim() === args[0]);
     if (!title) throw new Error('no menu ' + args[0]);
     title.click();
     for (let i = 0; i < 50; i++) {
       const entry = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')]
         .find((e) => e.textContent.trim().startsWith(args[1]));
       if (entry) { entry.click(); return null; }
       await new Promise((resolve) => requestAnimationFrame(resolve));
     }
     throw new Error('no menu item ' + args[1]);`,
    [menu, item],
  );
}

// The titles of the help centre's articles on show (not its questions).
function articleTitles(): Promise<string[]> {
  return session().execute<string[]>(
    `const questions = ['Frequently Asked Questions', 'Vanlige spørsmål'];
     return [...document.querySelectorAll('section[aria-label]')]
       .filter((section) => !questions.includes(section.getAttribute('aria-label')))
       .flatMap((section) => [...section.querySelectorAll('li > button[aria-expanded]')])
       .map((b) => b.textContent.trim());`,
  );
}

// Replaces the search field's text as typing does: cleared, then typed key by key.
async function typeSearch(text: string): Promise<void> {
  await inPage(
    session(),
    `const box = document.querySelector('input[type="search"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, '');
     box.dispatchEvent(new Event('input', { bubbles: true }));
     box.focus();
     return null;`,
  );
  if (text !== '') await session().sendKeys(await session().findElement('input[type="search"]'), text);
}

// A screenshot once every animation of the page (the drawer's slide, a theme's fade) has ended.
async function shoot(name: string): Promise<void> {
  await inPage(
    session(),
    `const ending = document.getAnimations().filter((a) => a.effect?.getComputedTiming().endTime !== Infinity);
     await Promise.all(ending.map((a) => a.finished));
     for (let i = 0; i < 3; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
     return null;`,
  );
  // The view answers with the frame it holds, which can be one behind the page: the second
  // screenshot shows the page as it is.
  await session().screenshot(join(artifactsDir, `help-${name}.png`));
  await session().screenshot(join(artifactsDir, `help-${name}.png`));
}

test("F1 on three pages opens each page's own manual entry, and Escape closes it", async () => {
  await waitForPath(session(), '/chat');
  // The address shows before the layout has rendered; F1 belongs to the layout.
  await poll(
    () => session().execute<boolean>(`return document.querySelector('[role="menubar"]') !== null;`),
    (shown) => shown,
    { timeoutMs: 10_000, what: 'the main layout' },
  );
  await pressForDrawer(F1, 'Chat — your main workspace');
  await shoot('drawer-chat-en-dark');
  await pressForDrawer(ESCAPE, null);

  await chooseMenu('View', 'Knowledge Base');
  await waitForPath(session(), '/knowledge');
  await pressForDrawer(F1, 'Knowledge Base');
  await pressForDrawer(ESCAPE, null);
  // The title bar's button opens it as well, and F1 closes it again.
  await clickButton(session(), 'Help for this page (F1)');
  await waitForDrawer('Knowledge Base');
  await pressForDrawer(F1, null);

  await chooseMenu('Help', 'User Manual');
  await waitForPath(session(), '/help');
  await pressForDrawer(F1, 'Help');
  await pressForDrawer(ESCAPE, null);
});

test('the help search finds an article in English and in Norwegian', async () => {
  await waitForPath(session(), '/help');
  await poll(articleTitles, (titles) => titles.length === 24, { timeoutMs: 10_000, what: 'the 24 articles' });
  await shoot('centre-en-dark');

  await typeSearch('keyring');
  const english = await poll(articleTitles, (titles) => titles.length > 0 && titles.length < 24, {
    timeoutMs: 10_000,
    what: 'the English search results',
  });
  expect(english).toContain('Account & API keys');
  expect(english).not.toContain('Quick Commands');
  await shoot('search-en-dark');

  await clickButton(session(), 'Switch to light mode');
  await typeSearch('');
  await poll(articleTitles, (titles) => titles.length === 24, { timeoutMs: 10_000, what: 'every article again' });
  await shoot('centre-en-light');
  await pressForDrawer(F1, 'Help');
  await shoot('drawer-en-light');
  await pressForDrawer(ESCAPE, null);

  await clickButton(session(), 'Norsk');
  await poll(articleTitles, (titles) => titles.includes('Hva er Tarvoline?'), {
    timeoutMs: 10_000,
    what: 'the Norwegian articles',
  });
  await typeSearch('nøkkelring');
  const norwegian = await poll(articleTitles, (titles) => titles.length > 0 && titles.length < 24, {
    timeoutMs: 10_000,
    what: 'the Norwegian search results',
  });
  expect(norwegian).toContain('Konto og API-nøkler');
  expect(norwegian).not.toContain('Account & API keys');
  await typeSearch('');
  await poll(articleTitles, (titles) => titles.length === 24, { timeoutMs: 10_000, what: 'every article again' });
  await shoot('centre-nb-light');
  await pressForDrawer(F1, 'Hjelp');
  await shoot('drawer-nb-light');
  await pressForDrawer(ESCAPE, null);

  await clickButton(session(), 'Bytt til mørkt tema');
  await shoot('centre-nb-dark');
  await pressForDrawer(F1, 'Hjelp');
  await shoot('drawer-nb-dark');
  await pressForDrawer(ESCAPE, null);
  await clickButton(session(), 'English');
});

test('a test prompt lands in the chat input, unsent', async () => {
  await chooseMenu('Help', 'Test Prompts');
  await waitForPath(session(), '/help/demo');
  await shoot('prompts-en-dark');
  const prompt = 'Explain AGI in 30 seconds for a non-technical CEO. Use one concrete analogy.';
  await inPage(
    session(),
    `const card = [...document.querySelectorAll('li')]
       .find((li) => li.querySelector('h3')?.textContent === 'AGI in 30 seconds');
     const copy = [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Copy');
     copy.click();
     return null;`,
  );
  await waitForPath(session(), '/chat');
  const value = await poll(
    () => session().execute<string | null>(`return document.querySelector('textarea')?.value ?? null;`),
    (text) => text === prompt,
    { timeoutMs: 10_000, what: 'the prompt in the message box' },
  );
  expect(value).toBe(prompt);
  // Nothing was sent: the open conversation has no message.
  const bubbles = await session().execute<number>(`return document.querySelectorAll('[data-role="user"]').length;`);
  expect(bubbles).toBe(0);
});
