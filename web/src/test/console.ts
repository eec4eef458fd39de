// Test-only: the console, kept quiet and read back. The spies end with `vi.restoreAllMocks()`.
import { vi, type MockInstance } from 'vitest';

export type ConsoleLevel = 'log' | 'info' | 'debug' | 'warn' | 'error';

// Replaces the given levels with silent spies, which the test may read.
export function silenceConsole<L extends ConsoleLevel>(...levels: L[]): Record<L, MockInstance> {
  const spies = {} as Record<L, MockInstance>;
  for (const level of levels) {
    const name: ConsoleLevel = level;
    spies[level] = vi.spyOn(console, name).mockImplementation(() => {});
  }
  return spies;
}

// Each line the silenced levels received, its arguments as texts joined by spaces.
export function consoleLines(...levels: ConsoleLevel[]): string[] {
  return levels.flatMap((level) =>
    vi.mocked(console[level]).mock.calls.map((call) => call.map(String).join(' ')),
  );
}
