// An update announced by the portal, in the real window: a wrong digest shows the banner's error
// and writes nothing. (The download that installs, "Restart now" and the installation itself run
// with the installed package: package.test.ts.)
import { existsSync } from 'node:fs';
import { readdir } from 'node:fs/promises';
import { join } from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import { artifactsDir, createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { clickButton, screenshotShowing, SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';
import { pixelAt, type Image } from '../harness/png';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll } from '../harness/webdriver';

const IDENTIFIER = 'com.ombrix.tarvoline';

let standIns: StandIns | undefined;
let profile: Profile | undefined;
let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  await profile?.remove();
  await standIns?.close();
  app = profile = standIns = undefined;
});

// Pixels in the accent colour in the band under the title strip, where the banner's text is.
function accentPixelsUnderTitle(image: Image): number {
  let count = 0;
  for (let y = 40; y < 80; y++) {
    for (let x = 0; x < image.width; x += 2) {
      const [r, g, b] = pixelAt(image, x, y);
      if (r < 110 && g > 120 && b > 150) count++;
    }
  }
  return count;
}

// Takes the screenshot once the banner shows, in the light theme when `light` (a pale page).
function bannerScreenshot(session: RunningApp['session'], name: string, light = false): Promise<unknown> {
  return screenshotShowing(
    session,
    join(artifactsDir, name),
    (image) => ({ accent: accentPixelsUnderTitle(image), page: pixelAt(image, 10, image.height - 10) }),
    ({ accent, page }) => accent > 20 && (page[0] > 200) === light,
    `the update banner under the title strip${light ? ' in the light theme' : ''}`,
  );
}

async function start(digest: 'correct' | 'wrong'): Promise<{ privateDir: string }> {
  standIns = await startStandIns();
  profile = await createProfile();
  await standIns.control.settings({
    latestVersion: { version: '1.54.0', digest, releaseNotes: '# 1.54\n- Faster start' },
  });
  app = await launchApp({ profile, name: `updates-${digest}` });
  await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
  return { privateDir: join(profile.runtimeDir, IDENTIFIER) };
}

describe('an announced update', () => {
  test('a wrong digest shows the banner with its download button and writes nothing', async () => {
    const { privateDir } = await start('wrong');
    const session = app!.session;
    await waitForRootText(session, 'New version 1.54.0 available');
    await poll(
      () =>
        session.execute<boolean>(
          `return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Download')`,
        ),
      (shown) => shown,
      { timeoutMs: 10_000, what: 'the banner\'s "Download" button' },
    );
    await bannerScreenshot(session, 'update-banner-error.png');
    await clickButton(session, 'NO');
    await waitForRootText(session, 'Ny versjon 1.54.0 er tilgjengelig');
    await clickButton(session, 'Bytt til lyst tema');
    await bannerScreenshot(session, 'update-banner-error-nb-light.png', true);
    const left = existsSync(privateDir) ? await readdir(privateDir) : [];
    expect(left.filter((name) => name.startsWith('Tarvo-TVQ-Update-') || name.includes('pending'))).toEqual([]);
  });
});
