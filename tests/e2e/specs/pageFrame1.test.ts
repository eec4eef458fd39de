// The signed-in pages in the real window, in the English looks: every page without a layout of its
// own holds its content in one column at one left edge, with one width, padding and heading.
// Pictures of every such page in both themes go to the artefacts.
import { test } from 'vitest';
import { expectOneFrame, LOOKS, measureAll, resizeWindow, SIZES } from '../harness/pageFrame';
import { showIn } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import type { Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'frame-pages@tarvoline.test', name: 'pageFrame1', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

test('every framed page starts at one left edge, with one width, padding and heading, in the English looks', async () => {
  await resizeWindow(session(), SIZES[0].width, SIZES[0].height);
  for (const [theme, language] of LOOKS.filter(([, language]) => language === 'en')) {
    await showIn(session(), theme, language);
    expectOneFrame(await measureAll(session(), `${theme}-${language}`), `${theme} ${language}`);
  }
}, 600_000);
