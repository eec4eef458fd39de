// Hand-over point for the outbox figures the sidebar's badge shows and the drain it starts, and for
// the writes to the portal that must not be lost. Until the outbox is wired in, both counts are 0,
// a drain does nothing and a write is neither sent nor queued; the outbox registers its functions
// with `setOutbox`.

// A write to the portal as the outbox takes it.
export interface OutboxRequest {
  // An absolute "http://" or "https://" address, or a path on the portal.
  endpoint: string;
  method: string;
  // A value that is not text is sent as its JSON text; absent or null sends no body.
  body?: unknown;
  headers?: Record<string, string>;
  kind: string;
  // With `kind`, marks queued requests that replace one another.
  dedupeKey?: string;
}

export interface OutboxControls {
  // Items still being retried.
  countPendingOutbox(): Promise<number>;
  // Items that reached the last attempt.
  countGaveUpOutbox(): Promise<number>;
  // Resolves when the pass ends, or at once when a pass is already running in this window.
  drainOutbox(): Promise<void>;
  // Tries the request at once and queues it when the failure is worth retrying: true when the
  // portal accepted it, false when it was refused for good or queued.
  sendOrEnqueue(request: OutboxRequest): Promise<boolean>;
}

const notWired: OutboxControls = {
  countPendingOutbox: async () => 0,
  countGaveUpOutbox: async () => 0,
  drainOutbox: async () => {},
  sendOrEnqueue: async () => false,
};

let current: OutboxControls = notWired;

export function setOutbox(controls: Partial<OutboxControls> | null): void {
  current = controls ? { ...notWired, ...controls } : notWired;
}

export function outbox(): OutboxControls {
  return current;
}
