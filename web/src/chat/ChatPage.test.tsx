import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Message } from '../lib/chatTypes';
import { MANUAL_REFRESH_EVENT } from '../lib/window/refresh';
import { getBillingSettings, invalidateBillingSettings } from '../lib/billing/billingSettings';
import { initialChatState, useChatStore, type MemoryPoint } from '../stores/chatStore';
import { DEFAULT_SETTINGS, useSettingsStore, type ApiMode } from '../stores/settingsStore';
import { billingAnswer, thresholdsReply } from '../test/billingPortal';
import { fakeHost } from '../test/fakeHost';
import { historyAnswer, summaryReply } from '../test/usagePortal';
import { BudgetSlider } from './BudgetSlider';
import { DirectModeNotice, LowBalanceBanner } from './ChatBanners';
import { MemoryGraph } from './MemoryGraph';
import { EnvironmentSavingsBox, ProxySavingsBox } from './SavingsBoxes';

vi.mock('../shell/core', async () => (await import('../test/fakeHost')).fakeCoreModule());
vi.mock('../lib/auth/auth', () => ({ getAccessToken: async () => 'access-1' }));

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function renderPage(ui: ReactNode) {
  return render(
    <MemoryRouter initialEntries={['/chat']}>
      {ui}
      <Where />
    </MemoryRouter>,
  );
}

async function thresholds(warn: number | null, critical: number | null) {
  fakeHost.route = (req) => billingAnswer(req, thresholdsReply(warn, critical));
  await getBillingSettings(true);
}

function answer(fields: Partial<Message>, convId = 'c1'): Message {
  return {
    id: crypto.randomUUID(),
    convId,
    role: 'assistant',
    content: 'answer',
    ts: '2025-03-01T10:00:00.000Z',
    tokensSaved: 0,
    recallCount: 0,
    ...fields,
  };
}

const banner = () => screen.queryByTestId('low-balance-banner');
const settle = () => act(async () => {});

beforeEach(() => {
  useSettingsStore.setState({ ...DEFAULT_SETTINGS, currency: 'usd', isConnectedToOmbrix: true });
  useChatStore.setState(initialChatState());
});

