// Own provider keys in the real window, against the stand-in portal and the stand-in model
// provider: a user who chose to pay with own keys is asked for a first key on the providers page,
// saves and tests one on My API Keys, and chats straight to the provider with it (the provider got
// that key and no proxy key; the proxy got nothing); the model picker changes the model of the
// next message; and once the program has ended, no file of the profile holds the key.
// Screenshots of both pages and of the open picker go to the artefacts directory in both themes
// and both languages.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  endFileRun,
  signInThroughBrowser,
  startAccountRun,
  type AccountRun,
} from '../harness/account';
import { artifactsDir, clearCredentialStore } from '../harness/app';
import { clickButton, inPage, navigateTo, nextFrames, sendMessage, showIn, waitForPath, waitForRootText } from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'own-keys@tarvoline.test';
// Passes the stand-in portal's key test ("pass" after the vendor's prefix).
const KEY = 'sk-pass-e2eOwnKey0123456789abcdef';
const COMPLETIONS = '/v1/chat/completions';
// Anthropic's form, refused by the stand-in's key test.
const REFUSED_KEY = 'sk-ant-e2eRefusedKey0123456789abcdef';
// A key whose form names no provider, as Cohere's keys are.
const COHERE_KEY = 'e2eCohereKey0123456789abcdefghijklmnopqr';

let standIns: StandIns;
let run: AccountRun | undefined;

const session = (): Session => run!.app.session;

beforeAll(async () => {
  standIns = await startStandIns();
  // The user chats without the proxy: the portal says so, and get-started picks own keys.
  run = await startAccountRun(standIns, {
    email: EMAIL,
    name: 'providers',
    user: { balance: 25, profile: { useProxy: false } },
  });
  await signInThroughBrowser(run.app, run.browser, standIns);
  await waitForRootText(session(), 'Get started');
  await inPage<null>(session(), `document.querySelector('input[name="payment"][value="api"]').click(); return null;`);
  await clickButton(session(), 'Continue');
  // The choice reached the portal; the window leaves the get-started step.
  await poll(
    async () => ((await standIns.control.user(EMAIL)) as { customerType?: string }).customerType,
    (type) => type === 'api',
    { timeoutMs: 20_000, what: 'the customer type "api" at the portal' },
  );
  await poll(
    () => inPage<string>(session(), 'return location.pathname;'),
    (path) => path === '/my-api-keys' || path === '/chat',
    { timeoutMs: 20_000, what: 'the window past the get-started step' },
  );
});

afterAll(async () => {
  try {
    await endFileRun(run, standIns);
  } finally {
    // The session's keyring outlives the profile.
    await clearCredentialStore();
  }
});

function waitFor(what: string, script: string, args: unknown[] = [], timeoutMs = 30_000): Promise<boolean> {
  return poll(() => inPage<boolean>(session(), script, args), (ok) => ok, { timeoutMs, what });
}

// Fills the key field as typing would.
async function typeKey(text: string): Promise<void> {
  await inPage<null>(
    session(),
    `const box = document.querySelector('input[aria-label="API key"]');
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(box, args[0]);
     box.dispatchEvent(new Event('input', { bubbles: true }));
     return null;`,
    [text],
  );
}

// Moves the window's router to `path`, as a link would.
async function shootAll(name: string, before?: () => Promise<void>): Promise<void> {
  for (const [theme, language] of [
    ['dark', 'en'],
    ['light', 'en'],
    ['light', 'nb'],
    ['dark', 'nb'],
  ] as const) {
    await showIn(session(), theme, language);
    if (before) await before();
    await nextFrames(session());
    await session().screenshot(join(artifactsDir, `providers-${name}-${theme}-${language}.png`));
  }
  await showIn(session(), 'dark', 'en');
}

