// The main window's frame as its user meets it: the first screen the guards choose, the title
// bar's theme and language switches, maximize by button and by double click on the drag region,
// and closing, which ends the program, also when a hidden second window is still around. The
// screens outside the signed-in layout (sign-in, get started, the error screen) have a drag region
// and window buttons of their own.
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import {
  completeGetStarted,
  endFileRun,
  forgetSession,
  signInThroughBrowser,
  startAccountRun,
  type AccountRun,
} from '../harness/account';
import {
  artifactsDir,
  createProfile,
  launchApp,
  type Profile,
  type RunningApp,
} from '../harness/app';
import {
  clickButton,
  inPage,
  shootSettled,
  SIGNED_OUT_SCREEN_TEXT,
  waitForPath,
  waitForRootText,
  waitForScript,
} from '../harness/page';
import { decodePng, pixelAt } from '../harness/png';
import { startStandIns, type StandIns } from '../harness/standins';
import { isProcessGone, poll, type Session } from '../harness/webdriver';

const EMAIL = 'framed@tarvoline.test';

function isMaximized(session: Session): Promise<boolean> {
  return inPage<boolean>(session, `return call('plugin:window|is_maximized', {});`);
}

function waitForMaximized(session: Session, maximized: boolean) {
  return poll(
    () => isMaximized(session),
    (now) => now === maximized,
    { timeoutMs: 5_000, what: `the window to be ${maximized ? 'maximized' : 'restored'}` },
  );
}

// Two presses in a row on the middle of the first drag region, as a double click gives them.
function doublePressDragRegion(session: Session) {
  return inPage(
    session,
    `const region = document.querySelector('[data-tvq-drag-region]');
     const box = region.getBoundingClientRect();
     for (const detail of [1, 2]) {
       region.dispatchEvent(new MouseEvent('mousedown', {
         bubbles: true, button: 0, detail, clientX: box.left + box.width / 2, clientY: box.top + 5 }));
       region.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, detail }));
     }
     return null;`,
  );
}

// The frame of a screen: the window buttons sit in the bar that holds the drag region, a double
// press there maximizes the window and another restores it, and Minimize minimizes it.
async function expectFrame(session: Session): Promise<void> {
  const buttons = await inPage<string[]>(
    session,
    `const region = document.querySelector('[data-tvq-drag-region]');
     const bar = region?.closest('header') ?? region;
     return bar ? [...bar.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label')) : [];`,
  );
  expect(buttons).toEqual(expect.arrayContaining(['Minimize', 'Maximize', 'Close']));

  const start = await isMaximized(session);
  await doublePressDragRegion(session);
  await waitForMaximized(session, !start);
  await doublePressDragRegion(session);
  await waitForMaximized(session, start);

  await clickButton(session, 'Minimize');
  await poll(
    () => inPage<boolean>(session, `return call('plugin:window|is_minimized', {});`),
    (minimized) => minimized,
    { timeoutMs: 5_000, what: 'the window to be minimized' },
  );
  await inPage(session, `await call('plugin:window|unminimize', {}); return null;`);
  await poll(
    () => inPage<boolean>(session, `return call('plugin:window|is_minimized', {});`),
    (minimized) => !minimized,
    { timeoutMs: 5_000, what: 'the window to be shown again' },
  );
}

// Presses the bar's Close button and waits for the program to end.
async function closeWithButton(session: Session, pid: number): Promise<void> {
  // Pressed after the script has answered: the window is gone the moment the press lands.
  await session.execute(
    `const close = document.querySelector('header button[aria-label="Close"]');
     setTimeout(() => close.click(), 50);
     return null;`,
  );
  await poll(
    () => isProcessGone(pid),
    (gone) => gone,
    { timeoutMs: 15_000, what: 'the program to end' },
  );
}

type Look = readonly ['dark' | 'light', 'en' | 'nb'];
const FOUR_LOOKS: readonly Look[] = [
  ['dark', 'en'],
  ['light', 'en'],
  ['light', 'nb'],
  ['dark', 'nb'],
];
const THEME_BUTTON = `header button[aria-label^="Switch to"], header button[aria-label^="Bytt til"]`;

