// The scaling proof: the open conversation's context size per message against a straight-line
// projection of what a client that sends the whole conversation again would send, with the point
// where the size levels off marked. Memoised, with every prop it hands Recharts kept between
// renders, so the page's other state (the usage history arriving) does not draw the chart again.
import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import {
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  ReferenceLine,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
  type DotItemDotProps,
  type TooltipProps,
  type TooltipValueType,
} from 'recharts';
import { useT } from '../i18n/useT';
import { fillText } from '../i18n/fillText';
import { useChatStore } from '../stores/chatStore';
import { ScalingProofCta } from './ScalingProofCta';
import { useNextFrameWidth } from '../ui/useNextFrameWidth';
import { memoryTick, plateauTurn, scalingRows, scalingSaving } from './scalingProof';

export const ACCENT = '#00b4d8';
const PROJECTION = '#f85149';
const PLATEAU = '#3fb950';
const HEIGHT = 240;
const MARGIN = { top: 10, right: 20, bottom: 30, left: 40 };
// One line of the legend (12 px text at the page's line height of 1.5).
const LEGEND_LINE = 18;

const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg p-4 dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
const axisTick = { fontSize: 11, fill: 'currentColor' };
const tooltipContent = { fontSize: 12 };
const legendWrapper = { fontSize: 12 };
const turnDomain = ['dataMin', 'dataMax'];
const legendPlaceStyle = { top: MARGIN.top, left: MARGIN.left, right: MARGIN.right };
// The conversation first, then the projection, in every language.
const conversationFirst = (item: { dataKey?: unknown }) => (item.dataKey === 'yours' ? 0 : 1);

// The legend is drawn into a place of ours above the plot, whose top leaves it room: a legend in
// the chart's own place is measured by the chart once it is drawn, and the chart is then laid out
// and drawn twice more. The room is one line until the legend is seen to take more (a narrow
// window wraps it).
function useLegendPlace(): [(node: HTMLDivElement | null) => void, HTMLDivElement | null, number] {
  const [place, setPlace] = useState<HTMLDivElement | null>(null);
  const [height, setHeight] = useState(LEGEND_LINE);
  useEffect(() => {
    if (place === null || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      const drawn = Math.round(place.getBoundingClientRect().height);
      if (drawn > 0) setHeight(drawn);
    });
    observer.observe(place);
    return () => observer.disconnect();
  }, [place]);
  return [setPlace, place, height];
}

// The conversation's points: one plain circle each, as the default dot draws it (its class names
// too), without the default's sifting of every point's properties on every pass of the chart.
function drawDot({ cx, cy }: DotItemDotProps) {
  if (typeof cx !== 'number' || typeof cy !== 'number') return null;
  return (
    <circle className="recharts-dot recharts-line-dot" cx={cx} cy={cy} r={3} stroke={ACCENT} strokeWidth={2.5} fill="#fff" fillOpacity={1} />
  );
}

export const ScalingProofPanel = memo(function ScalingProofPanel() {
  const { t, language } = useT();
  const points = useChatStore((s) => s.memoryPoints);
  const rows = useMemo(() => scalingRows(points), [points]);
  const plateau = useMemo(() => plateauTurn(rows), [rows]);
  const saving = scalingSaving(rows);
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const turnAxis = t('scalingProof.turnAxis');
  const [place, width] = useNextFrameWidth<HTMLDivElement>(800);
  const [setLegendPlace, legendPlace, legendHeight] = useLegendPlace();
  const margin = useMemo(() => ({ ...MARGIN, top: MARGIN.top + legendHeight }), [legendHeight]);
  const groupedValue = useCallback<NonNullable<TooltipProps<TooltipValueType, string | number>['formatter']>>(
    (value, name) => [Number(value).toLocaleString(locale), name],
    [locale],
  );
  const turnLabel = useCallback((turn: unknown) => `${turnAxis}: ${String(turn)}`, [turnAxis]);
  const xLabel = useMemo(
    () => ({ value: turnAxis, position: 'insideBottom', offset: -18, fontSize: 11, fill: 'currentColor' }) as const,
    [turnAxis],
  );
  const yLabel = useMemo(
    () =>
      ({
        value: t('scalingProof.memoryAxis'),
        angle: -90,
        position: 'insideLeft',
        offset: -28,
        fontSize: 11,
        fill: 'currentColor',
        style: { textAnchor: 'middle' },
      }) as const,
    [t],
  );
  const plateauLabel = useMemo(
    () =>
      plateau === null
        ? null
        : ({ value: fillText(t('scalingProof.plateauReached'), { n: plateau }), position: 'top', fontSize: 11, fill: PLATEAU } as const),
    [t, plateau],
  );

  return (
    <section className={card} aria-label={t('scalingProof.title')} data-testid="scaling-proof">
      <div className="mb-3 flex items-start justify-between gap-4">
        <div>
          <h2 className="text-sm font-semibold">{t('scalingProof.title')}</h2>
          <p className={`text-xs ${muted}`}>{t('scalingProof.subtitle')}</p>
        </div>
        {rows.length > 0 && saving > 0 && (
          <div className="text-right" data-testid="scaling-proof-saving">
            <div className="font-mono text-3xl font-bold tabular-nums text-tarvo-success">{saving}%</div>
            <div className={`text-xs ${muted}`}>{t('scalingProof.compareLabel')}</div>
          </div>
        )}
      </div>
      <div ref={place} className="relative" style={{ height: HEIGHT }} data-testid="scaling-proof-chart">
        {rows.length === 0 ? (
          <ScalingProofCta />
        ) : (
          <>
            {width !== null && legendPlace !== null && (
              <ResponsiveContainer width="100%" height={HEIGHT} initialDimension={{ width, height: HEIGHT }}>
                <LineChart data={rows} margin={margin}>
                  <CartesianGrid strokeDasharray="3 3" stroke="currentColor" strokeOpacity={0.12} />
                  <XAxis
                    dataKey="turn"
                    type="number"
                    domain={turnDomain}
                    allowDecimals={false}
                    tick={axisTick}
                    stroke="currentColor"
                    strokeOpacity={0.3}
                    label={xLabel}
                  />
                  <YAxis
                    tickFormatter={memoryTick}
                    tick={axisTick}
                    stroke="currentColor"
                    strokeOpacity={0.3}
                    label={yLabel}
                  />
                  <Tooltip
                    formatter={groupedValue}
                    labelFormatter={turnLabel}
                    contentStyle={tooltipContent}
                    isAnimationActive={false}
                  />
                  <Legend portal={legendPlace} verticalAlign="top" wrapperStyle={legendWrapper} itemSorter={conversationFirst} />
                  <Line
                    dataKey="without"
                    name={t('scalingProof.withoutLine')}
                    stroke={PROJECTION}
                    strokeDasharray="5 4"
                    strokeWidth={2}
                    dot={false}
                    isAnimationActive={false}
                  />
                  <Line
                    dataKey="yours"
                    name={t('scalingProof.yourLine')}
                    stroke={ACCENT}
                    strokeWidth={2.5}
                    dot={drawDot}
                    isAnimationActive={false}
                  />
                  {plateau !== null && plateauLabel !== null && (
                    <ReferenceLine x={plateau} stroke={PLATEAU} strokeDasharray="2 3" label={plateauLabel} />
                  )}
                </LineChart>
              </ResponsiveContainer>
            )}
            <div
              ref={setLegendPlace}
              className="absolute"
              style={legendPlaceStyle}
            />
          </>
        )}
      </div>
    </section>
  );
});
