// What takes part in the outbox without its module: the id of an outbox item, taken when a write
// is issued (a stored row keeps the id of the portal write it owes), and the load of the outbox.
// The outbox is no first screen's: it loads as the window starts, beside the first screen.
import { loadOnce } from '../loadOnce';

function randomBase36(length: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(length));
  return Array.from(bytes, (byte) => (byte % 36).toString(36)).join('');
}

export function newOutboxId(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(36)}-${randomBase36(8)}`;
}

// The outbox itself (the queue, its worker and its drains): one load per window, tried again on
// the next use after a failure. A write queued through it waits in the database until it is sent.
export const loadOutbox = loadOnce(() => import('./outbox'));
