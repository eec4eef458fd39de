// The stand-in portal and proxy, started in this process on the addresses the development build
// talks to (the host names and ports of context/tvq.conf.json), with their control route.
import {
  controlFor,
  startDevServices,
  type ControlClient,
  type DevServices,
  type FaultUse,
  type LogEntry,
} from '../../../devservices/src/harness';
import { watchForMisses } from './routeGuard';
import { poll } from './webdriver';

export type { FaultUse, LogEntry };

export interface StandIns {
  readonly dev: DevServices;
  readonly control: ControlClient;
  // The sequence number of the newest entry of the request log, or 0 when it is empty: the log
  // entries after it are those of what happens next.
  logMark(): Promise<number>;
  // The entries after `mark` (all by default), oldest first, optionally of one path only.
  logSince(mark: number, path?: string): Promise<LogEntry[]>;
  close(): Promise<void>;
}

export async function startStandIns(): Promise<StandIns> {
  let dev: DevServices;
  try {
    dev = await startDevServices();
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'EADDRINUSE') {
      throw new Error(
        `the stand-ins' ports are taken (${String(error)}): another copy runs, such as one ` +
          'started by scripts/devservices; stop it for the end-to-end suite',
      );
    }
    throw error;
  }
  watchForMisses(dev);
  const control = controlFor(dev);
  const logSince = async (mark: number, path?: string) =>
    (await control.log(path === undefined ? {} : { path }))
      .filter((entry) => entry.seq > mark)
      .sort((a, b) => a.seq - b.seq);
  return {
    dev,
    control,
    logMark: async () => Math.max(0, ...(await control.log()).map((entry) => entry.seq)),
    logSince,
    close: () => dev.close(),
  };
}

// Waits until the stand-ins' fault rules have taken the calls `done` asks for: a request the test
// holds or breaks has reached the stand-in before the test acts on it. A rule whose calls are all
// used up is no longer listed.
export function waitForFaults(
  control: ControlClient,
  done: (rules: FaultUse[]) => boolean,
  what: string,
  timeoutMs = 30_000,
): Promise<FaultUse[]> {
  return poll(() => control.faults(), done, { timeoutMs, what });
}
