// The sidebar's note of changes still waiting for the server: counted at once and every 5 s,
// hidden while nothing waits; a click sends them now. The outbox's module is the one the window
// loads as it starts (until it is here the badge has nothing to count, and stays hidden).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useT } from '../i18n/useT';
import { loadOutbox } from '../lib/sync/outboxAccess';
import { fillText } from '../i18n/fillText';
import { CloudSyncIcon, Spinner, WarningIcon } from '../ui/icons';

export const OUTBOX_POLL_MS = 5000;

interface Counts {
  pending: number;
  gaveUp: number;
}

export function OutboxBadge({ collapsed }: { collapsed: boolean }) {
  const { t } = useT();
  const [counts, setCounts] = useState<Counts>({ pending: 0, gaveUp: 0 });
  const [draining, setDraining] = useState(false);
  const drainRunning = useRef(false);

  const count = useCallback(async () => {
    try {
      const outbox = await loadOutbox();
      const [pending, gaveUp] = await Promise.all([outbox.countPendingOutbox(), outbox.countGaveUpOutbox()]);
      setCounts({ pending, gaveUp });
    } catch {
      // The badge keeps the last counts it had.
    }
  }, []);

  useEffect(() => {
    void count();
    const timer = setInterval(() => void count(), OUTBOX_POLL_MS);
    return () => clearInterval(timer);
  }, [count]);

  const drain = async () => {
    if (drainRunning.current) return;
    drainRunning.current = true;
    setDraining(true);
    try {
      await (await loadOutbox()).drainOutbox();
    } catch (error) {
      console.warn('[OutboxBadge] drain failed:', error);
    } finally {
      await count();
      drainRunning.current = false;
      setDraining(false);
    }
  };

  if (counts.pending === 0 && counts.gaveUp === 0) return null;
  const failed = counts.gaveUp > 0;
  const label = failed
    ? fillText(t('outbox.failedCount'), { n: counts.gaveUp })
    : fillText(t('outbox.pendingCount'), { n: counts.pending });
  const tooltip = t(failed ? 'outbox.failedTooltip' : 'outbox.pendingTooltip');
  const Icon = failed ? WarningIcon : CloudSyncIcon;

  return (
    <button
      type="button"
      title={tooltip}
      aria-label={collapsed ? label : undefined}
      aria-busy={draining}
      onClick={() => void drain()}
      className={`flex w-full items-center gap-2 rounded-md border px-2 py-1.5 text-xs font-medium transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 ${
        collapsed ? 'justify-center' : ''
      } ${
        failed
          ? 'border-tarvo-danger/30 bg-tarvo-danger/10 text-tarvo-danger hover:bg-tarvo-danger/15'
          : 'border-tarvo-warning/30 bg-tarvo-warning/10 text-tarvo-warning hover:bg-tarvo-warning/15'
      }`}
    >
      {draining ? <Spinner size={14} className="shrink-0" /> : <Icon size={14} className="shrink-0" />}
      {!collapsed && <span className="min-w-0 break-words text-left">{label}</span>}
    </button>
  );
}
