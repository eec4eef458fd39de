// The connection banner is a module of its own. A window that starts offline shows it on its first
// screen (the splash waits for its module); one that starts online loads it once it is idle, and
// the banner shows as soon as the connection drops. Each test starts a fresh copy of the window's
// modules, as a window does, so the banner's module is not there yet.
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { TestDb } from '../test/dbFixture';

// The host's commands: no stored credentials, and every request's address kept (answered 404).
const host = vi.hoisted(() => ({ requested: [] as string[] }));
vi.mock('../shell/core', async (original) => ({
  ...(await original<typeof import('../shell/core')>()),
  invoke: async (command: string, args: Record<string, unknown> = {}) => {
    if (command === 'get_credential') return null;
    if (command !== 'http_request') throw `Command ${command} not found`;
    host.requested.push((args.req as { url: string }).url);
    return { status: 404, body: '', headers: {} };
  },
}));
const healthChecks = () => host.requested.filter((url) => url.endsWith('/api/health'));

let db: TestDb | null = null;
// The idle callbacks the window asked for, run only when the test says so.
let idle: (() => void)[];

beforeEach(() => {
  vi.resetModules();
  host.requested.length = 0;
  idle = [];
  vi.stubGlobal('requestIdleCallback', (work: () => void) => idle.push(work));
  vi.stubGlobal('cancelIdleCallback', () => {});
  vi.stubGlobal('fetch', async () => {
    throw new TypeError('no network in tests');
  });
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  db?.close();
  db = null;
});

// A signed-out window started with the connection up or down.
async function startWindow(online: boolean) {
  const { createTestDb } = await import('../test/dbFixture');
  const { App } = await import('../App');
  db = createTestDb();
  db.start();
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(online);
  render(
    <MemoryRouter initialEntries={['/']}>
      <App />
    </MemoryRouter>,
  );
  expect(await screen.findByRole('heading', { name: 'Welcome to Tarvoline' })).toBeTruthy();
}

const offlineBanner = () => screen.queryByText('You are offline');

test('a window that starts offline shows the banner on its first screen', async () => {
  await startWindow(false);
  // No idle callback has run: the banner came with the first screen.
  expect(idle.length).toBeGreaterThan(0);
  expect(offlineBanner()).toBeTruthy();
});

test('a window that starts online shows no banner, loads it once idle, and it shows when the connection drops', async () => {
  await startWindow(true);
  expect(offlineBanner()).toBeNull();
  // The banner checks the portal's health address as it mounts: not before the window is idle.
  expect(healthChecks()).toHaveLength(0);
  act(() => {
    for (const work of idle.splice(0)) work();
  });
  await waitFor(() => expect(healthChecks()).toHaveLength(1));
  vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
  act(() => {
    window.dispatchEvent(new Event('offline'));
  });
  expect(offlineBanner()).toBeTruthy();
});
