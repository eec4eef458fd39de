// The token analytics benchmark page. The chat store holds what it holds at 50,000 messages in
// the local database (see bench/database/analytics.measure.ts for the reads): the conversation
// list, the open conversation's messages (`?open=N`, default 2,000) and the engine's memory
// points (`?points=N`, default 1,000); the portal's history is not there (the command channel
// answers nothing), so the page draws from the messages. The figure is the time from mounting
// the page until the frame that shows it with its three charts drawn, and from the exchange rates
// arriving after that until the next frame. The figures go to
// window.__BENCH__ for the runner.
//
// `?part=floor` is the chart floor: the same three charts (the same Recharts elements, handed the
// same rows the page's charts are handed) in a bare page, without the page, its cards, labels,
// legend or figures: what the library itself costs to draw them here.
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { Bar, BarChart, CartesianGrid, Line, LineChart, Tooltip, XAxis, YAxis, type DotItemDotProps } from 'recharts';
import { compressionSeries, thinSeries, topConversations } from '../../web/src/analytics/analyticsFigures';
import { CompressionChart, TopConversationsChart } from '../../web/src/analytics/AnalyticsCharts';
import { AnalyticsView } from '../../web/src/analytics/AnalyticsView';
import { ScalingProofPanel } from '../../web/src/analytics/ScalingProofPanel';
import { scalingRows } from '../../web/src/analytics/scalingProof';
import type { Message } from '../../web/src/lib/chatTypes';
import { useChatStore } from '../../web/src/stores/chatStore';
import { useSettingsStore } from '../../web/src/stores/settingsStore';
import { painted, round } from './measure';
import './styles.css';

const MESSAGES = 50_000;
const params = new URLSearchParams(location.search);
const open = Number(params.get('open') ?? 2000);
const pointCount = Number(params.get('points') ?? 1000);
// A diagnosis by hand: `?part=scaling|compression|top` renders that part alone.
const part = params.get('part') ?? 'page';

function seed() {
  const start = Date.now() - 200 * 86_400_000;
  const rest = MESSAGES - open;
  const conversations = Array.from({ length: 1 + Math.ceil(rest / 100) }, (_, c) => {
    const at = new Date(start + c * 60_000).toISOString();
    return { id: `c${c}`, title: `Conversation number ${c} about something`, createdAt: at, updatedAt: at, autoTitled: true };
  });
  const messages: Message[] = Array.from({ length: open }, (_, i) => {
    const assistant = i % 2 === 1;
    return {
      id: `m${i}`,
      convId: 'c0',
      role: assistant ? 'assistant' : 'user',
      content: 'some answer text',
      ts: new Date(start + i * 300_000).toISOString(),
      tokensSaved: assistant ? i % 97 : 0,
      recallCount: assistant ? i % 4 : null,
      ...(assistant
        ? {
            compressionRatio: (i % 80) / 100,
            customerCharge: (i % 5) / 1000,
            grossSavings: (i % 3) / 1000,
            customerSavings: ((i % 3) / 1000) * 0.6,
            ombrixProfit: ((i % 3) / 1000) * 0.4,
          }
        : {}),
    };
  });
  const memoryPoints = Array.from({ length: pointCount }, (_, i) => ({
    turn: i * 2 + 2,
    memory: 1000 + Math.min(i, 40) * 50,
    compressionRatio: 0.35,
  }));
  useChatStore.setState({ conversations, activeConversationId: 'c0', messages, memoryPoints });
}

const dot = ({ cx, cy }: DotItemDotProps) =>
  typeof cx === 'number' && typeof cy === 'number' ? <circle className="recharts-dot" cx={cx} cy={cy} r={3} /> : null;

