// Figures the chat page reads from the portal: on opening, by the sync frequency, optionally on
// the manual refresh, and a moment after the number of messages changes to a non-zero value. A
// failed read keeps the figures shown; a read that answers after a later one is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useManualRefresh, useSyncFrequencyRefetch } from '../lib/window/refresh';
import { useChatStore } from '../stores/chatStore';
import { useSettingsStore } from '../stores/settingsStore';

// Messages must settle this long before the figures are read again; a newer change restarts it.
export const READ_AFTER_MESSAGES_MS = 1200;

// `load` answers the figures, or null to keep the ones shown; it must be the same function on
// every render (a module-level function).
export function usePortalFigures<T>(
  load: () => Promise<T | null>,
  { onManualRefresh }: { onManualRefresh: boolean },
): T | null {
  const syncFrequency = useSettingsStore((s) => s.syncFrequency);
  const messageCount = useChatStore((s) => s.messages.length);
  const [figures, setFigures] = useState<T | null>(null);
  const started = useRef(0);
  const applied = useRef(0);
  const alive = useRef(true);

  const read = useCallback(async () => {
    const mine = ++started.current;
    try {
      const next = await load();
      if (next === null || !alive.current || mine < applied.current) return;
      applied.current = mine;
      setFigures(next);
    } catch {
      // The last figures stay.
    }
  }, [load]);

  useEffect(() => {
    alive.current = true;
    void read();
    return () => {
      alive.current = false;
    };
  }, [read]);
  useSyncFrequencyRefetch(syncFrequency, () => void read());
  useManualRefresh(() => {
    if (onManualRefresh) void read();
  });

  const seenCount = useRef(messageCount);
  useEffect(() => {
    if (messageCount === seenCount.current) return;
    seenCount.current = messageCount;
    if (messageCount === 0) return;
    const timer = setTimeout(() => void read(), READ_AFTER_MESSAGES_MS);
    return () => clearTimeout(timer);
  }, [messageCount, read]);

  return figures;
}
