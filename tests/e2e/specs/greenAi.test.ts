// The green-AI page in the real window: after a chat through the stand-in proxy has saved tokens,
// the View menu opens the page on the personal figures, and its switch turns to the yearly
// projection; both views show their figures, the comparison and the servers. Screenshots in both
// themes and both languages go to the artefacts directory.
import { expect, test } from 'vitest';
import { scaleUnit } from '../../../web/src/lib/format/figureFormat';
import { clickButton, FINISHED_ANSWER_SQL, inPage, queryLocalDb, sendMessage, shootSettled, waitForPath, waitForRootText } from '../harness/page';
import { useSignedInRun } from '../harness/signedIn';
import { poll, type Session } from '../harness/webdriver';

const file = useSignedInRun({ email: 'greenai@tarvoline.test', name: 'greenai', user: { balance: 25 } });

const session = (): Session => file.run.app.session;

// The stand-in portal serves the built-in formulas.
const TOKENS_PER_KG_CO2 = 1_388_889;
const TOKENS_PER_LITRE = 217_000;
const TOKENS_PER_KWH = 1_000_000;
// 10,000 requests a day of 4,000 tokens, 91 % of them saved, for a year.
const YEAR_TOKENS = 10_000 * 4_000 * 0.91 * 365;

const query = <T>(sql: string): Promise<T[]> => queryLocalDb<T>(session(), sql);

// Opens the menu bar's menu `menu` and chooses the item whose text is `item`.
async function chooseMenu(menu: string, item: string): Promise<void> {
  await inPage(
    session(),
    `const title = [...document.querySelectorAll('[role="menubar"] > div > button')]
       .find((b) => b.textContent.trim() === args[0]);
     if (!title) throw new Error('no menu ' + args[0]);
     title.click();
     for (let i = 0; i < 50; i++) {
       const entry = [...document.querySelectorAll('[role="menu"] [role="menuitem"]')]
         .find((e) => e.textContent.trim() === args[1]);
       if (entry) { entry.click(); return null; }
       await new Promise((resolve) => requestAnimationFrame(resolve));
     }
     throw new Error('no menu item ' + args[1]);`,
    [menu, item],
  );
}

interface Shown {
  view: string;
  hero: string;
  scope: string | null;
  personal: string[];
  personalSubtitle: string;
  cards: string[];
  without: string;
  with: string;
  withWidth: string;
  servers: string;
  savedSquares: number;
  squares: number;
  equivalents: string;
}

function shown(): Promise<Shown | null> {
  return inPage<Shown | null>(
    session(),
    `const page = document.querySelector('[data-testid="green-ai"]');
     if (!page) return null;
     const text = (id) => (page.querySelector('[data-testid="' + id + '"]')?.textContent ?? '').replace(/[\\u00a0\\u202f]/g, ' ');
     const servers = page.querySelector('[data-testid="green-servers"]');
     return {
       view: page.dataset.view,
       hero: text('green-hero-co2'),
       scope: page.querySelector('[data-testid="figure-scope"]')?.textContent ?? null,
       personal: ['energy', 'water', 'co2', 'trees'].map((k) => text('green-personal-' + k)),
       personalSubtitle: text('green-personal-subtitle'),
       cards: ['trees', 'water', 'co2', 'electricity'].map((k) => text('green-' + k)),
       without: text('green-bar-without'),
       with: text('green-bar-with'),
       withWidth: page.querySelector('[data-testid="green-bar-with-fill"]').style.width,
       servers: text('green-servers-caption'),
       savedSquares: servers.querySelectorAll('[data-saved="true"]').length,
       squares: servers.querySelectorAll('[data-saved]').length,
       equivalents: text('green-equivalents'),
     };`,
  );
}

// What a view shows once its count-up has ended: the hero's text and, for the water, CO₂ and
// electricity cards, the value with its unit.
interface Settled {
  hero: string;
  cards: [string, string, string];
}

function settledFor(tokens: number, locale: 'en-US' | 'nb-NO'): Settled {
  const unit = (scaled: { value: string; unit: string }) => `${scaled.value}${scaled.unit}`;
  return {
    hero: heroText(tokens / TOKENS_PER_KG_CO2, locale),
    cards: [
      unit(scaleUnit(tokens / TOKENS_PER_LITRE, 'L')),
      unit(scaleUnit(tokens / TOKENS_PER_KG_CO2, 'kg')),
      unit(scaleUnit(tokens / TOKENS_PER_KWH, 'kWh')),
    ],
  };
}

// Waits until the page shows `view` with its headline figures counted up to what `settled` says.
function waitForView(view: 'personal' | 'scale', settled: (page: Shown) => Settled): Promise<Shown> {
  return poll(
    shown,
    (page) => {
      if (page === null || page.view !== view) return false;
      const want = settled(page);
      return page.hero === want.hero && want.cards.every((card, i) => page.cards[i + 1]!.includes(card));
    },
    { timeoutMs: 20_000, what: `the ${view} view with its figures counted up` },
  ) as Promise<Shown>;
}

function shoot(name: string): Promise<void> {
  return shootSettled(session(), `greenAi-${name}`);
}

// The top, the bottom, or the middle with the headline figures' cards.
async function scrollPage(to: 'top' | 'figures' | 'bottom'): Promise<void> {
  await inPage<null>(
    session(),
    `const page = document.querySelector('[data-testid="green-ai"]');
     if (args[0] === 'figures') page.querySelector('[data-testid="green-trees"]').scrollIntoView({ block: 'center' });
     else page.scrollTop = args[0] === 'top' ? 0 : page.scrollHeight;
     return null;`,
    [to],
  );
}

