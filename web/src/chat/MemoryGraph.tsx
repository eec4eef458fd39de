// The engine's memory footprint per turn as a small line chart under the message list: each memory
// point in the order it was taken, with the mean as a dashed line. Drawn by hand in SVG; shown from
// the second point on. Hovering, or the arrow keys once it has the focus, name one point's value.
import { useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useT } from '../i18n/useT';
import { useChatStore, type MemoryPoint } from '../stores/chatStore';

const LINE_COLOUR = '#00b4d8';
const MEAN_COLOUR = '#3fb950';
// The drawing's own units; the SVG stretches to the strip.
const WIDTH = 1000;
const HEIGHT = 100;
const PAD_Y = 8;

interface Geometry {
  xs: number[];
  ys: number[];
  meanY: number;
}

// The points are laid out evenly in the order they were taken (turn numbers start again with every
// conversation); the value axis runs from 0 (or the lowest value, when below 0) to a little above
// the highest.
function geometry(points: readonly MemoryPoint[], mean: number): Geometry {
  const values = points.map((p) => p.memory);
  const low = Math.min(0, ...values);
  const high = Math.max(...values, mean);
  const span = high > low ? (high - low) * 1.1 : 1;
  const y = (v: number) => HEIGHT - PAD_Y - ((v - low) / span) * (HEIGHT - 2 * PAD_Y);
  const step = WIDTH / (points.length - 1);
  return { xs: points.map((_, i) => i * step), ys: values.map(y), meanY: y(mean) };
}

export function MemoryGraph() {
  const { t } = useT();
  const points = useChatStore((s) => s.memoryPoints);
  const [active, setActive] = useState<number | null>(null);

  const mean = points.length === 0 ? NaN : points.reduce((sum, p) => sum + p.memory, 0) / points.length;
  if (points.length < 2 || !Number.isFinite(mean)) return null;

  const { xs, ys, meanY } = geometry(points, mean);
  const last = points.length - 1;
  const shown = active === null ? null : Math.min(active, last);
  const label = t('chat.memoryGraphLabel');

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    if (box.width <= 0) return;
    const fraction = Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
    setActive(Math.round(fraction * last));
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const current = shown ?? last;
    const next =
      event.key === 'ArrowLeft' ? current - 1
      : event.key === 'ArrowRight' ? current + 1
      : event.key === 'Home' ? 0
      : event.key === 'End' ? last
      : null;
    if (next === null) return;
    event.preventDefault();
    setActive(Math.min(last, Math.max(0, next)));
  };

  const point = shown === null ? null : points[shown];
  const left = shown === null ? 0 : ((xs[shown] ?? 0) / WIDTH) * 100;
  const top = shown === null ? 0 : ((ys[shown] ?? 0) / HEIGHT) * 100;

  return (
    <div
      data-testid="memory-graph"
      className="flex h-20 shrink-0 flex-col gap-1 border-t border-tarvo-light-border px-4 pb-2 pt-2 dark:border-tarvo-dark-border"
    >
      <p className="text-[11px] font-medium uppercase tracking-wide text-tarvo-light-muted dark:text-tarvo-dark-muted">
        {label}
      </p>
      <div
        tabIndex={0}
        role="img"
        aria-label={label}
        onPointerMove={onPointerMove}
        onPointerLeave={() => setActive(null)}
        onFocus={() => setActive((a) => a ?? last)}
        onBlur={() => setActive(null)}
        onKeyDown={onKeyDown}
        className="relative min-h-0 flex-1 rounded outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/60"
      >
        <svg
          viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
          preserveAspectRatio="none"
          width="100%"
          height="100%"
          aria-hidden="true"
          focusable="false"
          className="block overflow-visible"
        >
          <line
            data-testid="memory-mean"
            x1={0}
            x2={WIDTH}
            y1={meanY}
            y2={meanY}
            stroke={MEAN_COLOUR}
            strokeWidth={1}
            strokeDasharray="4 4"
            vectorEffect="non-scaling-stroke"
          />
          <polyline
            data-testid="memory-line"
            points={xs.map((x, i) => `${x},${ys[i] ?? 0}`).join(' ')}
            fill="none"
            stroke={LINE_COLOUR}
            strokeWidth={2}
            strokeLinejoin="round"
            strokeLinecap="round"
            vectorEffect="non-scaling-stroke"
          />
        </svg>
        {point && (
          <>
            <span
              aria-hidden="true"
              className="pointer-events-none absolute h-2 w-2 -translate-x-1/2 -translate-y-1/2 rounded-full border-2 border-tarvo-light-bg dark:border-tarvo-dark-bg"
              style={{ left: `${left}%`, top: `${top}%`, backgroundColor: LINE_COLOUR }}
            />
            <span
              role="status"
              className={`pointer-events-none absolute bottom-full z-10 mb-1 whitespace-nowrap rounded-md border border-tarvo-light-border bg-tarvo-light-bg px-2 py-1 font-mono text-[11px] text-tarvo-light-text shadow-md dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text ${
                left > 80 ? '-translate-x-full' : left < 20 ? '' : '-translate-x-1/2'
              }`}
              style={{ left: `${left}%` }}
            >
              {`Memory: ${point.memory} bytes`}
            </span>
          </>
        )}
      </div>
    </div>
  );
}