// Sets the theme and the language with the first screens' strip (its theme button and its "EN"
// and "NO" buttons), and waits until the page shows them.
async function showOnStrip(session: Session, [theme, language]: Look): Promise<void> {
  const looks = () =>
    inPage<{ dark: boolean; lang: string }>(
      session,
      `return { dark: document.documentElement.classList.contains('dark'), lang: document.documentElement.lang };`,
    );
  const wanted = (now: { dark: boolean; lang: string }) =>
    now.dark === (theme === 'dark') && now.lang === (language === 'nb' ? 'no' : 'en');
  // A click that lands while the screen is still being put up (a busy machine) is lost: the
  // buttons are pressed again, each only while its setting is still the other one.
  await poll(
    async () => {
      if ((await looks()).dark !== (theme === 'dark')) {
        await inPage(session, `document.querySelector(args[0]).click(); return null;`, [THEME_BUTTON]);
      }
      if ((await looks()).lang !== (language === 'nb' ? 'no' : 'en')) {
        await clickButton(session, language === 'nb' ? 'NO' : 'EN');
      }
      return poll(looks, wanted, { timeoutMs: 5_000, retryAfter: true, what: 'the switch' }).catch(() => looks());
    },
    wanted,
    { timeoutMs: 30_000, what: `the ${theme} theme in ${language}` },
  );
}

async function shootFirstScreen(session: Session, name: string, shown: Record<Look[1], string>) {
  for (const look of FOUR_LOOKS) {
    await showOnStrip(session, look);
    await waitForRootText(session, shown[look[1]]);
    await shootSettled(session, `first-${name}-${look.join('-')}`);
  }
  await showOnStrip(session, ['dark', 'en']);
}

// A failure while the page renders: the theme button's icon is taken out of the page behind the
// interface's back, so the theme switch that follows fails when it removes that icon.
async function breakRendering(session: Session): Promise<void> {
  await inPage(
    session,
    `const button = document.querySelector(args[0]);
     document.body.appendChild(button.querySelector('svg')).setAttribute('data-moved', '');
     button.click();
     return null;`,
    [THEME_BUTTON],
  );
  await waitForRootText(session, 'Something went wrong');
  await inPage(session, `document.querySelector('[data-moved]')?.remove(); return null;`);
}

interface Looks {
  dark: boolean;
  lang: string;
  menus: string[];
}

const READ_LOOKS = `return {
  dark: document.documentElement.classList.contains('dark'),
  lang: document.documentElement.lang,
  menus: [...document.querySelectorAll('[role=menubar] > * button, [role=menubar] > button')]
    .map((b) => b.textContent.trim()),
}`;

// The sum of a title bar pixel's channels: the dark theme's bar is far below the first bound
// (#161b22 and the like), the light theme's far above the second (#f6f8fa).
const DARK_BAR_MAX = 300;
const LIGHT_BAR_MIN = 600;

// Screenshots of the frame land in the artefacts directory; answers the colour in the middle of
// the title bar's free space.
async function shoot(session: Session, name: string): Promise<[number, number, number]> {
  await new Promise((resolve) => setTimeout(resolve, 300)); // let the theme's transition end
  const image = decodePng(await session.screenshot(join(artifactsDir, `frame-${name}.png`)));
  return pixelAt(image, Math.floor(image.width * 0.45), 18);
}

