// Whether the page-help drawer of the main layout is open: F1, the title bar's help button and the
// drawer itself change it. In memory only, closed at start, one per window.
import { create } from 'zustand';

export interface PageHelpState {
  isOpen: boolean;
}

export interface PageHelpActions {
  openHelp(): void;
  closeHelp(): void;
  toggleHelp(): void;
}

export const usePageHelpStore = create<PageHelpState & PageHelpActions>()((set) => ({
  isOpen: false,
  openHelp: () => set({ isOpen: true }),
  closeHelp: () => set({ isOpen: false }),
  toggleHelp: () => set((s) => ({ isOpen: !s.isOpen })),
}));
