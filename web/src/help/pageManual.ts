// The page manual: one short entry per route of the main window, in both languages, and the
// lookup of the entry that fits a path. The printed manual's chapter and order travel with each
// entry; the drawer does not use them.
import { MAIN_APP_ENTRIES } from './manual/mainEntries';
import { SETTINGS_REPORTS_ENTRIES } from './manual/settingsReportsEntries';
import { LOGS_SUPPORT_ENTRIES } from './manual/logsSupportEntries';
import type { ManualContent, PageManualEntry } from './manual/manualTypes';

export type { ManualContent, ManualSection, ManualShortcut, PageManualEntry } from './manual/manualTypes';

export const PAGE_MANUAL: readonly PageManualEntry[] = [
  ...MAIN_APP_ENTRIES,
  ...SETTINGS_REPORTS_ENTRIES,
  ...LOGS_SUPPORT_ENTRIES,
];

function segments(path: string): string[] {
  return path.split('/').filter((segment) => segment !== '');
}

// Same number of segments, and every segment of the pattern that does not begin with ":" equal
// (case-sensitive) to the path's segment at the same place.
export function matchRoutePattern(pattern: string, path: string): boolean {
  const wanted = segments(pattern);
  const given = segments(path);
  if (wanted.length !== given.length) return false;
  return wanted.every((segment, i) => segment.startsWith(':') || segment === given[i]);
}

function literalSegments(pattern: string): number {
  return segments(pattern).filter((segment) => !segment.startsWith(':')).length;
}

// Among the matching entries the one with the most literal segments; on a tie the earlier one.
// "/" matches nothing.
export function findPageManual(
  path: string,
  entries: readonly PageManualEntry[] = PAGE_MANUAL,
): PageManualEntry | null {
  if (segments(path).length === 0) return null;
  let best: PageManualEntry | null = null;
  for (const entry of entries) {
    if (!matchRoutePattern(entry.route, path)) continue;
    if (best === null || literalSegments(entry.route) > literalSegments(best.route)) best = entry;
  }
  return best;
}

export function pickLanguage(entry: PageManualEntry, language: string): ManualContent {
  return language === 'nb' ? entry.nb : entry.en;
}
