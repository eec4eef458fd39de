// The analytics page's two small charts: the compression of the answers over time, and the
// conversations with the most messages. Both are memoised on their rows, and every prop they hand
// Recharts keeps its identity between renders: the page re-renders when the usage history
// arrives, and a chart given new objects would run its store's selectors and draw passes again.
import { memo, useCallback, useMemo, type ReactNode } from 'react';
import { Bar, BarChart, CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useT } from '../i18n/useT';
import { formatAxisNumber } from '../lib/format/figureFormat';
import { isolatedName } from '../ui/names';
import { thinSeries, type CompressionRow, type TopConversationRow } from './analyticsFigures';
import { ACCENT } from './ScalingProofPanel';
import { useNextFrameWidth } from '../ui/useNextFrameWidth';

const HEIGHT = 200;
const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-4 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const axisTick = { fontSize: 11, fill: 'currentColor' };
const tooltipContent = { fontSize: 12 };
const turnDomain = ['dataMin', 'dataMax'];
const percentDomain = [0, 100];
const compressionMargin = { top: 4, right: 12, bottom: 16, left: 4 };
const topMargin = { top: 4, right: 12, bottom: 8, left: 4 };
const percentLabel = { value: '%', angle: -90, position: 'insideLeft', fontSize: 11, fill: 'currentColor' } as const;
const percentValue = (value: unknown): [string, string] => [`${String(value)}%`, ''];
const barRadius: [number, number, number, number] = [4, 4, 0, 0];
const conversationTitle = (_: unknown, payload: readonly { payload?: unknown }[]) =>
  String((payload[0]?.payload as { title?: string } | undefined)?.title ?? '');

function ChartCard(props: { title: string; testId: string; enough: boolean; children: (width: number) => ReactNode }) {
  const { t } = useT();
  const [place, width] = useNextFrameWidth<HTMLDivElement>(400);
  return (
    <section className={card} aria-label={props.title} data-testid={props.testId}>
      <h2 className="mb-3 text-sm font-semibold">{props.title}</h2>
      <div ref={place} style={{ height: HEIGHT }}>
        {props.enough ? (
          width !== null && props.children(width)
        ) : (
          <p className={`flex h-full items-center justify-center text-sm ${muted}`}>{t('analytics.needMoreData')}</p>
        )}
      </div>
    </section>
  );
}

// Counts on an axis in the interface's language.
function useAxisNumber(): (value: number) => string {
  const { language } = useT();
  return useCallback((value: number) => formatAxisNumber(value, language), [language]);
}

export const CompressionChart = memo(function CompressionChart({ rows }: { rows: readonly CompressionRow[] }) {
  const { t } = useT();
  const axisNumber = useAxisNumber();
  const data = useMemo(() => thinSeries(rows), [rows]);
  const turnLabel = useMemo(
    () => ({ value: t('analytics.turnAxis'), position: 'insideBottom', offset: -8, fontSize: 11, fill: 'currentColor' }) as const,
    [t],
  );
  return (
    <ChartCard title={t('analytics.compressionOverTime')} testId="compression-chart" enough={rows.length >= 2}>
      {(width) => (
        <ResponsiveContainer width="100%" height={HEIGHT} initialDimension={{ width, height: HEIGHT }}>
          <LineChart data={data} margin={compressionMargin}>
            <CartesianGrid strokeDasharray="3 3" stroke="currentColor" strokeOpacity={0.12} />
            {/* A number axis: its ticks are a few round turns, never one measured label per point. */}
            <XAxis
              dataKey="turn"
              type="number"
              domain={turnDomain}
              allowDecimals={false}
              tick={axisTick}
              tickFormatter={axisNumber}
              stroke="currentColor"
              strokeOpacity={0.3}
              label={turnLabel}
            />
            <YAxis
              domain={percentDomain}
              tick={axisTick}
              tickFormatter={axisNumber}
              stroke="currentColor"
              strokeOpacity={0.3}
              width={40}
              label={percentLabel}
            />
            <Tooltip formatter={percentValue} contentStyle={tooltipContent} isAnimationActive={false} />
            <Line dataKey="percent" stroke={ACCENT} strokeWidth={2} dot={false} isAnimationActive={false} />
          </LineChart>
        </ResponsiveContainer>
      )}
    </ChartCard>
  );
});

export const TopConversationsChart = memo(function TopConversationsChart({ rows }: { rows: readonly TopConversationRow[] }) {
  const { t } = useT();
  const axisNumber = useAxisNumber();
  // The names come from outside: isolated, so none can reorder the text around it.
  const data = useMemo(
    () => rows.map((row) => ({ ...row, name: isolatedName(row.name), title: isolatedName(row.title) })),
    [rows],
  );
  return (
    <ChartCard title={t('analytics.topConversations')} testId="top-conversations-chart" enough={rows.length >= 1}>
      {(width) => (
        <ResponsiveContainer width="100%" height={HEIGHT} initialDimension={{ width, height: HEIGHT }}>
          <BarChart data={data} margin={topMargin}>
            <CartesianGrid strokeDasharray="3 3" stroke="currentColor" strokeOpacity={0.12} vertical={false} />
            <XAxis
              dataKey="name"
              interval={0}
              angle={-15}
              textAnchor="end"
              height={48}
              tick={axisTick}
              stroke="currentColor"
              strokeOpacity={0.3}
            />
            <YAxis allowDecimals={false} tick={axisTick} tickFormatter={axisNumber} stroke="currentColor" strokeOpacity={0.3} width={40} />
            <Tooltip labelFormatter={conversationTitle} contentStyle={tooltipContent} isAnimationActive={false} />
            <Bar dataKey="messages" name={t('analytics.messages')} fill={ACCENT} radius={barRadius} isAnimationActive={false} />
          </BarChart>
        </ResponsiveContainer>
      )}
    </ChartCard>
  );
});
