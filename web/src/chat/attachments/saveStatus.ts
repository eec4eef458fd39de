// The outcome of saving an answer to a file, as the status box above the input shows it: saving,
// saved (for a few seconds) or failed (for longer), until dismissed. Saving itself is
// savedAnswers', which comes with the send path.
import { create } from 'zustand';

export type SaveState = 'pending' | 'ok' | 'err';

export interface SaveStatus {
  state: SaveState;
  text: string;
}

interface SaveStatusState {
  status: SaveStatus | null;
}

interface SaveStatusActions {
  show(status: SaveStatus, forMs?: number): void;
  dismiss(): void;
}

export const OK_STATUS_MS = 6000;
export const ERR_STATUS_MS = 12000;

let hideTimer: ReturnType<typeof setTimeout> | null = null;

export const useSaveStatus = create<SaveStatusState & SaveStatusActions>()((set) => ({
  status: null,
  show(status, forMs) {
    if (hideTimer !== null) clearTimeout(hideTimer);
    hideTimer = forMs === undefined ? null : setTimeout(() => set({ status: null }), forMs);
    set({ status });
  },
  dismiss() {
    if (hideTimer !== null) clearTimeout(hideTimer);
    hideTimer = null;
    set({ status: null });
  },
}));
