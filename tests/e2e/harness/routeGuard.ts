// Holds the suite to the stand-ins answering every request the program makes: at the end of each
// file, every request that met "No route" (or any 404 or 405 of a route) fails the run, named by
// method and path, unless the file said it wanted that answer. A missing stand-in route would
// otherwise pass unseen: the interface treats many 404s as "nothing there".
import type { Miss } from '../../../devservices/src/harness';

export type { Miss };

interface Watched {
  misses(): readonly Miss[];
}

interface Wanted {
  method: string;
  // A path, or a prefix ending in "*".
  path: string;
  status: number;
}

const watched: Watched[] = [];
const wanted: Wanted[] = [];

// Called for every copy of the stand-ins the file starts.
export function watchForMisses(services: Watched): void {
  watched.push(services);
}

// Declares that the test makes the program meet a 404 (or the given status) on purpose.
export function expectNotFound(method: string, path: string, status = 404): void {
  wanted.push({ method: method.toUpperCase(), path, status });
}

function isWanted(miss: Miss): boolean {
  return wanted.some(
    (w) =>
      w.method === miss.method &&
      w.status === miss.status &&
      (w.path.endsWith('*') ? miss.path.startsWith(w.path.slice(0, -1)) : w.path === miss.path),
  );
}

export function describeMiss(miss: Miss): string {
  const reason = miss.reason === '' ? '' : ` (${miss.reason})`;
  return `${miss.method} ${miss.path} → ${miss.status} from the stand-in ${miss.server}${reason}`;
}

// The unexpected misses of every watched copy; forgets the copies and the declarations, so the
// next file starts clean.
export function takeUnexpectedMisses(): Miss[] {
  const found = watched.flatMap((services) => services.misses()).filter((miss) => !isWanted(miss));
  watched.length = 0;
  wanted.length = 0;
  return found;
}

export function assertNoUnexpectedMisses(): void {
  const found = takeUnexpectedMisses();
  if (found.length === 0) return;
  const unique = [...new Set(found.map(describeMiss))];
  throw new Error(
    `the stand-ins had no answer for ${unique.length} request(s) no test asked to fail ` +
      `(add the route to devservices/, or declare it with expectNotFound):\n  ${unique.join('\n  ')}`,
  );
}
