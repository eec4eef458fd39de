// The credit balance page and the billing tab in the real window, against the stand-in portal: the
// chat's balance chip opens the balance page; a refund asks first, naming the amount, and reaches
// the portal exactly once; the billing tab switches the payment method on the portal and back.
// Screenshots of both pages go to the artefacts directory in both themes and both languages.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { endFileRun, startSignedInRun, type AccountRun } from '../harness/account';
import { artifactsDir } from '../harness/app';
import { clickButton, inPage, navigateTo, nextFrames, showIn, waitForPath, waitForScript } from '../harness/page';
import { startStandIns, type StandIns } from '../harness/standins';
import { poll, type Session } from '../harness/webdriver';

const EMAIL = 'balance@tarvoline.test';
const REFUND = '/api/refund/request';
const CUSTOMER_TYPE = '/api/me/customer-type';

let standIns: StandIns;
let run: AccountRun | undefined;

beforeAll(async () => {
  standIns = await startStandIns();
  run = await startSignedInRun(standIns, {
    email: EMAIL,
    name: 'credit-balance',
    user: { balance: 12, bonusRemainingUsd: 1 },
  });
});

afterAll(() => endFileRun(run, standIns));

const session = (): Session => run!.app.session;

const waitFor = (what: string, script: string, timeoutMs?: number) => waitForScript(session(), what, script, timeoutMs);

// Each look of the page at the top and, scrolled to its end, at the bottom.
async function shots(page: string, testId: string): Promise<void> {
  for (const [theme, language] of [
    ['dark', 'en'],
    ['light', 'en'],
    ['light', 'nb'],
    ['dark', 'nb'],
  ] as const) {
    await showIn(session(), theme, language);
    for (const end of ['top', 'bottom'] as const) {
      // Scrolled, and the scroll settled where it was sent, before the picture.
      await poll(
        () =>
          inPage<boolean>(
            session(),
            `const page = document.querySelector('[data-testid="' + args[0] + '"]');
             const top = args[1] === 'top' ? 0 : page.scrollHeight - page.clientHeight;
             page.scrollTo({ top, behavior: 'instant' });
             await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
             return Math.abs(page.scrollTop - top) < 2;`,
            [testId, end],
          ),
        (settled) => settled,
        { timeoutMs: 10_000, what: `${page} scrolled to its ${end}` },
      );
      await session().screenshot(join(artifactsDir, `${page}-${theme}-${language}-${end}.png`));
    }
  }
  await showIn(session(), 'dark', 'en');
}

describe('credit balance page', () => {
  test("the chat's balance chip opens it with the portal's balance", async () => {
    await waitFor('the balance chip', `return !!document.querySelector('[data-testid="chat-balance-chip"]');`);
    await inPage<null>(session(), `document.querySelector('[data-testid="chat-balance-chip"]').click(); return null;`);
    await waitForPath(session(), '/credit-balance');
    await waitFor(
      'the balance and the usage summary',
      `const amount = document.querySelector('[data-testid="credit-balance-amount"]');
       const usage = document.querySelector('[data-testid="usage-state"]');
       return !!amount && amount.textContent === '12.0000 USD' &&
         document.querySelector('[data-testid="bar-scale"]')?.textContent === 'Bar full at 100.0000 USD' &&
         document.querySelector('[data-testid="balance-card"]').dataset.level === 'ok' &&
         !!usage && !usage.textContent.includes('Loading');`,
    );
    await shots('credit-balance', 'credit-balance-page');
  }, 180_000);

  test('a refund asks, naming the amount, and reaches the portal once', async () => {
    const mark = await standIns.logMark();
    await clickButton(session(), 'Request refund');
    await waitFor(
      'the confirmation naming 11 USD',
      `const dialog = document.querySelector('[role="dialog"]');
       return !!dialog && dialog.textContent.includes('11.0000 USD');`,
    );
    await nextFrames(session());
    await session().screenshot(join(artifactsDir, 'credit-balance-refund-confirm-dark-en.png'));
    expect(await standIns.logSince(mark, REFUND)).toHaveLength(0);
    // Two presses in one go: the second finds the request under way and does nothing.
    await inPage<null>(
      session(),
      `const yes = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent === 'Yes, refund');
       yes.click(); yes.click(); return null;`,
    );
    await waitFor(
      'the refund to be confirmed',
      `const dialog = document.querySelector('[role="dialog"]');
       return !!dialog && dialog.textContent.includes('Refund requested') && dialog.textContent.includes('11.0000 USD');`,
    );
    await nextFrames(session());
    await session().screenshot(join(artifactsDir, 'credit-balance-refund-done-dark-en.png'));
    expect(await standIns.logSince(mark, REFUND)).toHaveLength(1);
    const stored = (await standIns.control.user(EMAIL)) as { refunds: { amountUsd: number }[] };
    expect(stored.refunds.map((refund) => refund.amountUsd)).toEqual([11]);
    await clickButton(session(), 'Close', { within: '[role="dialog"] .mt-6' });
    await waitFor(
      'the balance after the refund',
      `return !document.querySelector('[role="dialog"]') &&
         document.querySelector('[data-testid="credit-balance-amount"]').textContent === '1.0000 USD';`,
    );
    expect(await standIns.logSince(mark, REFUND)).toHaveLength(1);
  });
});

describe('billing tab', () => {
  test('switches the payment method on the portal and back', async () => {
    await navigateTo(session(), '/settings?tab=billing');
    await waitFor(
      'the billing tab of a credit customer',
      `const choice = document.querySelector('[data-testid="active-choice"]');
       return !!choice && choice.dataset.type === 'credit' && !document.querySelector('[data-testid="billing-settings-page"] [role="alert"]');`,
    );
    const mark = await standIns.logMark();
    await clickButton(session(), 'Switch to own API keys');
    await waitFor(
      'the result of the switch to own keys',
      `const result = document.querySelector('[data-testid="switch-result"]');
       return !!result && result.textContent.includes('Add a provider key to start chatting.') &&
         document.querySelector('[data-testid="active-choice"]').dataset.type === 'api';`,
    );
    expect(((await standIns.control.user(EMAIL)) as { customerType: string }).customerType).toBe('api');
    const puts = await standIns.logSince(mark, CUSTOMER_TYPE);
    expect(puts.map((entry) => entry.method)).toEqual(['PUT']);
    await shots('billing-tab-api', 'billing-settings-page');

    await clickButton(session(), 'Switch to Tarvo Credits');
    await waitFor(
      'the result of the switch back to credits',
      `const result = document.querySelector('[data-testid="switch-result"]');
       return !!result && result.textContent.includes('You now use Tarvo Credits.') &&
         document.querySelector('[data-testid="active-choice"]').dataset.type === 'credit';`,
    );
    expect(((await standIns.control.user(EMAIL)) as { customerType: string }).customerType).toBe('credit');
    await shots('billing-tab-credit', 'billing-settings-page');
  }, 240_000);
});
