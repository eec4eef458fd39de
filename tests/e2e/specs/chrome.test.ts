// The main window's frame as its user meets it: closing the window ends the program, also when a
// hidden second window is still around.
import { afterEach, describe, expect, test } from 'vitest';
import { createProfile, launchApp, type Profile, type RunningApp } from '../harness/app';
import { inPage, SIGNED_OUT_SCREEN_TEXT, waitForRootText } from '../harness/page';
import { poll } from '../harness/webdriver';

describe('closing the main window', () => {
  let profile: Profile | undefined;
  let app: RunningApp | undefined;

  afterEach(async () => {
    await app?.stop();
    await profile?.remove();
  });

  test('ends the program while a hidden quick-chat window exists', async () => {
    profile = await createProfile();
    app = await launchApp({ profile, name: 'close-hidden' });
    await waitForRootText(app.session, SIGNED_OUT_SCREEN_TEXT);
    await inPage(
      app.session,
      `await call('plugin:webview|create_webview_window', {
         options: { label: 'quickchat', url: '/quickchat', visible: false },
       });`,
    );
    const labels = await poll(
      () => inPage<string[]>(app!.session, `return call('plugin:window|get_all_windows', {});`),
      (all) => all.includes('quickchat'),
      { timeoutMs: 5_000, what: 'the quick-chat window to exist' },
    );
    expect(labels.sort()).toEqual(['main', 'quickchat']);
    await app.quitByClosingWindow();
  });
});
