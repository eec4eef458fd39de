// Large outside data in the real window (started by bench/large/run; see bench/README.md). Every
// figure is measured inside the page: from the action to the second animation frame after what it
// shows is on the page, so a page that is held up shows in the figure however it is held up.
//
//   bookmarks  opening the knowledge page's bookmarks picker with N browser bookmarks, then each
//              key typed into its search (and the search cleared), with the rows on the page;
//   values     the chat page opened from another page, the model list opened, and the open
//              conversation's title shown, with a conversation title, a model name and an answer of
//              100 KB against ordinary ones.
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { loadavg } from 'node:os';
import { test } from 'vitest';
import { defaultCatalog } from '../../devservices/src/portal/catalogData';
import { clickButton, inPage, navigateTo, sendMessage, waitForPath, waitForRootText, waitForStartUp } from '../../tests/e2e/harness/page';
import { useSignedInRun } from '../../tests/e2e/harness/signedIn';
import { poll, type Session } from '../../tests/e2e/harness/webdriver';

const EMAIL = 'large@tarvoline.test';
const file = useSignedInRun({ email: EMAIL, name: 'large', user: { balance: 25 } });
const session = (): Session => file.run.app.session;

const BOOKMARK_COUNTS = (process.env.TVQ_LARGE_BOOKMARKS ?? '2000,20000').split(',').map(Number);
const LARGE = 100_000;
const ROUNDS = Number(process.env.TVQ_LARGE_ROUNDS ?? 3);

function report(line: string): void {
  process.stdout.write(`${line}\n`);
}

// Runs `action` in the page, then waits frame by frame until `shown` holds, then two frames more;
// answers the milliseconds from the action to then.
function timed(action: string, shown = 'true', boundMs = 300_000): Promise<number> {
  return inPage<number>(
    session(),
    `const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
     const start = performance.now();
     ${action};
     while (!(${shown})) {
       if (performance.now() - start > ${boundMs}) throw new Error('not shown: ' + ${JSON.stringify(shown)});
       await frame();
     }
     await frame();
     await frame();
     return performance.now() - start;`,
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;
const ms = (value: number) => `${value.toFixed(0)} ms`;

// A Chrome bookmarks file of `count` web addresses in folders of 100.
function bookmarksFile(count: number): string {
  const folders = [];
  for (let start = 0; start < count; start += 100) {
    const children = [];
    for (let i = start; i < Math.min(count, start + 100); ++i) {
      children.push({ type: 'url', name: `Field note ${i} on fjord ${i % 37}`, url: `https://site${i % 613}.example/notes/${i}` });
    }
    folders.push({ type: 'folder', name: `Trip ${start / 100}`, children });
  }
  return JSON.stringify({ roots: { bookmark_bar: { type: 'folder', name: 'Bookmarks bar', children: folders } } });
}

const PICKER = `[...document.querySelectorAll('[role="region"]')].find((r) => r.querySelector('input[type="search"]'))`;
const pickerRows = () => inPage<number>(session(), `return (${PICKER})?.querySelectorAll('li').length ?? 0;`);

// Types `text` into the picker's search as a key would leave it.
const typeSearch = (text: string) =>
  `const box = (${PICKER}).querySelector('input[type="search"]');
   Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, ${JSON.stringify(text)});
   box.dispatchEvent(new Event('input', { bubbles: true }))`;

test('bookmarks picker', async () => {
  await session().setScriptTimeout(600_000);
  const dir = join(file.run.profile.configHome, 'google-chrome', 'Default');
  await mkdir(dir, { recursive: true });
  report(`load average at the start: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
  for (const count of BOOKMARK_COUNTS) {
    await writeFile(join(dir, 'Bookmarks'), bookmarksFile(count));
    const opens: number[] = [];
    const keys: number[] = [];
    let rows = 0;
    let rowsFiltered = 0;
    for (let round = 0; round < ROUNDS; ++round) {
      // A new visit of the page reads the bookmarks again.
      await navigateTo(session(), '/chat');
      await navigateTo(session(), '/knowledge');
      await waitForRootText(session(), 'Knowledge Base');
      opens.push(
        await timed(
          `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Bookmarks').click()`,
          `(${PICKER})?.querySelector('li button')`,
        ),
      );
      rows = await pickerRows();
      for (const text of ['f', 'fi', 'field note 1', 'site61', '']) {
        keys.push(await timed(typeSearch(text)));
        if (text === 'site61') rowsFiltered = await pickerRows();
      }
      await clickButton(session(), 'Close', { within: '[role="region"]' });
    }
    report(
      `bookmarks ${count}: open median ${ms(median(opens))} (${opens.map(ms).join(', ')}), ` +
        `${rows} rows on the page; a key median ${ms(median(keys))}, max ${ms(Math.max(...keys))} ` +
        `(${keys.length} keys; "site61" leaves ${rowsFiltered} rows on the page)`,
    );
  }
});