// The saved-token count the personal view writes in its line under the tiles.
function tokensOf(page: Shown): number {
  const match = /Based on ([\d,]+) tokens saved/.exec(page.personalSubtitle);
  return match ? Number(match[1]!.replace(/,/g, '')) : NaN;
}

// The hero's CO₂ figure as the page writes it once counted up: grams below 10 g, else kilograms.
function heroText(kg: number, locale: 'en-US' | 'nb-NO'): string {
  const fixed = (n: number, d: number) =>
    n.toLocaleString(locale, { minimumFractionDigits: d, maximumFractionDigits: d }).replace(/[\u00a0\u202f]/g, ' ');
  if (kg > 0 && kg < 0.01) return `${fixed(kg * 1000, 1)} g`;
  return `${fixed(kg, kg < 1 ? 3 : kg < 100 ? 2 : 1)}kg CO₂`;
}

// The personal view's saved tokens, as the first test found them.
let personalTokens = 0;

function personalSettled(page: Shown, locale: 'en-US' | 'nb-NO' = 'en-US'): Settled {
  return settledFor(personalTokens || tokensOf(page), locale);
}

test('after a chat the View menu opens the page on the personal figures', async () => {
  // The proxy saves nothing on a conversation's first turn; the second one is compressed.
  await sendMessage(session(), 'Plan a green weekend trip from Oslo to Bergen by train');
  await poll(
    () => query<{ n: number }>(`SELECT COUNT(*) AS n FROM messages WHERE ${FINISHED_ANSWER_SQL}`),
    (rows) => rows[0]?.n === 1,
    { timeoutMs: 30_000, what: 'the first answer stored' },
  );
  await sendMessage(session(), 'And what should I pack for the rainy days in Bergen?');
  await poll(
    () => query<{ n: number }>(`SELECT COUNT(*) AS n FROM messages WHERE ${FINISHED_ANSWER_SQL}`),
    (rows) => rows[0]?.n === 2,
    { timeoutMs: 30_000, what: 'the second answer stored' },
  );

  await chooseMenu('View', 'Green AI');
  await waitForPath(session(), '/green-ai');
  const page = await waitForView('personal', (p) => personalSettled(p));
  personalTokens = tokensOf(page);
  expect(personalTokens).toBeGreaterThan(0);
  // This computer's conversations, where the dashboard sums the whole account: it says so.
  expect(page.scope).toBe('Conversations on this computer');
  expect(page.personalSubtitle).toMatch(/^Based on [\d,]+ tokens saved across 1 conversations$/);
  for (const tile of page.personal.slice(0, 3)) expect(tile).toMatch(/[1-9]/);
  expect(page.personal[3]).toMatch(/^Tree-years of CO₂ uptake\d+\.\d{3,4}$/);
  for (const card of page.cards) expect(card).toMatch(/[1-9]/);
  // The comparison and the servers always show the projection of the simulator.
  expect([page.without, page.with]).toEqual(['14,600 kWh / år', '1,314 kWh / år']);
  expect(parseFloat(page.withWidth)).toBeCloseTo(9, 3);
  expect(page.servers).toBe('3 / 16 GPU servers no longer needed');
  expect([page.savedSquares, page.squares]).toEqual([3, 16]);

  await shoot('personal-dark-en');
  await scrollPage('figures');
  await shoot('personal-dark-en-figures');
  await scrollPage('bottom');
  await shoot('personal-dark-en-lower');
  await scrollPage('top');
  await clickButton(session(), 'Switch to light mode');
  await shoot('personal-light-en');
});

test('the switch turns to the yearly projection of the simulator', async () => {
  await clickButton(session(), 'At scale', { within: '[data-testid="green-view-switch"]' });
  const page = await waitForView('scale', () => settledFor(YEAR_TOKENS, 'en-US'));
  expect(page.hero).toBe('9,565.9kg CO₂');
  expect(page.scope).toBeNull();
  expect(page.personal).toEqual(['', '', '', '']);
  expect(page.cards).toEqual([
    'Trees435tree-years of CO₂ absorption',
    'Water61226Lof datacenter cooling water saved',
    'CO₂9566kgemissions avoided',
    'Electricity13286kWhless power drawn by GPUs',
  ]);
  expect(page.equivalents).toContain('122,452 bottles of water');
  expect(page.equivalents).toContain('7 cars off the road for a year');
  await shoot('scale-light-en');

  await clickButton(session(), 'Norsk');
  await waitForRootText(session(), 'Årlige besparelser');
  const norwegian = (await shown())!;
  expect(norwegian.hero).toBe('9 565,9kg CO₂');
  expect(norwegian.without).toBe('14 600 kWh / år');
  expect(norwegian.servers).toBe('3 / 16 GPU-servere trengs ikke lenger');
  await shoot('scale-light-nb');
  await scrollPage('figures');
  await shoot('scale-light-nb-figures');
  await scrollPage('top');
  await clickButton(session(), 'Bytt til mørkt tema');
  await shoot('scale-dark-nb');
  await scrollPage('bottom');
  await shoot('scale-dark-nb-lower');
  await scrollPage('top');

  await clickButton(session(), 'Personlig', { within: '[data-testid="green-view-switch"]' });
  await waitForView('personal', (p) => personalSettled(p, 'nb-NO'));
  await waitForRootText(session(), 'Ditt sparte avtrykk');
  await shoot('personal-dark-nb');
  await clickButton(session(), 'English');
  await waitForRootText(session(), 'Your footprint savings');
});
