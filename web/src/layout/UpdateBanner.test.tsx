import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { useSettingsStore } from '../stores/settingsStore';
import { silenceConsole } from '../test/console';
import { commandHost as host } from '../test/fakeHost';
import { withIsolatesMarked } from '../test/isolation';
import { UpdateBanner } from './UpdateBanner';

vi.mock('../shell/core', async (original) =>
  (await import('../test/fakeHost')).scriptedCoreModule(await original<typeof import('../shell/core')>()),
);

const DIGEST = 'ab'.repeat(32);
const settle = () => act(async () => {});

function announce(record: Record<string, unknown> | null) {
  host.answers.set('http_request', () =>
    record === null
      ? { status: 404, body: '', headers: {} }
      : { status: 200, body: JSON.stringify(record), headers: { 'content-type': 'application/json' } },
  );
}

const latest = (version: string, extra: Record<string, unknown> = {}) => ({
  version,
  downloadUrl: 'https://portal.localhost:47443/downloads/tvq-update',
  releaseNotes: '# What is new\n- Faster start',
  ...extra,
});

const commands = () => host.calls.map((c) => c.command).filter((c) => c !== 'http_request');

beforeEach(() => {
  host.reset();
  host.answers.set('plugin:app|version', () => '1.53.133');
  useSettingsStore.setState({ skippedUpdateVersion: null, language: 'en' });
  silenceConsole('error');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('UpdateBanner', () => {
  test.each([
    ['the running version', '1.53.133', false],
    ['a shorter newer version', '1.54', true],
    ['a fourth part', '1.53.133.1', true],
    ['a leading letter', 'v1.60.0', false],
  ])('%s (%s) shows a banner: %s', async (_name, version, shown) => {
    announce(latest(version));
    render(<UpdateBanner />);
    await settle();
    expect(screen.queryByRole('status') !== null).toBe(shown);
  });

  test('downloads in the background, then "Restart now" applies the update and exits with 0', async () => {
    let finish: () => void = () => {};
    host.answers.set('download_update', () => new Promise<null>((resolve) => (finish = () => resolve(null))));
    host.answers.set('apply_pending_update_now', () => null);
    host.answers.set('plugin:process|exit', () => null);
    announce(latest('1.54.0', { sha256: DIGEST }));
    render(<UpdateBanner />);
    await settle();
    expect(screen.getByRole('status').textContent).toContain('Downloading update…');
    expect(screen.getByRole('status').textContent).toContain('— Faster start');
    expect(host.calls.find((c) => c.command === 'download_update')?.args).toEqual({
      url: 'https://portal.localhost:47443/downloads/tvq-update',
      expectedSha256: DIGEST,
      version: '1.54.0',
    });
    await act(async () => finish());
    expect(screen.getByRole('status').textContent).toContain(
      'Update 1.54.0 ready — installs automatically on restart',
    );
    expect(screen.getByRole('status').textContent).not.toContain('Faster start');
    await userEvent.click(screen.getByRole('button', { name: 'Restart now' }));
    expect(commands()).toEqual([
      'plugin:app|version',
      'download_update',
      'apply_pending_update_now',
      'plugin:process|exit',
    ]);
    expect(host.calls.at(-1)?.args).toEqual({ code: 0 });
  });

  test('a failed download offers the portal page instead', async () => {
    host.answers.set('download_update', () => {
      throw 'SHA-256 mismatch — refusing update (expected a, got b)';
    });
    host.answers.set('plugin:shell|open', () => null);
    announce(latest('1.54.0', { sha256: DIGEST }));
    render(<UpdateBanner />);
    await settle();
    expect(screen.getByRole('status').textContent).toContain('New version 1.54.0 available');
    expect(screen.getByRole('button', { name: 'Download' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Restart now' })).toBeNull();
  });

  test.each([
    ['an https address opens', 'https://downloads.example.test/tvq-1.54.0.deb', true],
    ['a plain http address does not', 'http://downloads.example.test/tvq-1.54.0.deb', false],
    ['an address with a user name does not', 'https://me@downloads.example.test/tvq-1.54.0.deb', false],
    ['an address with credentials does not', 'https://me:pw@downloads.example.test/tvq-1.54.0.deb', false],
  ])('"Download": %s', async (_name, downloadUrl, opens) => {
    silenceConsole('warn');
    host.answers.set('download_update', () => {
      throw 'download failed';
    });
    host.answers.set('plugin:shell|open', () => null);
    announce(latest('1.54.0', { sha256: DIGEST, downloadUrl }));
    render(<UpdateBanner />);
    await settle();
    await userEvent.click(screen.getByRole('button', { name: 'Download' }));
    const opened = host.calls.filter((c) => c.command === 'plugin:shell|open').map((c) => c.args.path);
    expect(opened).toEqual(opens ? [downloadUrl] : []);
  });

  test("a version and notes with right-to-left overrides leave the banner's words in order", async () => {
    announce(latest('1.54.0\u202Eateb', { releaseNotes: '- Faster\u202E start' }));
    render(<UpdateBanner />);
    await settle();
    const message = screen.getByRole('status').querySelector('span.truncate')!;
    expect(withIsolatesMarked(message)).toBe('New version ⟦1.54.0\u202Eateb⟧ available— ⟦Faster\u202E start⟧');
  });

  test('without a digest nothing is downloaded and no button but skip and dismiss shows', async () => {
    announce(latest('1.54.0'));
    render(<UpdateBanner />);
    await settle();
    expect(commands()).toEqual(['plugin:app|version']);
    expect(screen.getAllByRole('button').map((b) => b.textContent || b.getAttribute('aria-label'))).toEqual([
      'Skip',
      'Dismiss',
    ]);
  });

  test('skip keeps the version hidden across mounts; a later version shows again', async () => {
    announce(latest('1.54.0'));
    const first = render(<UpdateBanner />);
    await settle();
    await userEvent.click(screen.getByRole('button', { name: 'Skip' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(useSettingsStore.getState().skippedUpdateVersion).toBe('1.54.0');
    first.unmount();
    render(<UpdateBanner />);
    await settle();
    expect(screen.queryByRole('status')).toBeNull();
    announce(latest('1.55.0'));
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(screen.getByRole('status').textContent).toContain('New version 1.55.0 available');
  });

  test('a banner already shown stays while the service is unreachable', async () => {
    announce(latest('1.54.0'));
    render(<UpdateBanner />);
    await settle();
    host.answers.set('http_request', () => {
      throw 'Request failed: connection refused (url: x, method: GET)';
    });
    await act(async () => window.dispatchEvent(new Event('focus')));
    expect(screen.getByRole('status').textContent).toContain('New version 1.54.0 available');
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('status')).toBeNull();
  });
});