function ChartFloor() {
  const { messages, conversations, memoryPoints } = useChatStore.getState();
  const scaling = scalingRows(memoryPoints);
  const compression = thinSeries(compressionSeries(messages, 'all', memoryPoints));
  const top = topConversations(conversations, messages);
  return (
    <div>
      <div data-testid="scaling-proof-chart">
        <LineChart width={1200} height={240} data={scaling}>
          <CartesianGrid />
          <XAxis dataKey="turn" type="number" domain={['dataMin', 'dataMax']} />
          <YAxis />
          <Tooltip />
          <Line dataKey="without" dot={false} isAnimationActive={false} />
          <Line dataKey="yours" dot={dot} isAnimationActive={false} />
        </LineChart>
      </div>
      <div style={{ display: 'flex' }}>
        <div data-testid="compression-chart">
          <LineChart width={590} height={200} data={compression}>
            <CartesianGrid />
            <XAxis dataKey="turn" type="number" domain={['dataMin', 'dataMax']} />
            <YAxis domain={[0, 100]} />
            <Tooltip />
            <Line dataKey="percent" dot={false} isAnimationActive={false} />
          </LineChart>
        </div>
        <div data-testid="top-conversations-chart">
          <BarChart width={590} height={200} data={top}>
            <CartesianGrid vertical={false} />
            <XAxis dataKey="name" interval={0} />
            <YAxis allowDecimals={false} />
            <Tooltip />
            <Bar dataKey="messages" isAnimationActive={false} />
          </BarChart>
        </div>
      </div>
    </div>
  );
}

function Part() {
  const { messages, conversations, memoryPoints } = useChatStore.getState();
  if (part === 'scaling') return <ScalingProofPanel />;
  if (part === 'compression') return <CompressionChart rows={compressionSeries(messages, 'all', memoryPoints)} />;
  if (part === 'top') return <TopConversationsChart rows={topConversations(conversations, messages)} />;
  if (part === 'floor') return <ChartFloor />;
  return <AnalyticsView />;
}

function chartsDrawn(): boolean {
  const curves = document.querySelectorAll('[data-testid="scaling-proof-chart"] path.recharts-line-curve').length;
  const line = document.querySelector('[data-testid="compression-chart"] path.recharts-line-curve');
  const bars = document.querySelectorAll('[data-testid="top-conversations-chart"] .recharts-bar-rectangle').length;
  if (part === 'scaling') return curves === 2;
  if (part === 'compression') return line !== null;
  if (part === 'top') return bars > 0;
  return curves === 2 && line !== null && bars > 0;
}

async function run() {
  useSettingsStore.setState({ creditBalance: 25, currency: 'usd', language: 'en', isConnectedToOmbrix: true });
  seed();
  const root = createRoot(document.getElementById('root')!);
  root.render(<div className="h-screen" />);
  await painted();

  const start = performance.now();
  root.render(
    <MemoryRouter initialEntries={['/analytics']}>
      <div className="h-screen">
        <Part />
      </div>
    </MemoryRouter>,
  );
  const shown = await painted();
  let drawn = chartsDrawn();
  let frames = 0;
  while (!drawn && frames < 120) {
    await painted();
    frames += 1;
    drawn = chartsDrawn();
  }
  const chartsShown = await painted();
  // Then the portal's exchange rates arrive (the same rates, a new object): page state the charts
  // do not draw from. The figure is the time until the frame after it.
  await painted();
  const ratesAt = performance.now();
  useSettingsStore.setState((s) => ({ usdRates: { ...s.usdRates } }));
  const ratesShown = await painted();
  (window as unknown as { __BENCH__: unknown }).__BENCH__ = {
    open,
    points: pointCount,
    conversations: useChatStore.getState().conversations.length,
    drawn,
    firstPaintMs: round(shown - start),
    chartsPaintedMs: round(chartsShown - start),
    ratesPaintedMs: round(ratesShown - ratesAt),
    dots: document.querySelectorAll('[data-testid="scaling-proof-chart"] .recharts-dot').length,
  };
}

run().catch((error: unknown) => {
  (window as unknown as { __BENCH__: unknown }).__BENCH__ = { error: String(error) };
});
