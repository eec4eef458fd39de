// The outbox itself (the queue, its worker and its drains) is no first screen's: it loads as the
// window starts, beside the first screen, one load per window, tried again on the next use after a
// failure. A write queued through it waits in the database until it is sent.
import { loadOnce } from '../loadOnce';

export const loadOutbox = loadOnce(() => import('./outbox'));
