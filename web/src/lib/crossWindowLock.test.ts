// The cross-window lock as two windows meet it: two instances of the module (each window loads its
// own copy) sharing one local storage.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { CrossWindowLock, LeaseStore } from './crossWindowLock';

type LockModule = typeof import('./crossWindowLock');

async function windowCopy(): Promise<LockModule> {
  vi.resetModules();
  return import('./crossWindowLock');
}

function gate() {
  let open: () => void = () => {};
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
}

const KEY = 'test_lease';

let first: LockModule;
let second: LockModule;

beforeEach(async () => {
  localStorage.clear();
  first = await windowCopy();
  second = await windowCopy();
});

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

const lockOf = (module: LockModule, waitMs: number, leaseMs = 5_000): CrossWindowLock => ({
  leaseStore: module.localStorageLease(KEY, 5),
  leaseMs,
  waitMs,
  pollMs: 5,
  onStoreFailure: 'reject',
});

describe('a lease in local storage', () => {
  test('the other window skips at once, or waits its turn; the two never overlap', async () => {
    const running: string[] = [];
    const log: string[] = [];
    const work = (name: string, until: Promise<void>) => async () => {
      running.push(name);
      log.push(`${name} starts${running.length > 1 ? ' while another runs' : ''}`);
      await until;
      running.splice(running.indexOf(name), 1);
      log.push(`${name} ends`);
      return name;
    };
    const holding = gate();
    const started = gate();
    const held = first.withCrossWindowLock(lockOf(first, 0), async () => {
      started.open();
      return work('first', holding.opened)();
    });
    await started.opened;

    await expect(second.withCrossWindowLock(lockOf(second, 0), work('skipper', Promise.resolve()))).resolves.toEqual({
      ran: false,
    });
    const waiting = second.withCrossWindowLock(lockOf(second, 60_000), work('second', Promise.resolve()));
    await new Promise((resolve) => setTimeout(resolve, 30));
    holding.open();

    await expect(held).resolves.toEqual({ ran: true, value: 'first' });
    await expect(waiting).resolves.toEqual({ ran: true, value: 'second' });
    expect(log).toEqual(['first starts', 'first ends', 'second starts', 'second ends']);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  test('a wait that runs out answers that the work did not run', async () => {
    const holding = gate();
    const held = first.withCrossWindowLock(lockOf(first, 0), () => holding.opened);
    await new Promise((resolve) => setTimeout(resolve, 10));
    const ran = vi.fn(async () => {});
    await expect(second.withCrossWindowLock(lockOf(second, 40), ran)).resolves.toEqual({ ran: false });
    expect(ran).not.toHaveBeenCalled();
    holding.open();
    await held;
  });

  test('a lease that ran out is taken over, and its old holder learns it when it renews', async () => {
    const holding = gate();
    let renewedLate: boolean | null = null;
    const held = first.withCrossWindowLock(lockOf(first, 0, 20), async (lease) => {
      await holding.opened;
      renewedLate = await lease.renew();
    });
    await new Promise((resolve) => setTimeout(resolve, 60));
    const taken = await second.withCrossWindowLock(lockOf(second, 0, 5_000), async (lease) => lease.renew());
    expect(taken).toEqual({ ran: true, value: true });
    holding.open();
    await held;
    expect(renewedLate).toBe(false);
  });

  test('the work’s failure reaches the caller and the lease is let go', async () => {
    await expect(first.withCrossWindowLock(lockOf(first, 0), () => Promise.reject(new Error('boom')))).rejects.toThrow(
      'boom',
    );
    expect(localStorage.getItem(KEY)).toBeNull();
    await expect(second.withCrossWindowLock(lockOf(second, 0), async () => 'next')).resolves.toEqual({
      ran: true,
      value: 'next',
    });
  });
});

test.each([
  { onStoreFailure: 'run-unlocked' as const, outcome: { ran: true, value: 'done' } },
  { onStoreFailure: 'reject' as const, outcome: 'storage is full' },
])('a store that fails: $onStoreFailure', async ({ onStoreFailure, outcome }) => {
  const broken: LeaseStore = {
    take: () => Promise.reject(new Error('storage is full')),
    renew: async () => false,
    release: async () => {},
  };
  const run = first.withCrossWindowLock(
    { leaseStore: broken, leaseMs: 1_000, waitMs: 0, onStoreFailure },
    async () => 'done',
  );
  if (typeof outcome === 'string') await expect(run).rejects.toThrow(outcome);
  else await expect(run).resolves.toEqual(outcome);
});
