// The harness against WebKitGTK's own MiniBrowser: what the suites rely on from the driver and
// from our client, independent of the program under test.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { createProfile, launchApp, type Profile, type RunningApp } from './app';
import { screenshotShowing } from './page';
import { pixelAt } from './png';
import { isProcessGone } from './webdriver';

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

describe('WebDriver client on MiniBrowser', () => {
  let profile: Profile;
  let browser: RunningApp;
  let page: string;

  beforeAll(async () => {
    profile = await createProfile();
    page = pathToFileURL(join(profile.root, 'page.html')).href;
    await writeFile(
      join(profile.root, 'page.html'),
      '<!doctype html><title>Harness page</title>' +
        '<body style="margin:0;background:rgb(10,20,30)"><p id="text">ready</p>' +
        '<div style="position:fixed;inset:0 50% 0 0;background:rgb(200,100,50)"></div>',
    );
    browser = await launchApp({
      profile,
      browser: { binary: MINIBROWSER, args: ['--automation'] },
      name: 'minibrowser',
    });
    await browser.session.navigate(page);
  });

  afterAll(async () => {
    await browser?.stop();
    await profile?.remove();
  });

  test('reads the title and URL of the page', async () => {
    expect(await browser.session.title()).toBe('Harness page');
    expect(await browser.session.url()).toBe(page);
  });

  test.each([
    {
      name: 'a plain value',
      script: 'return document.getElementById("text").textContent',
      value: 'ready',
    },
    {
      name: 'an argument round trip',
      script: 'return arguments[0].n + 1',
      args: [{ n: 41 }],
      value: 42,
    },
    {
      name: 'an awaited promise',
      script: 'return new Promise((r) => setTimeout(r, 0, "later"))',
      value: 'later',
    },
  ])('execute returns $name', async ({ script, args, value }) => {
    expect(await browser.session.execute(script, args)).toEqual(value);
  });

  test.each([
    {
      name: 'a thrown error',
      script: 'throw new Error("boom")',
      error: /^execute script: javascript error: boom/,
    },
    {
      name: 'a rejected promise',
      script: 'return Promise.reject(new Error("refused"))',
      error: /javascript error: refused/,
    },
    {
      name: 'an unknown name',
      script: 'return notDefinedAnywhere',
      error: /javascript error: .*notDefinedAnywhere/,
    },
  ])('execute reports $name with the page message', async ({ script, error }) => {
    await expect(browser.session.execute(script)).rejects.toThrow(error);
  });

  test('an async script that never answers ends at its bound', async () => {
    await browser.session.setScriptTimeout(500);
    try {
      await expect(browser.session.executeAsync('/* never calls back */')).rejects.toThrow(
        /^execute async script: script timeout/,
      );
      expect(
        await browser.session.executeAsync('arguments[arguments.length - 1](document.title)'),
      ).toBe('Harness page');
    } finally {
      await browser.session.setScriptTimeout(60_000);
    }
  });

  test('a screenshot is a PNG of the viewport with the page colours', async () => {
    const left = [200, 100, 50];
    const right = [10, 20, 30];
    const shot = await screenshotShowing(
      browser.session,
      join(profile.root, 'shot.png'),
      (image) => ({
        size: [image.width, image.height],
        left: pixelAt(image, 10, image.height >> 1),
        right: pixelAt(image, image.width - 10, image.height >> 1),
      }),
      ({ left: shown }) => shown.every((value, i) => value === left[i]),
      'the left half of the page',
    );
    expect(shot).toEqual({
      size: await browser.session.execute<[number, number]>('return [innerWidth, innerHeight]'),
      left,
      right,
    });
  });

  // Last: ends the browser.
  test('closing the only window ends the launched process', async () => {
    expect(await isProcessGone(browser.pid)).toBe(false);
    await browser.quitByClosingWindow();
    expect(await isProcessGone(browser.pid)).toBe(true);
  });
});