afterEach(() => {
  cleanup();
  invalidateBillingSettings();
  fakeHost.reset();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('banners and the savings box by payment state', () => {
  test.each<{
    name: string;
    apiMode: ApiMode;
    useProxy: boolean;
    balance: number;
    warn: number | null;
    critical: number | null;
    notice: boolean;
    level: string | null;
    directSavings: boolean;
  }>([
    { name: 'own key without the proxy: notice, direct savings text, never the banner', apiMode: 'own-key', useProxy: false, balance: 0.5, warn: 5, critical: 1, notice: true, level: null, directSavings: true },
    { name: 'credits below the critical level', apiMode: 'tarvo-credits', useProxy: false, balance: 0.5, warn: 5, critical: 1, notice: false, level: 'critical', directSavings: false },
    { name: 'credits at 0', apiMode: 'tarvo-credits', useProxy: true, balance: 0, warn: 5, critical: 1, notice: false, level: 'empty', directSavings: false },
    { name: 'a negative balance is empty', apiMode: 'tarvo-credits', useProxy: true, balance: -0.2, warn: 5, critical: 1, notice: false, level: 'empty', directSavings: false },
    { name: 'credits above the warn level', apiMode: 'tarvo-credits', useProxy: true, balance: 6, warn: 5, critical: 1, notice: false, level: null, directSavings: false },
    { name: 'credits exactly at the warn level', apiMode: 'tarvo-credits', useProxy: true, balance: 5, warn: 5, critical: 1, notice: false, level: 'low', directSavings: false },
    { name: 'exactly at the critical level is low', apiMode: 'tarvo-credits', useProxy: true, balance: 1, warn: 5, critical: 1, notice: false, level: 'low', directSavings: false },
    { name: 'no critical level known', apiMode: 'tarvo-credits', useProxy: true, balance: 0.5, warn: 5, critical: null, notice: false, level: 'low', directSavings: false },
    { name: 'no warn level known: no banner even when empty', apiMode: 'tarvo-credits', useProxy: true, balance: 0, warn: null, critical: 1, notice: false, level: null, directSavings: false },
    { name: 'own key through the proxy pays through it', apiMode: 'own-key', useProxy: true, balance: 0.5, warn: 5, critical: 1, notice: false, level: 'critical', directSavings: false },
  ])('$name', async ({ apiMode, useProxy, balance, warn, critical, notice, level, directSavings }) => {
    useSettingsStore.setState({ apiMode, useProxy, creditBalance: balance });
    await thresholds(warn, critical);
    renderPage(
      <>
        <DirectModeNotice />
        <LowBalanceBanner />
        <ProxySavingsBox />
      </>,
    );
    expect(screen.queryByTestId('direct-mode-notice') !== null).toBe(notice);
    expect(banner()?.dataset.level ?? null).toBe(level);
    expect(screen.queryByText('Direct mode (no savings)') !== null).toBe(directSavings);
    if (level === 'critical') expect(banner()?.textContent).toContain('Critically low balance.');
    if (level === 'empty') expect(banner()?.textContent).toContain('Balance is empty — chat blocked.');
  });

  test.each([
    { button: 'Switch to Tarvo', check: () => useSettingsStore.getState().useProxy, before: false, after: true },
    { button: 'Enable Tarvo Proxy to save', check: () => useSettingsStore.getState().apiMode, before: 'own-key', after: 'tarvo-credits' },
  ])('"$button" moves the user to the proxy', async ({ button, check, before, after }) => {
    useSettingsStore.setState({ apiMode: 'own-key', useProxy: false });
    renderPage(
      <>
        <DirectModeNotice />
        <ProxySavingsBox />
      </>,
    );
    expect(check()).toBe(before);
    await userEvent.click(screen.getByRole('button', { name: button }));
    expect(check()).toBe(after);
  });

  test.each([
    { button: 'Buy credits', path: '/chat', dialog: true },
    { button: 'Use own key', path: '/settings/providers', dialog: false },
  ])('the banner\'s "$button": page $path, buy dialog $dialog', async ({ button, path, dialog }) => {
    useSettingsStore.setState({ creditBalance: 0.5 });
    await thresholds(5, 1);
    renderPage(<LowBalanceBanner />);
    await userEvent.click(screen.getByRole('button', { name: button }));
    expect(screen.getByTestId('where').textContent).toBe(path);
    expect(useSettingsStore.getState()).toMatchObject(
      dialog ? { showBuyCreditsModal: true, buyCreditsReason: 'lowBalance' } : { showBuyCreditsModal: false },
    );
  });
});

describe('dismissing the low-balance banner', () => {
  // Dismissed at 2 with a warn level of 5: the dismissal ends only above both 4 and 5.
  test.each<{ name: string; balances: number[]; shown: boolean[] }>([
    { name: 'falling further keeps it hidden', balances: [1, 0.5, 0], shown: [false, false, false] },
    { name: 'rising to 4 keeps it hidden', balances: [4, 3], shown: [false, false] },
    { name: 'above 4 but not above the warn level keeps it hidden', balances: [4.5, 3], shown: [false, false] },
    { name: 'above both ends it; it shows at the next low balance', balances: [6, 5, 3], shown: [false, true, true] },
  ])('$name', async ({ balances, shown }) => {
    useSettingsStore.setState({ creditBalance: 2 });
    await thresholds(5, 1);
    renderPage(<LowBalanceBanner />);
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(banner()).toBeNull();
    const seen = balances.map((balance) => {
      act(() => useSettingsStore.setState({ creditBalance: balance }));
      return banner() !== null;
    });
    expect(seen).toEqual(shown);
  });
});

// The line is what the proxy saved, not what the answers cost: an answer billed on a first turn,
// with nothing yet to compress, saves 0, and the line says "Saved" so that its 0 is not read as
// the answer's tokens or price.
describe('the open conversation\'s savings', () => {
  // The box's text without white space (its parts are laid out with gaps, not blanks).
  const line = () => screen.getByTestId('proxy-savings').textContent?.replace(/\s/g, '');

  test.each<{ name: string; messages: Message[]; text: string }>([
    {
      name: 'list price over charge gives the multiplier',
      messages: [answer({ customerCharge: 0.01, listpriceUsd: 0.02 }), answer({ customerCharge: 0.01, listpriceUsd: 0.03 })],
      text: 'Saved:+0tokens in this conversation|0.000000 USDin this conversation|Credits last2.50×longer',
    },
    {
      name: 'no charge, no multiplier',
      messages: [answer({ customerCharge: 0, listpriceUsd: 0.05 })],
      text: 'Saved:+0tokens in this conversation|0.000000 USDin this conversation',
    },
    {
      name: 'without a list price, charge plus the user\'s savings is the basis',
      messages: [answer({ customerCharge: 0.02, customerSavings: 0.03 })],
      text: 'Saved:+0tokens in this conversation|0.030000 USDin this conversation|Credits last2.50×longer',
    },
    {
      name: 'a basis not above the charge gives none',
      messages: [answer({ customerCharge: 0.02, listpriceUsd: 0.02 })],
      text: 'Saved:+0tokens in this conversation|0.000000 USDin this conversation',
    },
    {
      name: 'saved tokens, else what compression took off; gross savings when the user\'s are 0',
      messages: [
        answer({ tokensSaved: 1500, grossSavings: 0.5 }),
        answer({ tokensSaved: 0, originalTokens: 1000, compressedTokens: 400, grossSavings: 0.25 }),
        answer({ tokensSaved: 0, originalTokens: 100, compressedTokens: 300 }),
        answer({ tokensSaved: null, originalTokens: 100 }),
      ],
      text: 'Saved:+2,100tokens in this conversation|0.750000 USDin this conversation',
    },
    {
      name: 'only the open conversation counts',
      messages: [answer({ tokensSaved: 7 }), answer({ tokensSaved: 1000 }, 'other')],
      text: 'Saved:+7tokens in this conversation|0.000000 USDin this conversation',
    },
  ])('$name', ({ messages, text }) => {
    useChatStore.setState({ activeConversationId: 'c1', messages });
    renderPage(<ProxySavingsBox />);
    expect(line()).toBe(text.replace(/\s/g, ''));
  });

  test('with no conversation open every held message counts', () => {
    useChatStore.setState({ messages: [answer({ tokensSaved: 3 }, 'a'), answer({ tokensSaved: 4 }, 'b')] });
    renderPage(<ProxySavingsBox />);
    expect(line()).toMatch(/^Saved:\+7tokens/);
  });
});

describe('the climate figures', () => {
  // The portal's 365-day totals with its environment figures.
  const year = (tokensUsed: number, energyKwh = 0.12345) =>
    summaryReply({
      totalSpentUsd: 1,
      totalTokensUsed: tokensUsed,
      totalEnergyKwh: energyKwh,
      totalCo2Kg: 0.0456,
      totalWaterLiters: 1.5,
      totalGpuHours: 0.01,
    });
  const figures = () => screen.getAllByRole('img').map((figure) => figure.getAttribute('aria-label'));

  test.each([
    {
      tokensUsed: 1200,
      shown: [
        'Energy: 0.123 kWh saved (total saved)',
        'Water: 1.500 L saved (total saved)',
        'CO₂: 45.6 g saved (total saved)',
        'CPU: 36.0 s saved (total saved)',
      ],
    },
    {
      tokensUsed: 0,
      shown: [
        'Energy: — kWh saved (total saved)',
        'Water: — L saved (total saved)',
        'CO₂: — g saved (total saved)',
        'CPU: — s saved (total saved)',
      ],
    },
  ])('with $tokensUsed tokens used', async ({ tokensUsed, shown }) => {
    fakeHost.route = (req) => historyAnswer(req, { month: year(tokensUsed) });
    renderPage(<EnvironmentSavingsBox />);
    await vi.waitFor(() => expect(fakeHost.sentTo('period=month')).toHaveLength(1));
    await settle();
    expect(figures()).toEqual(shown);
  });

  test('a failed read keeps the last figures; a message change reads again after 1200 ms', async () => {
    vi.useFakeTimers();
    const replies = [year(10), undefined, year(10, 2)];
    let calls = 0;
    fakeHost.route = (req) => {
      const reply = req.url.includes('period=month') ? replies[Math.min(calls++, 2)] : undefined;
      return historyAnswer(req, { month: reply });
    };
    renderPage(<EnvironmentSavingsBox />);
    await settle();
    await settle();
    expect(figures()[0]).toBe('Energy: 0.123 kWh saved (total saved)');

    act(() => void window.dispatchEvent(new Event(MANUAL_REFRESH_EVENT)));
    await settle();
    await settle();
    expect(calls).toBe(2);
    expect(figures()[0]).toBe('Energy: 0.123 kWh saved (total saved)');

    act(() => useChatStore.setState({ messages: [answer({})] }));
    await act(async () => void vi.advanceTimersByTime(1199));
    expect(calls).toBe(2);
    await act(async () => void vi.advanceTimersByTime(1));
    await settle();
    expect(calls).toBe(3);
    expect(figures()[0]).toBe('Energy: 2.000 kWh saved (total saved)');
  });
});

describe('the memory graph', () => {
  const points = (...memory: number[]): MemoryPoint[] => memory.map((m, i) => ({ turn: i + 1, memory: m }));

  test.each<{ name: string; points: MemoryPoint[]; shown: boolean }>([
    { name: 'no points', points: [], shown: false },
    { name: 'one point', points: points(300), shown: false },
    { name: 'two points', points: points(300, 500), shown: true },
    { name: 'many points', points: points(100, 200, 150, 400, 380, 390), shown: true },
    { name: 'a mean that is not a number', points: points(100, Number.NaN), shown: false },
    { name: 'an infinite mean', points: points(100, Number.POSITIVE_INFINITY), shown: false },
  ])('$name', ({ points: memoryPoints, shown }) => {
    useChatStore.setState({ memoryPoints });
    renderPage(<MemoryGraph />);
    const graph = screen.queryByTestId('memory-graph');
    expect(graph !== null).toBe(shown);
    if (!graph) return;
    expect(graph.textContent).toContain('QUARN memory footprint (bytes per turn)');
    const vertices = screen.getByTestId('memory-line').getAttribute('points')?.split(' ') ?? [];
    expect(vertices).toHaveLength(memoryPoints.length);
    // The mean's line lies between the lowest and the highest point.
    const ys = vertices.map((v) => Number(v.split(',')[1]));
    const meanY = Number(screen.getByTestId('memory-mean').getAttribute('y1'));
    expect(meanY).toBeGreaterThanOrEqual(Math.min(...ys));
    expect(meanY).toBeLessThanOrEqual(Math.max(...ys));
  });

  test('it appears with the second point and names a point\'s value', () => {
    renderPage(<MemoryGraph />);
    act(() => useChatStore.getState().addMemoryPoint({ turn: 2, memory: 1200 }));
    expect(screen.queryByTestId('memory-graph')).toBeNull();
    act(() => useChatStore.getState().addMemoryPoint({ turn: 4, memory: 1350 }));
    const chart = screen.getByRole('img', { name: 'QUARN memory footprint (bytes per turn)' });
    fireEvent.focus(chart);
    expect(within(chart).getByRole('status').textContent).toBe('Memory: 1350 bytes');
    fireEvent.keyDown(chart, { key: 'ArrowLeft' });
    expect(within(chart).getByRole('status').textContent).toBe('Memory: 1200 bytes');
  });
});

describe('the budget slider', () => {
  test.each([
    { value: '1', level: 1, text: 'Max compression — strongest token savings, longer latency' },
    { value: '2', level: 2, text: 'Heavy compression — big savings, moderate latency' },
    { value: '4', level: 4, text: 'Light compression — faster, smaller savings' },
    { value: '5', level: 5, text: 'Max performance — fastest, minimal compression' },
  ])('moving to $value sets level $level', ({ value, level, text }) => {
    renderPage(<BudgetSlider />);
    const slider = screen.getByRole('slider', { name: 'Saving — Performance' });
    expect(slider.getAttribute('aria-valuetext')).toBe('Balanced — recommended default');
    fireEvent.change(slider, { target: { value } });
    expect(useChatStore.getState().budgetLevel).toBe(level);
    expect(slider.getAttribute('aria-valuetext')).toBe(text);
    expect(screen.getByTestId('budget-slider').getAttribute('title')).toBe(text);
    expect(screen.getByTestId('budget-slider').textContent).toBe(`SavingPerformance${level}`);
  });

  test('follows a level set elsewhere', () => {
    renderPage(<BudgetSlider />);
    act(() => useChatStore.getState().setBudgetLevel(2));
    expect((screen.getByRole('slider') as HTMLInputElement).value).toBe('2');
  });
});
