// One piece of work at a time across the program's windows. Both windows share the credential
// store, local storage and the database, so work that must not run twice at once (a token
// renewal, an outbox pass) takes a lock first: the browser's Web Locks where asked for and
// present, otherwise a lease in a store every window sees, which runs out by itself when its
// holder goes away.

// Where a lease lives. Each call is one atomic step for the windows sharing the store.
export interface LeaseStore {
  // True when `owner` now holds the lease: nobody held a live one, or it had run out.
  take(owner: string, leaseMs: number): Promise<boolean>;
  // Extends the owner's lease; false once another window took it over.
  renew(owner: string, leaseMs: number): Promise<boolean>;
  // Lets go of the owner's lease; a lease another window took over is left alone.
  release(owner: string): Promise<void>;
}

export interface CrossWindowLock {
  // The Web Locks name; absent: the lease store only.
  webLockName?: string;
  leaseStore: LeaseStore;
  // How long a lease lasts without renewal.
  leaseMs: number;
  // How long to wait for the other window; 0 gives up at once.
  waitMs: number;
  // How often a waiting window looks at the lease again.
  pollMs?: number;
  // When the lease store fails: run the work unlocked (nothing to share a lease through), or
  // reject with the store's error.
  onStoreFailure: 'run-unlocked' | 'reject';
}

// What the work may ask while it runs: whether it still holds the lock, extending the lease.
export interface HeldLock {
  renew(): Promise<boolean>;
}

export type LockOutcome<T> = { ran: true; value: T } | { ran: false };

const DEFAULT_POLL_MS = 100;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function newOwner(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(8));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

function webLocks(): LockManager | undefined {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks;
  return locks !== undefined && typeof locks.request === 'function' ? locks : undefined;
}

const alwaysHeld: HeldLock = { renew: async () => true };

async function underWebLock<T>(
  locks: LockManager,
  name: string,
  waitMs: number,
  work: (held: HeldLock) => Promise<T>,
): Promise<LockOutcome<T>> {
  if (waitMs === 0) {
    return locks.request(name, { ifAvailable: true }, async (lock) =>
      lock === null ? { ran: false } : { ran: true, value: await work(alwaysHeld) },
    );
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), waitMs);
  try {
    return await locks.request(name, { signal: controller.signal }, async () => {
      clearTimeout(timer);
      return { ran: true, value: await work(alwaysHeld) };
    });
  } catch (error) {
    if (controller.signal.aborted) return { ran: false };
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

// Answers whether the lease was taken before the wait ran out; throws what the store threw.
async function takeLease(lock: CrossWindowLock, owner: string): Promise<boolean> {
  const giveUpAt = Date.now() + lock.waitMs;
  for (;;) {
    if (await lock.leaseStore.take(owner, lock.leaseMs)) return true;
    if (Date.now() >= giveUpAt) return false;
    await sleep(lock.pollMs ?? DEFAULT_POLL_MS);
  }
}

// Runs `work` under the lock, or answers `{ ran: false }` when another window held it for longer
// than the lock waits. The work's own failure reaches the caller; the lock is let go either way.
export async function withCrossWindowLock<T>(
  lock: CrossWindowLock,
  work: (held: HeldLock) => Promise<T>,
): Promise<LockOutcome<T>> {
  const locks = lock.webLockName === undefined ? undefined : webLocks();
  if (locks !== undefined && lock.webLockName !== undefined) {
    return underWebLock(locks, lock.webLockName, lock.waitMs, work);
  }
  const owner = newOwner();
  let taken: boolean;
  try {
    taken = await takeLease(lock, owner);
  } catch (error) {
    if (lock.onStoreFailure === 'reject') throw error;
    return { ran: true, value: await work(alwaysHeld) };
  }
  if (!taken) return { ran: false };
  const held: HeldLock = { renew: () => lock.leaseStore.renew(owner, lock.leaseMs) };
  try {
    return { ran: true, value: await work(held) };
  } finally {
    await lock.leaseStore.release(owner).catch(() => {
      // The lease runs out by itself.
    });
  }
}

// A lease in local storage, which every window of the program shares. Taking it is write, wait
// briefly, read back, so that of two windows writing at once only one goes on.
export function localStorageLease(key: string, settleMs = 30): LeaseStore {
  const read = (): { id: string; until: number } | null => {
    const text = localStorage.getItem(key);
    try {
      const value: unknown = JSON.parse(text ?? 'null');
      if (typeof value === 'object' && value !== null) {
        const { id, until } = value as Record<string, unknown>;
        if (typeof id === 'string' && typeof until === 'number') return { id, until };
      }
    } catch {
      // An unreadable lease is no lease.
    }
    return null;
  };
  const write = (owner: string, leaseMs: number) =>
    localStorage.setItem(key, JSON.stringify({ id: owner, until: Date.now() + leaseMs }));
  return {
    async take(owner, leaseMs) {
      const held = read();
      if (held !== null && held.until > Date.now()) return false;
      write(owner, leaseMs);
      await sleep(settleMs);
      return read()?.id === owner;
    },
    async renew(owner, leaseMs) {
      if (read()?.id !== owner) return false;
      write(owner, leaseMs);
      return true;
    },
    async release(owner) {
      if (read()?.id === owner) localStorage.removeItem(key);
    },
  };
}
