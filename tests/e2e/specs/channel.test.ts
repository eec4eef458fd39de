// The command channel from the real window: program and plug-in commands round-trip, refusals
// arrive as plain texts, host events reach the page, and the window never leaves its origin.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';

interface Outcome {
  ok: boolean;
  value: unknown;
  type: string;
}

describe('command channel', () => {
  let profile: Profile;
  let app: RunningApp;

  // Calls the host the way the interface's shell module does, and reports how the call ended.
  async function invoke(command: string, args: Record<string, unknown> = {}): Promise<Outcome> {
    return app.session.executeAsync<Outcome>(
      `const [command, args, done] = arguments;
       window.webkit.messageHandlers.tvq.postMessage(JSON.stringify({ cmd: command, args }))
         .then((answer) => done({ ok: true, value: JSON.parse(answer), type: typeof answer }),
               (error) => done({ ok: false, value: error.message, type: typeof error.message }));`,
      [command, args],
    );
  }

  beforeAll(async () => {
    profile = await createProfile();
    app = await launchApp({ profile, name: 'channel' });
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
  });

  afterAll(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('a program command answers its JSON value', async () => {
    expect(await invoke('take_launch_deeplink')).toEqual({ ok: true, value: null, type: 'string' });
  });

  test('unknown and refused commands reject with the host text', async () => {
    expect(await invoke('take_launch_deeplinks')).toEqual({
      ok: false,
      value: 'Command take_launch_deeplinks not found',
      type: 'string',
    });
    for (const key of ['plugin:process|restart', 'plugin:global-shortcut|register', 'plugin:shell|execute']) {
      expect(await invoke(key)).toEqual({
        ok: false,
        value: `Command ${key} not allowed by ACL`,
        type: 'string',
      });
    }
  });

  test('a refusal text arrives whole, with no more of the input than it needs', async () => {
    // A NUL in the path is shown, not passed on: the reason after it still arrives.
    expect(await invoke('fs_read_file', { path: '/tmp/tvq-none/a\u0000b.txt' })).toEqual({
      ok: false,
      value: 'Cannot stat /tmp/tvq-none/a\\0b.txt: Invalid argument',
      type: 'string',
    });
    expect(await invoke('fs_read_file', { path: 'notes.txt' })).toEqual({
      ok: false,
      value: 'Path must be absolute: notes.txt',
      type: 'string',
    });
    const refused = await invoke('http_request', {
      req: { url: `https://user:secret@example.com/${'x'.repeat(100_000)}`, method: 'GET', headers: {} },
    });
    expect(refused.ok).toBe(false);
    expect(refused.value).toBe(
      `Refusing request to unapproved host: https://example.com/${'x'.repeat(180)}\u2026`,
    );
  });

  test('a secret goes to the credential store and comes back', async () => {
    const key = `E2E_CHANNEL_${Date.now()}`;
    expect(await invoke('store_credential', { key, value: 'sécret ✓' })).toMatchObject({ ok: true, value: null });
    expect(await invoke('get_credential', { key })).toMatchObject({ ok: true, value: 'sécret ✓' });
    expect(await invoke('delete_credential', { key })).toMatchObject({ ok: true, value: null });
    expect(await invoke('get_credential', { key })).toMatchObject({ ok: true, value: null });
    expect(await invoke('store_credential', { key })).toEqual({
      ok: false,
      value: `invalid args \`value\` for command \`store_credential\`: command store_credential missing required key value`,
      type: 'string',
    });
  });

  test('the preloaded database answers statements from the page', async () => {
    const db = 'sqlite:tvq.db';
    expect(await invoke('plugin:sql|load', { db })).toMatchObject({ ok: true, value: db });
    expect(
      await invoke('plugin:sql|execute', {
        db,
        query: 'CREATE TEMP TABLE e2e (a INTEGER, b REAL, c TEXT)',
        values: [],
      }),
    ).toMatchObject({ ok: true });
    await invoke('plugin:sql|execute', {
      db,
      query: 'INSERT INTO e2e (c, a, b) VALUES ($3, $1, $2)',
      values: [7, 2.5, null],
    });
    expect(await invoke('plugin:sql|select', { db, query: 'SELECT a, b, c FROM e2e', values: [] })).toMatchObject({
      ok: true,
      value: [{ a: 7, b: 2.5, c: null }],
    });
    // One statement per call: a second one riding along is refused, and the first does not run.
    for (const command of ['plugin:sql|select', 'plugin:sql|execute']) {
      expect(
        await invoke(command, { db, query: 'SELECT a FROM e2e; DELETE FROM e2e', values: [] }),
      ).toEqual({
        ok: false,
        value: 'the query holds more than one statement: send one statement per call',
        type: 'string',
      });
    }
    expect(await invoke('plugin:sql|select', { db, query: 'SELECT a FROM e2e', values: [] })).toMatchObject({
      ok: true,
      value: [{ a: 7 }],
    });
    expect(await invoke('plugin:sql|load', { db: 'sqlite:../other.db' })).toMatchObject({ ok: false });
    // Nothing outside the database is opened: no attached file, no copy of the database.
    const outside = join(profile.home, `e2e-outside-${Date.now()}.db`);
    for (const query of [`ATTACH DATABASE '${outside}' AS other`, `VACUUM INTO '${outside}'`]) {
      expect(await invoke('plugin:sql|execute', { db, query, values: [] })).toEqual({
        ok: false,
        value: `${query.split(' ')[0]} is refused: statements run only on this database and open no other file`,
        type: 'string',
      });
    }
    expect(existsSync(outside)).toBe(false);
  });

  test('a plug-in command round-trips', async () => {
    expect(await invoke('plugin:app|version')).toMatchObject({ ok: true, value: '1.53.133' });
    expect(await invoke('plugin:window|get_all_windows')).toMatchObject({
      ok: true,
      value: ['main'],
    });
  });

  test('an event emitted by the host reaches the page', async () => {
    const received = await app.session.executeAsync<unknown>(
      `const done = arguments[0];
       const previous = window.__TVQ_CHANNEL__;
       window.__TVQ_CHANNEL__ = { event(name, payload) {
         if (name === 'e2e-ping') done({ name, payload });
         else previous?.event(name, payload);
       } };
       window.webkit.messageHandlers.tvq.postMessage(JSON.stringify({
         cmd: 'plugin:event|emit', args: { event: 'e2e-ping', payload: { text: '</script>"\\'' } },
       }));`,
    );
    expect(received).toEqual({ name: 'e2e-ping', payload: { text: '</script>"\'' } });
  });

  test('a deeply nested message is refused and the host stays alive', async () => {
    // The message text is built in the page: `inner` goes where the page's value would be, nested
    // `depth` levels deep.
    async function postNested(before: string, depth: number, after: string): Promise<Outcome> {
      return app.session.executeAsync<Outcome>(
        `const [before, depth, after, done] = arguments;
         const text = before + '['.repeat(depth) + ']'.repeat(depth) + after;
         window.webkit.messageHandlers.tvq.postMessage(text)
           .then((answer) => done({ ok: true, value: JSON.parse(answer), type: typeof answer }),
                 (error) => done({ ok: false, value: error.message, type: typeof error.message }));`,
        [before, depth, after],
      );
    }
    const refused = {
      ok: false,
      value: 'command message refused: the JSON text nests deeper than 256 levels',
      type: 'string',
    };
    const emit = '{"cmd":"plugin:event|emit","args":{"event":"e2e-deep","payload":';
    const select = '{"cmd":"plugin:sql|select","args":{"db":"sqlite:tvq.db","query":"SELECT $1 AS v","values":[';
    expect(await postNested(emit, 50_000, '}}')).toEqual(refused);
    expect(await postNested(select, 100_000, ']}}')).toEqual(refused);
    // The message, its arguments and the payload make the 256 levels: one more is refused.
    expect(await postNested(emit, 254, '}}')).toMatchObject({ ok: true });
    expect(await postNested(emit, 255, '}}')).toEqual(refused);
    expect(await invoke('take_launch_deeplink')).toEqual({ ok: true, value: null, type: 'string' });
  });

  test('the window is never navigated away from the app origin', async () => {
    // The shell refuses the navigation, so no load ever completes: the driver gives up first.
    await app.session.setPageLoadTimeout(1_000);
    await app.session.navigate('https://example.com/').catch(() => null);
    const href = await app.session.execute<string>('return location.href');
    expect(href.startsWith('tvq://localhost/')).toBe(true);
  });
});
