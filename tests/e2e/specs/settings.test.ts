// The settings page and the profile in the real window against the stand-in portal: every
// section opens from the menu bar (and the profile from its own address and the old "account"
// section), an administrator's sync diagnostics probe the portal and the report is saved through
// the native save dialog, holding no character run of the session's access token or proxy key.
// Screenshots of each section and the profile in both themes and both languages.
import { readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { watchForFileChooser } from '../harness/fileChooser';
import { clickButton, inPage, shootSettled, waitForPath, waitForRootText } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({
  email: 'settings@tarvoline.test',
  name: 'settings',
  user: { balance: 3, roles: 'Admin' },
});

const session = (): Session => file.run.app.session;

interface Looks {
  dark: boolean;
  lang: string;
}

const looks = () =>
  session().execute<Looks>(
    "return { dark: document.documentElement.classList.contains('dark'), lang: document.documentElement.lang };",
  );

async function waitForLooks(want: Looks): Promise<void> {
  await poll(looks, (now) => now.dark === want.dark && now.lang === want.lang, {
    timeoutMs: 10_000,
    what: `the ${want.dark ? 'dark' : 'light'} theme in ${want.lang}`,
  });
}

function shoot(name: string): Promise<void> {
  return shootSettled(session(), `settings-${name}`);
}

// Shots of the page in the four combinations, back in dark English at the end.
async function shootAll(name: string): Promise<void> {
  await waitForLooks({ dark: true, lang: 'en' });
  await shoot(`${name}-dark-en`);
  await clickButton(session(), 'Switch to light mode');
  await waitForLooks({ dark: false, lang: 'en' });
  await shoot(`${name}-light-en`);
  await clickButton(session(), 'Norsk');
  await waitForLooks({ dark: false, lang: 'no' });
  await shoot(`${name}-light-nb`);
  await clickButton(session(), 'Bytt til mørkt tema');
  await waitForLooks({ dark: true, lang: 'no' });
  await shoot(`${name}-dark-nb`);
  await clickButton(session(), 'English');
  await waitForLooks({ dark: true, lang: 'en' });
}

const address = () => session().execute<string>('return location.pathname + location.search');

async function fromMenu(menu: string, entry: string): Promise<void> {
  await clickButton(session(), menu, { within: '[role=menubar]' });
  await clickButton(session(), entry, { within: '[role=menu]' });
}

async function credential(key: string): Promise<string> {
  return inPage<string>(session(), "return (await call('get_credential', { key: args[0] })) ?? '';", [key]);
}

test('every settings section and the profile open from the menu bar', async () => {
  const sections: { menu: string; entry: string; tab: string; shows: string; shot: string }[] = [
    { menu: 'Settings', entry: 'My profile', tab: 'profile', shows: 'User information', shot: 'profile' },
    { menu: 'Settings', entry: 'Appearance', tab: 'appearance', shows: 'Keyboard shortcut', shot: 'appearance' },
    { menu: 'Settings', entry: 'Payment method', tab: 'billing', shows: '', shot: 'billing' },
    { menu: 'Settings', entry: 'Notifications', tab: 'notifications', shows: 'Save', shot: 'notifications' },
    { menu: 'Settings', entry: 'Earn with Ombrix', tab: 'agent', shows: 'Earn with Ombrix', shot: 'agent' },
    { menu: 'View', entry: 'Models', tab: 'models', shows: 'Model preferences', shot: 'models' },
  ];
  for (const section of sections) {
    await fromMenu(section.menu, section.entry);
    await poll(address, (now) => now === `/settings?tab=${section.tab}`, {
      timeoutMs: 10_000,
      what: `the ${section.tab} section's address`,
    });
    await poll(
      () => session().execute<boolean>(`return document.querySelector(${JSON.stringify(section.tab === 'profile' ? '[data-testid="profile"]' : `[data-testid="settings-${section.tab}"]`)}) !== null;`),
      (shown) => shown,
      { timeoutMs: 10_000, what: `the ${section.tab} section` },
    );
    if (section.shows !== '') await waitForRootText(session(), section.shows);
    await shootAll(section.shot);
  }

  // The profile's credit bar: 3 USD of 20 is a warning-coloured 15 %.
  await session().navigate('tvq://localhost/profile');
  await waitForRootText(session(), 'User information');
  const bar = await poll(
    () =>
      session().execute<{ tone: string; width: string } | null>(
        `const bar = document.querySelector('[data-testid="credit-bar"]');
         return bar ? { tone: bar.dataset.tone, width: bar.style.width } : null;`,
      ),
    (found) => found?.tone === 'warning',
    { timeoutMs: 10_000, what: 'the credit bar' },
  );
  expect(bar).toEqual({ tone: 'warning', width: '15%' });
  // Its scale is not the credit balance page's, and it says so.
  expect(await inPage<string>(session(), `return document.querySelector('[data-testid="bar-scale"]').textContent;`)).toBe(
    'Bar full at 20.0000 USD',
  );

  // The former account section is the profile page now, in place of its history entry.
  await session().navigate('tvq://localhost/settings?tab=account');
  await waitForPath(session(), '/profile');
});

test('an administrator saves the sync diagnostics, and the file holds no secret', async () => {
  const token = await credential('AUTH_TOKEN');
  const proxyKey = await credential('TARVO_API_KEY');
  expect(token.length).toBeGreaterThan(16);
  expect(proxyKey.length).toBeGreaterThan(16);
  expect(token).not.toContain('ENCRYPTED');

  await session().navigate('tvq://localhost/profile');
  await clickButton(session(), 'Diagnostics (show)');
  await clickButton(session(), 'Synk-diagnostikk (TVQ)');
  const summary = await poll(
    () => session().execute<string>(`return document.querySelector('[data-testid="sync-diagnostics-summary"]')?.textContent ?? '';`),
    (text) => text !== '',
    { timeoutMs: 30_000, what: 'the diagnostics summary' },
  );
  expect(summary).toBe(`Token: ${token.length} tegn · 17 OK`);
  const preview = await session().execute<string>(
    `const report = document.querySelector('[data-testid="sync-diagnostics-report"]');
     document.querySelector('[data-testid="profile-debug"]').scrollIntoView();
     return report.textContent;`,
  );
  await shoot('profile-diagnostics-dark-en');

  const target = join(file.run.profile.home, 'diagnose.md');
  const saveDialog = await watchForFileChooser(file.run.app.pid);
  await clickButton(session(), 'Lagre som .md');
  await saveDialog.save(target);
  await poll(
    () => stat(target).then((s) => s.size, () => 0),
    (size) => size > 0,
    { timeoutMs: 10_000, what: 'the saved report' },
  );
  const saved = await readFile(target, 'utf8');
  expect(saved).toBe(preview);
  expect(saved).toMatch(/^# TVQ-\d{4}-\d{2}-\d{2}-synk-feil-diagnose\n/);
  expect(saved.match(/^### GET /gm)).toHaveLength(17);
  expect(saved).toContain(`**Token i keychain:** ja (${token.length} tegn)`);
  // No run of 8 characters of either secret, anywhere (the proxy key's shared prefix aside).
  for (const secret of [token, proxyKey.slice(5)]) {
    for (let at = 0; at + 8 <= secret.length; at += 1) expect(saved).not.toContain(secret.slice(at, at + 8));
  }
  // The key paths answered, without their bodies.
  for (const path of ['/api/me/tarvo-key', '/api/account/tarvo-key?app=tvq']) {
    const section = saved.split(`### GET `).find((part) => part.split('\n')[0]!.endsWith(path)) ?? '';
    expect(section).toContain('- **Status:** 200');
    expect(section).toContain('- **Body:** _(empty)_');
  }
});
