// The portal's design tokens in the real window: a declaration smuggled into a colour is not
// applied, a good palette visibly restyles the title bar, and the next fetch names the entity tag
// of the answer it holds and keeps the colours on the portal's 304.
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { screenshotShowing } from '../harness/page';
import { pixelAt, type Image } from '../harness/png';
import { useSignedInRun } from '../harness/signedIn';
import type { LogEntry, StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'tokens@tarvoline.test';
const TOKENS_PATH = '/api/design-tokens';

// The dark theme's surface colour of the palette, and the one the stand-in's palette sets.
const BUILT_IN_SURFACE: Rgb = [0x16, 0x1b, 0x22];
const PORTAL_SURFACE: Rgb = [0x6a, 0x1b, 0x9a];

type Rgb = [number, number, number];

// The colour in the middle of the title bar's free space.
function titleBar(image: Image): Rgb {
  return pixelAt(image, Math.floor(image.width * 0.45), 18);
}

function near(a: Rgb, b: Rgb): boolean {
  return a.every((v, i) => Math.abs(v - (b[i] ?? 0)) <= 6);
}

function titleBarShows(session: Session, name: string, colour: Rgb): Promise<Rgb> {
  return screenshotShowing(
    session,
    join(artifactsDir, `design-tokens-${name}.png`),
    titleBar,
    (seen) => near(seen, colour),
    `the title bar in rgb(${colour.join(', ')})`,
  );
}

function inlineVariable(session: Session, name: string): Promise<string> {
  return session.execute<string>(
    'return document.documentElement.style.getPropertyValue(arguments[0])',
    [name],
  );
}

// The focus refresh fetches again only when the held answer is at least 15 minutes old and the
// last check 5 minutes back: the page's clock is moved on 16 minutes before the focus arrives.
// Answers the fetch it made.
async function refetchOnFocus(session: Session, standIns: StandIns): Promise<LogEntry> {
  const mark = await standIns.logMark();
  await session.execute(
    `const previous = Date.now;
     Date.now = () => previous() + 16 * 60000;
     window.dispatchEvent(new Event('focus'));`,
  );
  const [fetched] = await poll(
    () => standIns.logSince(mark, TOKENS_PATH),
    (entries) => entries.length > 0,
    { timeoutMs: 5_000, what: 'the focus refresh of the tokens' },
  );
  return fetched!;
}

describe('design tokens from the portal', () => {
  const file = useSignedInRun({
    email: EMAIL,
    name: 'design-tokens',
    settings: { designTokens: 'hostile' },
  });

  test('a colour with a declaration smuggled in is not applied; the good token beside it is', async () => {
    const { standIns, run } = file;
    const session = run.app.session;
    const fetched = await standIns.logSince(0, TOKENS_PATH);
    expect(fetched[0]).toMatchObject({ method: 'GET', status: 200, query: { app: 'tvq' } });
    expect(fetched[0]?.headers['if-none-match']).toBeUndefined();
    expect(fetched[0]?.headers['authorization']).toBeUndefined();
    await poll(
      () => inlineVariable(session, '--color-tarvo-accent'),
      (value) => value === '#ff6f00',
      { timeoutMs: 5_000, what: 'the accent token to be applied' },
    );
    expect(await inlineVariable(session, '--color-tarvo-dark-surface')).toBe('');
    await titleBarShows(session, 'hostile', BUILT_IN_SURFACE);
  });

  test('a good palette restyles the title bar, and a 304 keeps it', async () => {
    const { standIns, run } = file;
    const session = run.app.session;
    await standIns.control.settings({ designTokens: 'palette' });
    // The tokens it held came with an entity tag; the portal's set changed since, so: 200.
    const changed = await refetchOnFocus(session, standIns);
    expect(changed.headers['if-none-match']).toMatch(/^"dt-/);
    expect(changed.status).toBe(200);
    await titleBarShows(session, 'palette', PORTAL_SURFACE);

    const unchanged = await refetchOnFocus(session, standIns);
    expect(unchanged.headers['if-none-match']).toMatch(/^"dt-/);
    expect(unchanged.headers['if-none-match']).not.toBe(changed.headers['if-none-match']);
    expect(unchanged.status).toBe(304);
    await titleBarShows(session, 'after-304', PORTAL_SURFACE);
  });
});
