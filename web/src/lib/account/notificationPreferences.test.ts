import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { silenceConsole } from '../../test/console';
import { fakeHost, jsonAnswer, type Route } from '../../test/fakeHost';
import { fetchNotificationPreferences, saveNotificationPreferences } from './notificationPreferences';
import { EXPIRES_AT_KEY } from '../auth/tokenStore';

vi.mock('../../shell/core', async () => (await import('../../test/fakeHost')).fakeCoreModule());

beforeEach(() => {
  silenceConsole('warn');
  fakeHost.reset();
  fakeHost.commands.set('get_credential', (args) => (args.key === 'AUTH_TOKEN' ? 'tvqat_p' : null));
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.UTC(2100, 0, 1)));
});
afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

test.each([
  { reply: { emailWarn: false }, prefs: { emailWarn: false, emailCritical: true, emailEmpty: true, emailBonusHalfBurned: false } },
  {
    reply: { email_warn: false, EmailCritical: false, emailBonusHalfBurned: true, emailEmpty: 'no' },
    prefs: { emailWarn: true, emailCritical: true, emailEmpty: true, emailBonusHalfBurned: true },
  },
])('reads $reply, camelCase only, defaults for the rest', async ({ reply, prefs }) => {
  fakeHost.route = () => jsonAnswer(200, reply);
  expect(await fetchNotificationPreferences()).toEqual(prefs);
});

test('a portal without the preferences answers null', async () => {
  expect(await fetchNotificationPreferences()).toBeNull();
});

test.each([
  { route: (() => jsonAnswer(204, '')) as Route, saved: true },
  { route: (() => jsonAnswer(500, {})) as Route, saved: false },
  {
    route: (() => {
      throw 'offline';
    }) as Route,
    saved: false,
  },
])('a save sends the four values and answers $saved', async ({ route, saved }) => {
  fakeHost.route = route;
  const prefs = { emailWarn: false, emailCritical: true, emailEmpty: false, emailBonusHalfBurned: true };
  expect(await saveNotificationPreferences({ ...prefs, extra: 1 } as typeof prefs)).toBe(saved);
  expect(fakeHost.requests[0]).toMatchObject({ method: 'PUT', body: JSON.stringify(prefs) });
});
