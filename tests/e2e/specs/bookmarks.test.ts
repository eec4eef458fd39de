// The knowledge page's bookmarks picker in the real window: it lists the web bookmarks of the
// Chrome and Edge files under the user's configuration folder (each address once, the other kinds
// left out), and a picked entry becomes the address to import.
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { clickButton, inPage, screenshotShowing, waitForRootText } from '../harness/page';
import { pixelAt } from '../harness/png';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'bookmarks@tarvoline.test', name: 'bookmarks', user: { balance: 5 } });

const session = (): Session => file.run.app.session;

const CHROME = {
  roots: {
    bookmark_bar: {
      type: 'folder',
      name: 'Bookmarks bar',
      children: [
        { type: 'url', name: 'Fjord survey', url: 'https://fjord.example/survey' },
        {
          type: 'folder',
          name: 'Research',
          children: [
            { type: 'url', name: 'Glacier data', url: 'https://glacier.example/data' },
            { type: 'url', name: '', url: 'http://untitled.example/' },
          ],
        },
        { type: 'url', name: 'Browser settings', url: 'chrome://settings' },
        { type: 'url', name: 'A script', url: 'javascript:alert(1)' },
      ],
    },
    other: {
      type: 'folder',
      name: 'Other bookmarks',
      children: [{ type: 'url', name: 'Weather', url: 'https://weather.example/' }],
    },
  },
};

const EDGE = {
  roots: {
    bookmark_bar: {
      type: 'folder',
      name: 'Favorites bar',
      children: [
        // Already among Chrome's: listed once, as Chrome has it.
        { type: 'url', name: 'Fjord (Edge)', url: 'https://fjord.example/survey' },
        { type: 'url', name: 'Tide tables', url: 'https://tides.example/' },
      ],
    },
  },
};

// Each shown entry's three lines: title, address, "browser · folder".
function pickerEntries(): Promise<string[][]> {
  return inPage<string[][]>(
    session(),
    `const picker = [...document.querySelectorAll('[role="region"]')]
       .find((region) => region.querySelector('input[type="search"]'));
     return picker ? [...picker.querySelectorAll('li button')].map((button) =>
       [...button.querySelectorAll('span')].map((span) => span.textContent)) : [];`,
  );
}

async function shoot(name: string, light: boolean): Promise<void> {
  await inPage<null>(
    session(),
    'await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))); return null;',
  );
  await screenshotShowing(
    session(),
    join(artifactsDir, `bookmarks-${name}.png`),
    (image) => pixelAt(image, 10, image.height - 10),
    (page) => (page[0] > 200) === light,
    `the bookmarks picker${light ? ' in the light theme' : ''}`,
  );
}

test('the picker lists the bookmarks of both browsers, and a picked one becomes the address', async () => {
  const config = file.run.profile.configHome;
  for (const [dir, content] of [
    ['google-chrome', CHROME],
    ['microsoft-edge', EDGE],
  ] as const) {
    await mkdir(join(config, dir, 'Default'), { recursive: true });
    await writeFile(join(config, dir, 'Default', 'Bookmarks'), JSON.stringify(content));
  }

  await session().navigate('tvq://localhost/knowledge');
  await waitForRootText(session(), 'Knowledge Base');
  await clickButton(session(), 'Bookmarks');
  const entries = await poll(pickerEntries, (shown) => shown.length > 0, {
    timeoutMs: 10_000,
    what: 'the picker to list the bookmarks',
  });
  expect(entries).toEqual([
    ['Fjord survey', 'https://fjord.example/survey', 'Chrome · Bookmarks bar / Bookmarks bar'],
    ['Glacier data', 'https://glacier.example/data', 'Chrome · Bookmarks bar / Bookmarks bar / Research'],
    ['http://untitled.example/', 'http://untitled.example/', 'Chrome · Bookmarks bar / Bookmarks bar / Research'],
    ['Weather', 'https://weather.example/', 'Chrome · Other bookmarks / Other bookmarks'],
    ['Tide tables', 'https://tides.example/', 'Edge · Bookmarks bar / Favorites bar'],
  ]);
  await shoot('en-dark', false);

  await clickButton(session(), 'Norsk');
  await waitForRootText(session(), 'Bokmerker');
  await shoot('nb-dark', false);
  await clickButton(session(), 'Bytt til lyst tema');
  await shoot('nb-light', true);
  await clickButton(session(), 'English');
  await waitForRootText(session(), 'Knowledge Base');
  await shoot('en-light', true);

  // An entry's button is named by all three of its lines: it is found by its title.
  await inPage<null>(
    session(),
    `const entry = [...document.querySelectorAll('[role="region"] li button')]
       .find((button) => button.querySelector('span')?.textContent === args[0]);
     if (!entry) throw new Error('no entry ' + args[0]);
     entry.click();
     return null;`,
    ['Glacier data'],
  );
  const address = await poll(
    () => inPage<string | null>(session(), `return document.querySelector('input[aria-labelledby="knowledge-url-help"]')?.value ?? null;`),
    (value) => value === 'https://glacier.example/data',
    { timeoutMs: 5_000, what: 'the picked address in the URL field' },
  );
  expect(address).toBe('https://glacier.example/data');
  expect(await pickerEntries()).toEqual([]);
});
