// Shown in place of an answer whose text is still empty: three pulsing dots and, from 5 s on, how
// long the answer has been in the making.
import { useEffect, useState } from 'react';
import { useT } from '../i18n/useT';
import { useRememberedState } from './rememberedState';

const DOT_DELAYS_MS = [0, 150, 300] as const;

// Whole seconds as the indicator shows them: nothing below 5 s, "42s" below a minute, "1:05" on.
export function formatElapsed(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 5) return '';
  const whole = Math.floor(seconds);
  if (whole < 60) return `${whole}s`;
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export function GeneratingIndicator(props: { rememberKey?: string }) {
  const { t } = useT();
  // Counted from when the indicator first appeared, also when its row scrolled out and back.
  const [startedAt] = useRememberedState(`generating:${props.rememberKey ?? ''}`, () => Date.now());
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  const elapsed = formatElapsed(Math.max(0, (now - startedAt) / 1000));

  return (
    <div
      role="status"
      aria-label={t('titleBar.generatingResponse')}
      className="flex h-6 items-center gap-3"
    >
      <span className="flex items-center gap-1.5" aria-hidden="true">
        {DOT_DELAYS_MS.map((delay) => (
          <span
            key={delay}
            className="tvq-dot h-2 w-2 rounded-full bg-tarvo-accent"
            style={{ animationDelay: `${delay}ms` }}
          />
        ))}
      </span>
      {elapsed && (
        <span className="tvq-code text-xs tabular-nums text-tarvo-light-muted dark:text-tarvo-dark-muted">
          {elapsed}
        </span>
      )}
    </div>
  );
}
