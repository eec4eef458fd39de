// Resumes the outbox when the offline probe finds the portal again.
import { loadOutbox } from '../lib/sync/outboxAccess';
import { useSettingsStore } from '../stores/settingsStore';

let stopResumeOnReconnect: (() => void) | null = null;

// When the offline probe finds the portal again, the writes that waited out the outage go at once
// instead of at the end of their back-off.
function resumeOutboxOnReconnect(): void {
  stopResumeOnReconnect?.();
  stopResumeOnReconnect = useSettingsStore.subscribe((state, previous) => {
    if (!state.isUlvirReachable || previous.isUlvirReachable) return;
    loadOutbox()
      .then((outbox) => outbox.resumeOutbox())
      .catch((error: unknown) => console.warn('[outbox] drain failed:', error));
  });
}

export function wireSync(): void {
  resumeOutboxOnReconnect();
}