describe('the signed-in frame', () => {
  let standIns: StandIns;
  let run: AccountRun | undefined;

  beforeAll(async () => {
    standIns = await startStandIns();
    run = await startAccountRun(standIns, { email: EMAIL, name: 'frame', user: { balance: 25 } });
    // The guards first: without an account the sign-in page.
    await waitForPath(run.app.session, '/onboarding');
    await signInThroughBrowser(run.app, run.browser, standIns);
    await completeGetStarted(run.app);
  });

  afterAll(() => endFileRun(run, standIns));

  test('an address without a page leads to the chat', async () => {
    await run!.app.session.navigate('tvq://localhost/no/such/page');
    await waitForPath(run!.app.session, '/chat');
  });

  test('the theme and the language switch from the title bar', async () => {
    const session = run!.app.session;
    await waitForRootText(session, 'FileEditViewSettingsHelp');
    expect(await session.execute<Looks>(READ_LOOKS)).toMatchObject({ dark: true, lang: 'en' });
    // The bar itself has the theme's colour: dark, then far brighter in the light theme. A busy
    // machine may paint the window a while after the page is ready (a blank white window before
    // that) or after it has switched, so the window is shot until it shows the colour.
    const brightness = (pixel: [number, number, number]) => pixel.reduce((a, b) => a + b);
    await poll(
      () => shoot(session, 'dark-en'),
      (darkBar) => brightness(darkBar) < DARK_BAR_MAX,
      { timeoutMs: 30_000, what: 'a dark title bar in the dark theme' },
    );

    await clickButton(session, 'Switch to light mode');
    await poll(
      () => session.execute<Looks>(READ_LOOKS),
      (looks) => !looks.dark,
      { timeoutMs: 5_000, what: 'the light theme' },
    );
    await poll(
      () => shoot(session, 'light-en'),
      (lightBar) => brightness(lightBar) > LIGHT_BAR_MIN,
      { timeoutMs: 30_000, what: 'a bright title bar in the light theme' },
    );

    await clickButton(session, 'Norsk');
    await waitForRootText(session, 'FilRedigerVis');
    expect((await session.execute<Looks>(READ_LOOKS)).lang).toBe('no');
    await shoot(session, 'light-nb');
    await clickButton(session, 'Bytt til mørkt tema');
    await poll(
      () => session.execute<Looks>(READ_LOOKS),
      (looks) => looks.dark,
      { timeoutMs: 5_000, what: 'the dark theme again' },
    );
    await shoot(session, 'dark-nb');
    await clickButton(session, 'English');
    await waitForRootText(session, 'FileEditViewSettingsHelp');
  });

  test('maximize by button and by a double click on the drag region', async () => {
    const session = run!.app.session;
    const start = await isMaximized(session);
    await clickButton(session, 'Maximize');
    await waitForMaximized(session, !start);
    await doublePressDragRegion(session);
    await waitForMaximized(session, start);
  });

  test("the title bar's close button ends the program", async () => {
    await forgetSession(run!.app.session);
    await closeWithButton(run!.app.session, run!.app.pid);
  });
});

describe('the screens outside the signed-in layout', () => {
  let standIns: StandIns;
  let run: AccountRun | undefined;
  let profile: Profile | undefined;
  let app: RunningApp | undefined;

  beforeAll(async () => {
    standIns = await startStandIns();
    run = await startAccountRun(standIns, { email: 'first@tarvoline.test', name: 'first-screens' });
  });

  afterAll(async () => {
    try {
      await app?.stop();
      await profile?.remove();
    } finally {
      await endFileRun(run, standIns);
    }
  });

  test('the sign-in page and the error screen can be moved, maximized and minimized', async () => {
    const session = run!.app.session;
    await waitForRootText(session, SIGNED_OUT_SCREEN_TEXT);
    await expectFrame(session);
    await shootFirstScreen(session, 'onboarding', { en: 'Sign in with Ombrix', nb: 'Logg inn med Ombrix' });

    // The error screen: its texts are English in both languages, and its strip is the frame's.
    await showOnStrip(session, ['dark', 'en']);
    await breakRendering(session);
    await shootSettled(session, 'first-error-dark-en');
    await expectFrame(session);
    await clickButton(session, 'Try again');
    await waitForScript(session, 'the page again', `return !!document.querySelector(${JSON.stringify(THEME_BUTTON)});`);
  });

  test('the get-started page can be moved, maximized, minimized and closed', async () => {
    const session = run!.app.session;
    await signInThroughBrowser(run!.app, run!.browser, standIns);
    await waitForRootText(session, 'Get started');
    await expectFrame(session);
    await shootFirstScreen(session, 'welcome', { en: 'Get started', nb: 'Kom i gang' });

    await forgetSession(session);
    await closeWithButton(session, run!.app.pid);
  });

  test("the sign-in page's close button ends the program", async () => {
    profile = await createProfile();
    app = await launchApp({ profile, name: 'first-screens-close' });
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
    await closeWithButton(app.session, app.pid);
  });
});

describe('closing the main window', () => {
  let profile: Profile | undefined;
  let app: RunningApp | undefined;

  afterEach(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('ends the program while a hidden quick-chat window exists', async () => {
    profile = await createProfile();
    app = await launchApp({ profile, name: 'close-hidden' });
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
    await inPage(
      app.session,
      `await call('plugin:webview|create_webview_window', {
         options: { label: 'quickchat', url: '/quickchat', visible: false },
       });`,
    );
    const labels = await poll(
      () => inPage<string[]>(app!.session, `return call('plugin:window|get_all_windows', {});`),
      (all) => all.includes('quickchat'),
      { timeoutMs: 5_000, what: 'the quick-chat window to exist' },
    );
    expect(labels.sort()).toEqual(['main', 'quickchat']);
    await app.quitByClosingWindow();
  });
});
