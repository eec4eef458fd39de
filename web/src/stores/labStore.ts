// The lab's state that outlives its page within a window: whether a test is running, the chosen
// test and the running output. A run still going when the page is left keeps writing here.
import { create } from 'zustand';

export interface LabState {
  isRunning: boolean;
  selectedTestId: string | null;
  output: string;
}

export interface LabActions {
  setRunning(running: boolean): void;
  setSelectedTestId(id: string | null): void;
  setOutput(output: string): void;
  appendOutput(line: string): void;
  resetForLogout(): void;
}

export const INITIAL_LAB_STATE: Readonly<LabState> = {
  isRunning: false,
  selectedTestId: null,
  output: '',
};

export const useLabStore = create<LabState & LabActions>()((set) => ({
  ...INITIAL_LAB_STATE,
  setRunning: (isRunning) => set({ isRunning }),
  setSelectedTestId: (selectedTestId) => set({ selectedTestId }),
  setOutput: (output) => set({ output }),
  appendOutput: (line) => set((s) => ({ output: s.output === '' ? line : `${s.output}\n${line}` })),
  resetForLogout: () => set({ ...INITIAL_LAB_STATE }),
}));
