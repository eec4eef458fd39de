// The real executable, started the way WebKitWebDriver starts it: the window shows the embedded
// interface under its content-security policy, and what the page stores survives a restart.
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import {
  artifactsDir,
  createProfile,
  launchApp,
  webDist,
  type Profile,
  type RunningApp,
} from '../harness/app';
import {
  directiveSources,
  fetchFromPage,
  fetchPagePolicy,
  insertInlineScript,
  screenshotShowing,
  SIGNED_OUT_SCREEN_TEXT,
  scriptHashSources,
  waitForRootText,
  type InterfaceState,
} from '../harness/page';
import { type Image } from '../harness/png';
import { isProcessGone } from '../harness/webdriver';

// Start-up ends on the sign-in page for a user who has not signed in.
const SPLASH_TEXT = SIGNED_OUT_SCREEN_TEXT;
// The dark theme's background, which the first screen fills the window with.
const SPLASH_BACKGROUND: readonly [number, number, number] = [0x0d, 0x11, 0x17];

interface SplashMeasure {
  width: number;
  height: number;
  // Share of the pixels in the splash's background colour.
  background: number;
  // Pixels far brighter than the background: the splash's text.
  bright: number;
}

function measureSplash(image: Image): SplashMeasure {
  let background = 0;
  let bright = 0;
  const { pixels, channels } = image;
  for (let at = 0; at < pixels.length; at += channels) {
    const distance = Math.max(
      Math.abs(pixels.readUInt8(at) - SPLASH_BACKGROUND[0]),
      Math.abs(pixels.readUInt8(at + 1) - SPLASH_BACKGROUND[1]),
      Math.abs(pixels.readUInt8(at + 2) - SPLASH_BACKGROUND[2]),
    );
    if (distance <= 2) background++;
    else if (distance >= 64) bright++;
  }
  return {
    width: image.width,
    height: image.height,
    background: background / (image.width * image.height),
    bright,
  };
}

// Mostly background, with some text painted on it: neither a blank view nor a bare dark surface.
const showsSplash = (measured: SplashMeasure) =>
  measured.background >= 0.9 && measured.bright >= 50;

describe('main window', () => {
  let profile: Profile;
  let app: RunningApp;
  let shown: InterfaceState;

  beforeAll(async () => {
    profile = await createProfile();
    app = await launchApp({ profile, name: 'smoke' });
    shown = await waitForRootText(app.session, SPLASH_TEXT);
  });

  afterAll(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('shows the interface from the embedded assets', async () => {
    expect(shown.title).toBe('Tarvoline');
    expect(await app.session.title()).toBe('Tarvoline');
    expect(shown.href.startsWith('tvq://localhost/')).toBe(true);
    expect(shown.htmlClasses).toContain('dark');
  });

  test('keeps a screenshot of the window showing the first screen', async () => {
    const measured = await screenshotShowing(
      app.session,
      join(artifactsDir, 'main-window.png'),
      measureSplash,
      showsSplash,
      'the first screen',
    );
    expect(measured.background).toBeGreaterThanOrEqual(0.9);
    expect(measured.bright).toBeGreaterThanOrEqual(50);
    expect([measured.width, measured.height]).toEqual(
      await app.session.execute<[number, number]>('return [innerWidth, innerHeight]'),
    );
  });

  test('the policy lists one hash per embedded script and refuses inline script', async () => {
    const expected = await scriptHashSources(webDist());
    expect(expected.length).toBeGreaterThan(0);

    // The policy the document is enforcing: an inline script is refused and the violation
    // carries the policy as served.
    const inline = await insertInlineScript(app.session);
    expect(inline.ran).toBe(false);
    expect(inline.violation, 'no violation reported for an inline script').not.toBeNull();
    const enforced = inline.violation!.originalPolicy;
    expect(inline.violation!.disposition).toBe('enforce');

    const scriptSources = directiveSources(enforced, 'script-src');
    expect(scriptSources, `no script-src in ${enforced}`).toBeDefined();
    const hashes = scriptSources!.filter((source) => /^'sha(256|384|512)-/.test(source)).sort();
    expect(hashes).toEqual(expected);

    // A second request for the page from the page itself sees the same header.
    const fetched = await fetchPagePolicy(app.session);
    expect(fetched).toEqual({ status: 200, policy: enforced });
  });

  test('a fetch to a foreign origin is refused by the policy', async () => {
    const outcome = await fetchFromPage(app.session, 'https://example.com/');
    expect(outcome.settled).toMatchObject({ rejected: true, name: 'TypeError' });
    expect(outcome.violation).toMatchObject({
      effectiveDirective: 'connect-src',
      blockedURI: 'https://example.com/',
      disposition: 'enforce',
    });
  });
});

describe('restart', () => {
  const running: RunningApp[] = [];
  let profile: Profile | undefined;

  afterEach(async () => {
    for (const app of running.splice(0)) await app.stop();
    await profile?.remove();
  });

  test('localStorage survives closing the window and starting again', async () => {
    profile = await createProfile();
    const key = 'tvq-e2e-restart-probe';
    const value = 'kept across a restart';

    const first = await launchApp({ profile, name: 'restart-first' });
    running.push(first);
    await waitForRootText(first.session, SPLASH_TEXT);
    await first.session.execute('localStorage.setItem(arguments[0], arguments[1])', [key, value]);
    // The program ends when its window closes.
    await first.quitByClosingWindow();
    expect(await isProcessGone(first.pid)).toBe(true);

    const second = await launchApp({ profile, name: 'restart-second' });
    running.push(second);
    await waitForRootText(second.session, SPLASH_TEXT);
    expect(await second.session.execute('return localStorage.getItem(arguments[0])', [key])).toBe(
      value,
    );
  });
});
