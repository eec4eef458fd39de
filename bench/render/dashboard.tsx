// The dashboard and reports benchmark page. The chat store holds 2,000 local conversations; a
// portal answer with a year of daily history (and 30 days of it for the chart, ten entries) is
// read into a snapshot, and the dashboard is rendered with it: the figure is the time from the
// data's arrival to the first frame that shows it. Then each of the four PDF reports is built from
// the same figures (the first one also loads the PDF library and the embedded font). The figures
// go to window.__BENCH__ for the runner.
//
// `?part=floor` is the chart floor: the same Recharts chart (the same elements: grid, axes,
// tooltip, the bars), handed the same rows from the same 30 days, at a fixed size in a bare page
// without the dashboard, its cards or figures: what the library itself costs to draw it here.
import { createRoot } from 'react-dom/client';
import { Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { DashboardBody } from '../../web/src/dashboard/DashboardView';
import {
  billingSummary,
  readBillingHistory,
  type DashboardSnapshot,
  type DailyRow,
} from '../../web/src/lib/usage/dashboardSnapshot';
import { DEFAULT_FORMULAS } from '../../web/src/lib/usage/greenAiFormulas';
import { environmentFromTokens } from '../../web/src/lib/usage/dashboardSnapshot';
import type { ModelUsageRow, QuarnSavingsData } from '../../web/src/lib/reports/reportFigures';
import { useChatStore } from '../../web/src/stores/chatStore';
import { useSettingsStore } from '../../web/src/stores/settingsStore';
import { painted, round } from './measure';
import './styles.css';

const DAY_MS = 86_400_000;

function history(days: number) {
  const today = Math.floor(Date.now() / DAY_MS);
  const periods = Array.from({ length: days }, (_, i) => {
    const day = today - days + 1 + i;
    const requests = 3 + ((day * 7) % 11);
    const tokens = requests * (1200 + ((day * 13) % 900));
    const charge = tokens * 0.000002;
    return {
      date: new Date(day * DAY_MS).toISOString().slice(0, 10),
      customer_charge_usd: charge,
      gross_savings_usd: charge * 0.9,
      customer_savings_usd: charge * 0.54,
      ombrix_profit_usd: charge * 0.36,
      request_count: requests,
      tokens_used: tokens,
    };
  });
  const entries = Array.from({ length: 10 }, (_, i) => ({
    timestamp: new Date(Date.now() - i * 3_600_000).toISOString(),
    provider: 'openai',
    model: `model-${i % 3}`,
    tokens_input_sent: 800,
    tokens_output: 300,
    tokens_input_saved: 3200,
    customer_charge_usd: 0.0021,
    gross_savings_usd: 0.0019,
    customer_savings_usd: 0.0011,
    ombrix_profit_usd: 0.0008,
    balance_after_usd: 20,
  }));
  return JSON.stringify({ entries, periods, summary: { _integrity: { sum_drift_usd: 0, sum_ok: true, tokens_ok: true } } });
}

function seedConversations(count: number) {
  const now = Date.now();
  useChatStore.setState({
    conversations: Array.from({ length: count }, (_, i) => {
      const at = new Date(now - i * 3_600_000).toISOString();
      return { id: `conv-${i}`, title: `Conversation ${i}`, createdAt: at, updatedAt: at, autoTitled: true };
    }) as never,
  });
}

const part = new URLSearchParams(location.search).get('part') ?? 'page';

function ChartFloor({ rows }: { rows: { day: string; usd: number }[] }) {
  return (
    <div data-testid="usage-chart">
      <BarChart width={800} height={180} data={rows}>
        <CartesianGrid vertical={false} />
        <XAxis dataKey="day" />
        <YAxis width={48} />
        <Tooltip isAnimationActive={false} />
        <Bar dataKey="usd" isAnimationActive={false} />
      </BarChart>
    </div>
  );
}

// Waits frame by frame (at most 120) until the chart's bars are on the page; answers their count.
async function barsDrawn(): Promise<number> {
  let bars = 0;
  for (let i = 0; i < 120 && bars === 0; ++i) {
    await painted();
    bars = document.querySelectorAll('.recharts-bar-rectangle').length;
  }
  return bars;
}

// The floor: from the 30 days' arrival to the frame after the chart's bars are drawn.
async function runFloor(root: ReturnType<typeof createRoot>) {
  const month = history(30);
  const arrived = performance.now();
  const periods = (JSON.parse(month) as { periods: { date: string; customer_charge_usd: number }[] }).periods;
  root.render(<ChartFloor rows={periods.map((p) => ({ day: p.date.slice(5, 10), usd: p.customer_charge_usd }))} />);
  const bars = await barsDrawn();
  const chartShown = await painted();
  (window as unknown as { __BENCH__: unknown }).__BENCH__ = { bars, chartPaintedMs: round(chartShown - arrived) };
}

const label = (key: string) => key.split('.').at(-1) ?? key;
const money = { money: (usd: number) => `${usd.toFixed(4)} USD`, numberLocale: 'en-US' };

async function run() {
  document.documentElement.classList.add('dark');
  useSettingsStore.setState({ userName: 'Åse Ødegård', creditBalance: 25, currency: 'usd', language: 'en' });
  seedConversations(2000);
  const root = createRoot(document.getElementById('root')!);
  root.render(<div className="h-screen" />);
  await painted();
  if (part === 'floor') return runFloor(root);

  // The data arrives: the year and the 30 days as the portal answers them, read into a snapshot.
  const year = history(365);
  const month = history(30);
  const arrived = performance.now();
  const yearHistory = readBillingHistory(JSON.parse(year));
  const monthHistory = readBillingHistory(JSON.parse(month));
  const total = billingSummary(yearHistory);
  const daily30: DailyRow[] = (monthHistory?.periods ?? []).map((p) => ({
    date: p.date,
    customerChargeUsd: p.customer_charge_usd,
    tokensUsed: p.tokens_used,
    customerSavingsUsd: p.customer_savings_usd,
    requestCount: p.request_count,
  }));
  const snapshot: DashboardSnapshot = {
    plan: { planCode: 'team', planName: 'Team', employeeCount: 3, companyName: 'Nordlys Analyse AS' },
    employees: [],
    apiKeyCount: 2,
    billing: { today: billingSummary(null), month: billingSummary(monthHistory), total, daily30, recentEntries: [] },
    environment: environmentFromTokens(total.tokensUsed, DEFAULT_FORMULAS),
    fetchedAtMs: Date.now(),
  };
  const read = performance.now();
  root.render(<DashboardBody snapshot={snapshot} error={null} transactions={{ kind: 'read', history: monthHistory! }} />);
  const shown = await painted();
  // The chart follows in a later frame.
  const bars = await barsDrawn();
  const chartShown = await painted();

  // The four reports from the same figures.
  const pdf: Record<string, number> = {};
  const sizes: Record<string, number> = {};
  const time = async (name: string, build: () => Promise<Uint8Array>) => {
    const start = performance.now();
    const bytes = await build();
    pdf[name] = round(performance.now() - start);
    sizes[name] = bytes.length;
  };
  const kit = async () => {
    const [builders, fonts] = await Promise.all([import('../../web/src/lib/reports/reportPdf'), import('../../web/src/lib/reports/pdfFonts')]);
    return { builders, fonts: fonts.REPORT_FONT_FILES };
  };
  const user = { name: 'Åse Ødegård', email: 'ase@example.test' };
  await time('climate (first, with loading)', async () => {
    const { builders, fonts } = await kit();
    return builders.buildClimateReportPdf(
      { user, periodName: 'Last 12 months', summary: { tokensUsed: total.tokensUsed, requestCount: total.requestCount }, environment: snapshot.environment },
      label,
      fonts,
    );
  });
  await time('climate', async () => {
    const { builders, fonts } = await kit();
    return builders.buildClimateReportPdf(
      { user, periodName: 'Last 12 months', summary: { tokensUsed: total.tokensUsed, requestCount: total.requestCount }, environment: snapshot.environment },
      label,
      fonts,
    );
  });
  await time('usage (30 daily rows)', async () => {
    const { builders, fonts } = await kit();
    return builders.buildTotalReportPdf(
      {
        user,
        periodName: 'Last 12 months',
        requests: total.requestCount,
        tokens: total.tokensUsed,
        spentUsd: total.customerChargeUsd,
        savingsUsd: total.customerSavingsUsd,
        savingsPct: total.savingsPct,
        daily: daily30.map((d) => ({ date: d.date, requestCount: d.requestCount, tokensUsed: d.tokensUsed, spentUsd: d.customerChargeUsd, savingsUsd: d.customerSavingsUsd })),
      },
      label,
      money,
      fonts,
    );
  });
  const rows: ModelUsageRow[] = Array.from({ length: 40 }, (_, i) => ({
    model: `model-${i}`,
    provider: 'openai',
    requestCount: 50 - i,
    tokensUsed: 1000 * (50 - i),
    spentUsd: 0.1 * i,
    savingsUsd: 0.05 * i,
    sharePct: 2.5,
  }));
  await time('models (40 rows)', async () => {
    const { builders, fonts } = await kit();
    return builders.buildModelsReportPdf({ user, rows }, label, money, fonts);
  });
  const data: QuarnSavingsData = {
    compressionAvg: 0.82,
    compressionBest: 0.97,
    tokensSavedTotal: 1_234_567,
    tokensSavedYou: 740_740,
    tokensSavedOmbrix: 493_827,
    recallTotal: 420,
    recallTurns: 120,
    topKeywords: Array.from({ length: 10 }, (_, i) => ({ keyword: `fjord-${i}`, count: 40 - i })),
    roiBaselineUsd: 40,
    roiWithTarvoUsd: 12,
  };
  await time('engine savings', async () => {
    const { builders, fonts } = await kit();
    return builders.buildQuarnReportPdf({ user, data }, label, money, fonts);
  });

  (window as unknown as { __BENCH__: unknown }).__BENCH__ = {
    conversations: useChatStore.getState().conversations.length,
    dailyRowsRead: yearHistory?.periods?.length ?? 0,
    bars,
    readMs: round(read - arrived),
    firstPaintAfterDataMs: round(shown - arrived),
    chartPaintedMs: round(chartShown - arrived),
    pdfMs: pdf,
    pdfBytes: sizes,
  };
}

run().catch((error: unknown) => {
  (window as unknown as { __BENCH__: unknown }).__BENCH__ = { error: String(error) };
});
