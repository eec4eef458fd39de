// Hand-over point for the billing settings the window chrome reads: the customer type and the
// low-balance thresholds. Until billing is wired in, the customer type is "credit" and no
// threshold is known; billing publishes its values with `publishBillingSettings` whenever they
// change, and components read them with `useBillingSettings`.
import { useSyncExternalStore } from 'react';

export interface BillingSettingsView {
  customerType: 'api' | 'credit';
  // USD; null when the portal has not said.
  lowBalanceCriticalUsd: number | null;
  lowBalanceWarnUsd: number | null;
}

const notWired: BillingSettingsView = Object.freeze({
  customerType: 'credit',
  lowBalanceCriticalUsd: null,
  lowBalanceWarnUsd: null,
});

let current: BillingSettingsView = notWired;
const listeners = new Set<() => void>();

// Null puts the not-wired values back.
export function publishBillingSettings(view: BillingSettingsView | null): void {
  current = view ? Object.freeze({ ...view }) : notWired;
  for (const listener of [...listeners]) listener();
}

export function getBillingSettings(): BillingSettingsView {
  return current;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useBillingSettings(): BillingSettingsView {
  return useSyncExternalStore(subscribe, getBillingSettings);
}
