// The installer's language in the real window: an "install-locale.cfg" beside the executable
// makes a start without a signed-in user show the interface in that language. The executable
// reads the file from its own folder, so the test runs a copy of it from a folder of the profile.
import { chmod, copyFile, mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterEach, expect, test } from 'vitest';
import { appBinary, artifactsDir, createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { inPage, screenshotShowing, waitForRootText } from '../harness/page';
import { pixelAt } from '../harness/png';

let profile: Profile | undefined;
let app: RunningApp | undefined;

afterEach(async () => {
  await app?.stop();
  await profile?.remove();
  app = profile = undefined;
});

// The signed-out page's heading, lead and button in Norwegian.
const NORWEGIAN_SIGNED_OUT_TEXT =
  'Velkommen til TarvolineLogg inn med Ombrix-kontoen din for å begynne å chatte og spare tokens.Logg inn med Ombrix';

// A copy of the executable in a folder of the profile, with `locale` as its install-locale.cfg.
async function installedCopy(at: Profile, locale: string): Promise<string> {
  const dir = join(at.root, 'installed');
  await mkdir(dir);
  const binary = join(dir, 'tarvoline');
  await copyFile(appBinary(), binary);
  await chmod(binary, 0o755);
  await writeFile(join(dir, 'install-locale.cfg'), locale);
  return binary;
}

test('an install-locale.cfg of "nb" beside the executable makes the signed-out start Norwegian', async () => {
  profile = await createProfile();
  // Trimmed and lower-cased before it is read as a language.
  const binary = await installedCopy(profile, '  NB\r\n');
  app = await launchApp({ profile, browser: { binary, args: ['--automation'] }, name: 'install-locale-nb' });
  await waitForRootText(app.session, NORWEGIAN_SIGNED_OUT_TEXT);
  // The currency follows the language while it is still "auto".
  const currency = await inPage<unknown>(
    app.session,
    `const raw = localStorage.getItem('tvq-settings');
     return raw ? JSON.parse(raw).state?.currency ?? null : null;`,
  );
  expect(currency).toBe('nok');
  await inPage<null>(
    app.session,
    'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return null;',
  );
  await screenshotShowing(
    app.session,
    join(artifactsDir, 'install-locale-nb.png'),
    (image) => pixelAt(image, 10, image.height - 10),
    (page) => page[0] < 200, // the dark page, not the bare view
    'the signed-out page',
  );
});