describe('provider keys', () => {
  test('the providers page asks for a first key; My API Keys saves it and tests it at the portal', async () => {
    await navigateTo(session(), '/settings/providers');
    await waitForRootText(session(), 'As an API customer you chat with your own provider keys.');
    await shootAll('first-key');
    await clickButton(session(), 'Add your first API key');
    await waitForPath(session(), '/my-api-keys');

    await waitFor('the key field', `return !!document.querySelector('input[aria-label="API key"]');`);
    const mark = await standIns.logMark();
    await typeKey(KEY);
    await waitFor('the key to be told as OpenAI\'s', `return document.querySelector('[data-testid="key-detection"]')?.textContent === 'Detected: OpenAI';`);
    // Masked while typed.
    expect(await inPage<string>(session(), `return document.querySelector('input[aria-label="API key"]').type;`)).toBe('password');
    await clickButton(session(), 'Save key');
    await waitFor(
      'the saved key in the list',
      `const row = document.querySelector('tr[data-provider="openai"]');
       return !!row && row.textContent.includes('sk-pass-…') && row.textContent.includes('Not tested');`,
    );
    await clickButton(session(), 'Test');
    await waitForRootText(session(), 'Key works.');
    await waitFor('the row to show the key as working', `return document.querySelector('tr[data-provider="openai"]').textContent.includes('Working');`);

    const calls = (await standIns.logSince(mark))
      .filter((e) => e.path.startsWith('/api/me/provider-keys') && e.method !== 'GET')
      .map((e): [string, string, number] => [e.method, e.path, e.status]);
    // The page's save first. The window's own mirror of it (refused as a second add, sent again
    // as a change that keeps the key and so its test) runs beside the page, so on a busy machine
    // the test may reach the portal before the mirror does.
    expect(calls[0]).toEqual(['POST', '/api/me/provider-keys', 201]);
    const mirror = calls.filter(([, path]) => !path.endsWith('/test')).slice(1);
    expect(mirror).toEqual([
      ['POST', '/api/me/provider-keys', 409],
      ['PUT', '/api/me/provider-keys/openai', 200],
    ]);
    expect(calls.filter(([, path]) => path.endsWith('/test'))).toEqual([['POST', '/api/me/provider-keys/openai/test', 200]]);
    await shootAll('my-api-keys');

    // A key of no known form asks for its provider (shown, not saved).
    await typeKey(COHERE_KEY);
    await waitFor('the provider choice', `return !!document.querySelector('select[aria-labelledby="add-key-provider"]');`);
    await inPage<null>(
      session(),
      `const choice = document.querySelector('select[aria-labelledby="add-key-provider"]');
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(choice, 'cohere');
       choice.dispatchEvent(new Event('change', { bubbles: true }));
       return null;`,
    );
    await waitFor(
      'Save key enabled for the chosen provider',
      `return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Save key' && !b.disabled);`,
    );
    await shootAll('my-api-keys-choose-provider');
    await typeKey('');

    await navigateTo(session(), '/settings/providers');
    // Listed once the portal's permissions show the key (at once, or at their next check).
    await waitFor(
      'OpenAI listed with its key',
      `const row = document.querySelector('tr[data-provider="openai"]');
       return !!row && row.textContent.includes('sk-pass-…') && row.textContent.includes('Working');`,
      [],
      90_000,
    );
    await shootAll('list');
  }, 240_000);

  test('a message goes straight to the provider with that key, and not to the proxy', async () => {
    await navigateTo(session(), '/chat');
    // The portal's choice of direct routing is read back when the window gets the focus.
    await waitFor(
      'the direct-mode notice',
      `dispatchEvent(new Event('focus'));
       return !!document.querySelector('[data-testid="direct-mode-notice"]');`,
      [],
      60_000,
    );
    // The portal's permissions follow the new key at the next check of the allowed models.
    await waitFor(
      'the picker to offer GPT-4o mini',
      `return document.querySelector('[data-testid="model-picker-current"]')?.textContent === 'GPT-4o mini';`,
      [],
      90_000,
    );
    const mark = await standIns.logMark();
    await sendMessage(session(), 'Hello from my own key', 60_000);
    const [sent] = await poll(
      async () => (await standIns.logSince(mark, COMPLETIONS)).filter((e) => e.server === 'provider' && e.status === 200),
      (entries) => entries.length === 1,
      { timeoutMs: 60_000, what: 'the chat at the stand-in provider' },
    );
    expect(sent?.note).toMatchObject({ providerKey: 'stored', provider: 'openai', user: EMAIL, proxyKeySent: false });
    expect(Object.keys(sent?.headers ?? {})).not.toContain('x-tarvo-key');
    expect((sent?.body as { model?: string } | undefined)?.model).toBe('gpt-4o-mini');
    await waitFor(
      'the answer',
      `const answers = document.querySelectorAll('[data-role="assistant"]');
       return answers.length === 1 && answers[0].textContent.trim().length > 20 &&
         !document.querySelector('button[aria-label="Stop generation"]');`,
      [],
      60_000,
    );
    const proxied = (await standIns.logSince(mark, COMPLETIONS)).filter((e) => e.server === 'proxy');
    expect(proxied).toEqual([]);
  }, 180_000);

  test('the picker changes the model of the next message', async () => {
    await clickButton(session(), 'Select model: GPT-4o mini');
    await waitFor('the open list', `return !!document.querySelector('[role="listbox"]');`);
    await shootAll('picker', async () => {
      const open = await inPage<boolean>(session(), `return !!document.querySelector('[role="listbox"]');`);
      if (!open) {
        await inPage<null>(session(), `document.querySelector('[data-testid="model-picker"] > button').click(); return null;`);
        await waitFor('the open list', `return !!document.querySelector('[role="listbox"]');`);
      }
    });
    const open = await inPage<boolean>(session(), `return !!document.querySelector('[role="listbox"]');`);
    if (!open) await clickButton(session(), 'Select model: GPT-4o mini');
    // The choice itself records the use at the portal, so the log is read from before it.
    const mark = await standIns.logMark();
    await inPage<null>(session(), `document.querySelector('[role="option"][data-model="gpt-4o"]').click(); return null;`);
    await waitFor('GPT-4o on the button', `return document.querySelector('[data-testid="model-picker-current"]').textContent === 'GPT-4o';`);

    await sendMessage(session(), 'And now with the bigger model', 60_000);
    const [sent] = await poll(
      async () => (await standIns.logSince(mark, COMPLETIONS)).filter((e) => e.server === 'provider'),
      (entries) => entries.length === 1,
      { timeoutMs: 60_000, what: 'the second chat at the stand-in provider' },
    );
    expect((sent?.body as { model?: string } | undefined)?.model).toBe('gpt-4o');
    // The use is recorded at the portal.
    const touched = await poll(
      async () => (await standIns.logSince(mark, '/api/me/model-preferences/touch')).map((e) => e.body),
      (bodies) => bodies.length > 0,
      { timeoutMs: 30_000, what: 'the use recorded at the portal' },
    );
    expect(touched).toEqual([{ app: 'tvq', model_id: 'gpt-4o' }]);
    await waitFor(
      'the second answer',
      `return document.querySelectorAll('[data-role="assistant"]').length === 2 &&
         !document.querySelector('button[aria-label="Stop generation"]');`,
      [],
      60_000,
    );
  }, 240_000);

  test('a key the provider refuses shows as invalid, with the reason in the interface\'s language', async () => {
    await navigateTo(session(), '/my-api-keys');
    await waitFor('the key field', `return !!document.querySelector('input[aria-label="API key"]');`);
    await typeKey(REFUSED_KEY);
    await waitFor('the key to be told as Anthropic\'s', `return document.querySelector('[data-testid="key-detection"]')?.textContent === 'Detected: Anthropic';`);
    await clickButton(session(), 'Save key');
    await waitFor(
      'the refused key in the list, not tested yet',
      `const row = document.querySelector('tr[data-provider="anthropic"]');
       return !!row && row.textContent.includes('Not tested');`,
    );
    await inPage<null>(
      session(),
      `[...document.querySelectorAll('tr[data-provider="anthropic"] button')].find((b) => b.textContent === 'Test').click();
       return null;`,
    );
    const rowAndMessage = `const row = document.querySelector('tr[data-provider="anthropic"]');
       const message = row?.nextElementSibling?.querySelector('[role="alert"]');
       return !!row && !!message && row.textContent.includes(args[0]) && message.textContent === args[1];`;
    const detail = 'The provider rejected this key (401 invalid_api_key).';
    await waitFor('the failed state and its reason', rowAndMessage, [
      'Invalid',
      `The provider rejected this key.Provider’s answer: ${detail}`,
    ]);
    await showIn(session(), 'dark', 'nb');
    await waitFor('the same in Norwegian', rowAndMessage, [
      'Ugyldig',
      `Leverandøren avviste denne nøkkelen.Leverandørens svar: ${detail}`,
    ]);
    await shootAll('my-api-keys-refused');
  }, 180_000);

  test('after the session no file of the profile holds the key', async () => {
    await run!.app.quitByClosingWindow();
    const found: string[] = [];
    const needles = [Buffer.from(KEY, 'utf8'), Buffer.from(KEY, 'utf16le')];
    for (const entry of await readdir(run!.profile.root, { recursive: true, withFileTypes: true })) {
      if (!entry.isFile()) continue;
      const path = join(entry.parentPath, entry.name);
      let bytes: Buffer;
      try {
        bytes = await readFile(path);
      } catch {
        continue; // a socket or a file the web view's helpers removed meanwhile
      }
      if (needles.some((needle) => bytes.includes(needle))) found.push(path);
    }
    expect(found).toEqual([]);
    // The program did keep it, in the keyring alone.
  });
});
