// The token analytics page in the real window, after a chat with the stand-in proxy in the same
// run: the scaling proof draws the conversation's context sizes against the projection, the
// compression and top-conversation charts draw their lines and bars, and the cards show the
// stand-in portal's usage history. Screenshots in both themes and both languages go to the
// artefacts directory.
import { expect, test } from 'vitest';
import { clickButton, FINISHED_ANSWER_SQL, inPage, queryLocalDb, sendMessage, shootSettled, waitForPath, waitForRootText } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'analytics@tarvoline.test', name: 'analytics', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

function shoot(name: string): Promise<void> {
  return shootSettled(session(), `analytics-${name}`);
}

async function scrollPage(to: 'top' | 'bottom'): Promise<void> {
  await inPage<null>(
    session(),
    `const page = document.querySelector('[data-testid="analytics"]');
     page.scrollTop = args[0] === 'top' ? 0 : page.scrollHeight;
     return null;`,
    [to],
  );
}

interface Drawn {
  scalingLines: number;
  scalingDots: number;
  dashed: number;
  legend: string;
  saving: string;
  compressionLine: string;
  bars: number;
  barLabels: string[];
  synced: string;
  spent: string;
  fetchError: boolean;
}

function drawn(): Promise<Drawn | null> {
  return inPage<Drawn | null>(
    session(),
    `const page = document.querySelector('[data-testid="analytics"]');
     if (!page) return null;
     const text = (id) => page.querySelector('[data-testid="' + id + '"]')?.textContent ?? '';
     const scaling = page.querySelector('[data-testid="scaling-proof-chart"]');
     const curves = scaling ? [...scaling.querySelectorAll('path.recharts-line-curve')] : [];
     const compression = page.querySelector('[data-testid="compression-chart"] path.recharts-line-curve');
     const top = page.querySelector('[data-testid="top-conversations-chart"]');
     return {
       scalingLines: curves.filter((p) => (p.getAttribute('d') ?? '').length > 0).length,
       scalingDots: scaling ? scaling.querySelectorAll('.recharts-line-dot, .recharts-dot').length : 0,
       dashed: curves.filter((p) => p.getAttribute('stroke-dasharray') === '5 4').length,
       legend: scaling?.querySelector('.recharts-legend-wrapper')?.textContent ?? '',
       saving: text('scaling-proof-saving'),
       compressionLine: compression?.getAttribute('d') ?? '',
       bars: top ? [...top.querySelectorAll('.recharts-bar-rectangle path')].filter((p) => (p.getAttribute('d') ?? '') !== '').length : 0,
       barLabels: top ? [...top.querySelectorAll('.recharts-cartesian-axis-tick-value')].map((t) => t.textContent) : [],
       synced: text('analytics-sync'),
       spent: text('analytics-total-spent'),
       fetchError: page.querySelector('[data-testid="analytics-fetch-error"]') !== null,
     };`,
  );
}

test('after a chat the analytics page draws its three charts', async () => {
  // A first turn has nothing to compress: four turns give three compressed answers and four
  // context sizes.
  const texts = ['Plan a trip to Tromsø', 'What should I pack?', 'And for the northern lights?', 'How many days?'];
  for (const [i, text] of texts.entries()) {
    await sendMessage(session(), text);
    await poll(
      async () =>
        (await queryLocalDb<{ n: number }>(session(), `SELECT COUNT(*) AS n FROM messages WHERE ${FINISHED_ANSWER_SQL}`))[0]!.n,
      (answers) => answers === i + 1,
      { timeoutMs: 30_000, what: `the answer to ${JSON.stringify(text)} stored` },
    );
  }

  // The chat page has no navigation sidebar: the menu bar's View menu leads there.
  await inPage(
    session(),
    `const title = [...document.querySelectorAll('[role="menubar"] > div > button')].find((b) => b.textContent.trim() === 'View');
     if (!title) throw new Error('no View menu');
     title.click();
     for (let i = 0; i < 50; i++) {
       const entry = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')]
         .find((e) => e.textContent.trim().startsWith('Token Analytics'));
       if (entry) { entry.click(); return null; }
       await new Promise((resolve) => requestAnimationFrame(resolve));
     }
     throw new Error('no Token Analytics in the View menu');`,
  );
  await waitForPath(session(), '/analytics');
  // The sidebar's entry is the one marked current.
  await poll(
    () =>
      inPage<string>(
        session(),
        `return document.querySelector('nav[aria-label="Main navigation"] [aria-current="page"]')?.textContent ?? '';`,
      ),
    (current) => current === 'Token Analytics',
    { timeoutMs: 10_000, what: 'the sidebar marking Token Analytics as the current page' },
  );
  const page = await poll(drawn, (d) => d !== null && d.scalingLines === 2 && d.bars > 0 && d.compressionLine !== '' && d.synced.startsWith('Last synced'), {
    timeoutMs: 20_000,
    what: 'the analytics page with its charts drawn',
  });
  expect(page!.dashed).toBe(1);
  expect(page!.scalingDots).toBeGreaterThanOrEqual(4);
  expect(page!.legend).toBe('Your conversation (QUARN)Without QUARN (projected)');
  expect(page!.saving).toMatch(/^\d+%less memory than a conversation without QUARN$/);
  expect(page!.compressionLine).toMatch(/^M[\d.]+,[\d.]+/);
  expect(page!.barLabels.length).toBeGreaterThan(0);
  expect(page!.spent).toMatch(/^Total spent\d+\.\d+ USD/);
  expect(page!.fetchError).toBe(false);

  await shoot('dark-en');
  await scrollPage('bottom');
  await shoot('dark-en-lower');
  await scrollPage('top');
  await clickButton(session(), 'Switch to light mode');
  await shoot('light-en');
  await scrollPage('bottom');
  await shoot('light-en-lower');
  await scrollPage('top');
  await clickButton(session(), 'Norsk');
  await waitForRootText(session(), 'Bevis for O(1)-skalering');
  await shoot('light-nb');
  await clickButton(session(), 'Bytt til mørkt tema');
  await shoot('dark-nb');
  await scrollPage('bottom');
  await shoot('dark-nb-lower');
  await clickButton(session(), 'English');
  await waitForRootText(session(), 'O(1) Scaling Proof');
});
