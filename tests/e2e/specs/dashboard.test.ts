// The dashboard in the real window against the stand-in portal: the plan line, the cards, the
// 30-day chart, the savings, the environmental figures and the recent transactions show the
// stand-in's figures. Screenshots in both themes and both languages go to the artefacts directory.
import { expect, test } from 'vitest';
import { dayFigures } from '../../../devservices/src/portal/usage';
import { formatCompact } from '../../../web/src/lib/format/figureFormat';
import { clickButton, inPage, shootSettled, waitForRootText } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'dashboard@tarvoline.test', name: 'dashboard', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

function shoot(name: string): Promise<void> {
  return shootSettled(session(), `dashboard-${name}`);
}

async function scrollDashboard(to: 'top' | 'bottom'): Promise<void> {
  await inPage<null>(
    session(),
    `const page = document.querySelector('[data-testid="dashboard"]');
     page.scrollTop = args[0] === 'top' ? 0 : page.scrollHeight;
     return null;`,
    [to],
  );
}

interface Shown {
  account: string;
  cards: Record<string, string>;
  bars: number;
  ticks: string[];
  environment: string[];
  scope: string;
  transactions: number;
}

function shown(): Promise<Shown | null> {
  return inPage<Shown | null>(
    session(),
    `const page = document.querySelector('[data-testid="dashboard"]');
     if (!page) return null;
     const text = (id) => page.querySelector('[data-testid="' + id + '"]')?.textContent ?? '';
     return {
       account: text('dashboard-account'),
       cards: Object.fromEntries(['card-api-keys', 'card-savings', 'tokens-month', 'saved-total'].map((id) => [id, text(id)])),
       bars: page.querySelectorAll('[data-testid="usage-chart"] .recharts-bar-rectangle').length,
       ticks: [...page.querySelectorAll('[data-testid="usage-chart"] .recharts-yAxis-tick-labels .recharts-cartesian-axis-tick-value')].map((tick) => tick.textContent.replace(/\u00a0/g, ' ')),
       environment: ['energy', 'co2', 'water', 'gpu', 'area'].map((k) => text('env-' + k)),
       scope: text('figure-scope'),
       transactions: page.querySelectorAll('[data-testid="transactions"] tbody tr').length,
     };`,
  );
}

// The month's tokens as the stand-in makes them up, from the first of the month to today.
function monthTokens(): number {
  const now = new Date();
  const first = Date.UTC(now.getFullYear(), now.getMonth(), 1) / 86_400_000;
  const today = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / 86_400_000;
  let sum = 0;
  for (let day = first; day <= today; day += 1) sum += dayFigures(day).tokensUsed;
  return sum;
}

test('the dashboard shows the stand-in portal’s figures', async () => {
  await session().navigate('tvq://localhost/dashboard');
  const page = await poll(shown, (s) => s !== null && s.bars >= 30 && s.transactions > 0, {
    timeoutMs: 20_000,
    what: 'the dashboard with its chart and transactions',
  });
  expect(page!.account).toContain('— Nordlys Analyse AS · team · 3 employees');
  expect(page!.cards['card-api-keys']).toMatch(/^API keys\d+$/);
  expect(page!.cards['card-savings']).toMatch(/^Savings\d+(\.\d)?%this month$/);
  expect(page!.cards['tokens-month']).toBe(`Tokens this month${formatCompact(monthTokens())}`);
  expect(page!.bars).toBe(31);
  // The axis of money in exponent form without decimals, as the dashboard is laid out.
  expect(page!.ticks.length).toBeGreaterThan(2);
  for (const tick of page!.ticks) expect(tick).toMatch(/^\d+e[+-]\d+$/);
  expect(page!.ticks).toContain('0e+0');
  expect(page!.transactions).toBe(10);
  for (const tile of page!.environment) expect(tile).toMatch(/[1-9]/);
  expect(page!.scope).toBe('Whole account, all devices (from Ombrix)');

  await shoot('dark-en');
  await scrollDashboard('bottom');
  await shoot('dark-en-lower');
  await scrollDashboard('top');
  await clickButton(session(), 'Switch to light mode');
  await shoot('light-en');
  await clickButton(session(), 'Norsk');
  await waitForRootText(session(), 'Dine besparelser');
  await shoot('light-nb');
  await clickButton(session(), 'Bytt til mørkt tema');
  await shoot('dark-nb');
  await scrollDashboard('bottom');
  await shoot('dark-nb-lower');
  await clickButton(session(), 'English');
  await waitForRootText(session(), 'Your savings');
});