// Runs the SQL statement in the window's own database.
const execute = (query: string, values: unknown[]) =>
  inPage<null>(
    session(),
    `const db = await call('plugin:sql|load', { db: 'sqlite:tvq.db' });
     await call('plugin:sql|execute', { db, query: args[0], values: args[1] });
     return null;`,
    [query, values],
  );

// Reloads the window (the chat store reads the database again) and opens the first conversation.
async function reloadAndOpen(title: string): Promise<void> {
  await session().navigate('tvq://localhost/chat');
  await waitForStartUp(session());
  await waitForPath(session(), '/chat');
  await poll(
    () =>
      inPage<boolean>(
        session(),
        `const entry = document.querySelector('[data-testid="chat-sidebar"] li button');
         if (entry) entry.click();
         return entry !== null;`,
      ),
    (found) => found,
    { timeoutMs: 30_000, what: `the conversation ${title.slice(0, 20)} listed` },
  );
  await waitForRootText(session(), title.slice(0, 10));
}

async function chatPageFigures(what: string): Promise<void> {
  const switches: number[] = [];
  const pickers: number[] = [];
  for (let round = 0; round < ROUNDS; ++round) {
    await navigateTo(session(), '/knowledge');
    switches.push(
      await timed(
        `history.pushState({}, '', '/chat'); dispatchEvent(new PopStateEvent('popstate'))`,
        `document.querySelector('[data-testid="chat-sidebar"] li button') && document.querySelector('[data-testid="model-picker"]')`,
      ),
    );
    pickers.push(
      await timed(
        `document.querySelector('[data-testid="model-picker"] > button').click()`,
        `document.querySelector('[role="listbox"]')`,
      ),
    );
    await timed(`document.querySelector('[data-testid="model-picker"] > button').click()`, `!document.querySelector('[role="listbox"]')`);
  }
  report(
    `${what}: chat page from another page median ${ms(median(switches))} (${switches.map(ms).join(', ')}); ` +
      `model list opened median ${ms(median(pickers))} (${pickers.map(ms).join(', ')})`,
  );
}

test('long single values on the chat page', async () => {
  await session().setScriptTimeout(600_000);
  const standIns = file.standIns;
  await navigateTo(session(), '/chat');
  await sendMessage(session(), 'Ordinary question about the fjords');
  await poll(
    () => inPage<number>(session(), `return document.querySelectorAll('[data-role="assistant"]').length;`),
    (n) => n > 0,
    { timeoutMs: 60_000, what: 'the answer' },
  );
  await poll(
    () => inPage<boolean>(session(), `return !document.querySelector('textarea')?.disabled;`),
    (ready) => ready,
    { timeoutMs: 60_000, what: 'the answer finished' },
  );
  const ordinaryTitle = 'Ordinary question about the fjords';
  await execute('UPDATE conversations SET title = $1', [ordinaryTitle]);
  await reloadAndOpen(ordinaryTitle);
  await chatPageFigures('ordinary values');

  const longTitle = `Fjord survey ${'lengthy title '.repeat(LARGE / 14)}`.slice(0, LARGE);
  await execute('UPDATE conversations SET title = $1', [longTitle]);
  await reloadAndOpen(longTitle);
  await chatPageFigures('a 100 KB conversation title');
  await execute('UPDATE conversations SET title = $1', [ordinaryTitle]);

  const longName = `GPT-4o mini ${'long name '.repeat(LARGE / 10)}`.slice(0, LARGE);
  await standIns.control.setCatalog({
    models: defaultCatalog().models.map((m) => (m.id === 'gpt-4o-mini' ? { ...m, display_name: longName } : m)),
  });
  await reloadAndOpen(ordinaryTitle);
  await poll(
    () => inPage<number>(session(), `return document.querySelector('[data-testid="model-picker-current"]')?.textContent.length ?? 0;`),
    (length) => length > 200,
    { timeoutMs: 60_000, what: 'the long model name on the picker' },
  );
  await chatPageFigures('a 100 KB model name');
  await standIns.control.setCatalog({ models: defaultCatalog().models });

  const prose = `The survey ${'found the fjord water colder than last spring '.repeat(LARGE / 45)}`.slice(0, LARGE);
  const word = 'x'.repeat(LARGE);
  for (const [what, answer] of [
    ['a 100 KB answer of prose without line breaks', prose],
    ['a 100 KB answer of one word', word],
  ] as const) {
    await execute(`UPDATE messages SET content = $1 WHERE role = 'assistant'`, [answer]);
    await reloadAndOpen(ordinaryTitle);
    await chatPageFigures(what);
  }
});
