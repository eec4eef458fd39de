// Writes that wait for the portal, as the user meets them: while the portal answers 503 a changed
// preference is queued and the chat page's footer says so beside "System offline"; once the
// offline probe finds the portal again the write goes out at once, not at the end of its back-off.
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { artifactsDir } from '../harness/app';
import { clickButton } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import type { LogEntry, StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'queued@tarvoline.test';
const THEME_PATH = '/api/me/theme';

function footerText(session: Session): Promise<string> {
  return session.execute<string>(
    "return document.querySelector('[data-testid=status-footer]')?.textContent ?? ''",
  );
}

function waitForFooter(session: Session, accept: (text: string) => boolean, what: string) {
  return poll(() => footerText(session), accept, { timeoutMs: 15_000, what });
}

// The window gaining focus: the offline probe and the outbox worker both look again.
function focusWindow(session: Session): Promise<unknown> {
  return session.execute("window.dispatchEvent(new Event('focus')); return null;");
}

function themeWrites(standIns: StandIns, mark = 0): Promise<LogEntry[]> {
  return standIns.logSince(mark, THEME_PATH);
}

describe('writes waiting for the portal', () => {
  const file = useSignedInRun({ email: EMAIL, name: 'outbox' });

  test('are counted on the chat page while the portal is down, and sent as soon as it is back', async () => {
    const { standIns, run } = file;
    const session = run.app.session;
    await standIns.control.addFault({
      path: '/api/*',
      status: 503,
      body: { error: 'temporarily_unavailable' },
      times: null,
    });
    await clickButton(session, 'Switch to light mode');
    await focusWindow(session);
    const shown = await waitForFooter(
      session,
      (text) => text.includes('System offline') && text.includes('1 sync pending'),
      'the footer to show the portal offline and one write waiting',
    );
    expect(shown).toContain('1 sync pending');
    await session.screenshot(join(artifactsDir, 'outbox-waiting.png'));
    // Tried at once and again by the worker's drain: now it waits for its back-off (a minute).
    await focusWindow(session);
    const failed = await poll(
      () => themeWrites(standIns),
      (entries) => entries.length >= 2,
      { timeoutMs: 10_000, what: 'two refused theme writes' },
    );
    expect(failed.map((e) => e.status)).toEqual(failed.map(() => 503));
    expect(failed.at(-1)?.headers['idempotency-key']).toMatch(/\S/);

    await standIns.control.clearFaults();
    const mark = await standIns.logMark();
    await focusWindow(session);
    const [delivered] = await poll(
      () => themeWrites(standIns, mark),
      (entries) => entries.length > 0,
      { timeoutMs: 10_000, what: 'the queued theme write after the portal came back' },
    );
    expect(delivered).toMatchObject({ method: 'PUT', status: 200, body: { theme: 'light' } });
    expect(delivered?.headers['idempotency-key']).toBe(failed.at(-1)?.headers['idempotency-key']);
    await waitForFooter(
      session,
      (text) => text.includes('System online') && !text.includes('sync pending'),
      'the footer to show the portal online and nothing waiting',
    );
    await session.screenshot(join(artifactsDir, 'outbox-delivered.png'));
  });
});
