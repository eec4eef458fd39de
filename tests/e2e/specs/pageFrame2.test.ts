// The signed-in pages in the real window, in the Norwegian looks and in a window wider than the
// column: every page without a layout of its own holds its content in one column at one left
// edge, with one width, padding and heading, centred when the window is wider. Pictures of every
// such page in both themes go to the artefacts.
import { expect, test } from 'vitest';
import { expectOneFrame, LOOKS, measureAll, resizeWindow, SIZES } from '../harness/pageFrame';
import { showIn } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import type { Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'frame-pages@tarvoline.test', name: 'pageFrame2', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

test('every framed page keeps the one frame in the Norwegian looks, and is centred in a wide window', async () => {
  await resizeWindow(session(), SIZES[0].width, SIZES[0].height);
  for (const [theme, language] of LOOKS.filter(([, language]) => language === 'nb')) {
    await showIn(session(), theme, language);
    expectOneFrame(await measureAll(session(), `${theme}-${language}`), `${theme} ${language}`);
  }
  await showIn(session(), 'dark', 'en');
  // A window wider than the column: the column is centred, pages that scroll and pages that do
  // not alike.
  await resizeWindow(session(), 1500, 900);
  const wide = await measureAll(session());
  expectOneFrame(wide, 'a wide window');
  expect(wide['/dashboard']!.width).toBeLessThan(1500 - 192 - 100);
  await resizeWindow(session(), SIZES[0].width, SIZES[0].height);
}, 600_000);
