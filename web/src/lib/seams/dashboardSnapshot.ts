// Hand-over point for the account's dashboard snapshot from the portal, as far as the chat page
// reads it: the climate figures and the all-time billing total's token count. Until the dashboard
// service registers its `getDashboardSnapshot` with `setDashboardSnapshotReader`, nothing is read
// and the answer is null. The full snapshot satisfies this view as it is.

export interface EnvironmentFigures {
  energyKwh: number;
  co2Kg: number;
  waterLiters: number;
  gpuHours: number;
}

export interface DashboardSnapshotView {
  environment: EnvironmentFigures;
  billing: { total: { tokensUsed: number } };
}

export type DashboardSnapshotReader = () => Promise<DashboardSnapshotView | null>;

const notWired: DashboardSnapshotReader = async () => null;

let current: DashboardSnapshotReader = notWired;

export function setDashboardSnapshotReader(reader: DashboardSnapshotReader | null): void {
  current = reader ?? notWired;
}

// May reject when the portal cannot be read; callers keep what they showed.
export function getDashboardSnapshot(): Promise<DashboardSnapshotView | null> {
  return current();
}
