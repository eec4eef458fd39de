// Hand-over point for the outbox retry worker's start. The outbox registers its
// `startOutboxWorker` with `setOutboxWorkerStarter`; until then nothing is retried.

export type OutboxWorkerStarter = () => Promise<void>;

const notWired: OutboxWorkerStarter = async () => {};

let current: OutboxWorkerStarter = notWired;

export function setOutboxWorkerStarter(starter: OutboxWorkerStarter | null): void {
  current = starter ?? notWired;
}

export function startOutboxWorker(): Promise<void> {
  return current();
}
