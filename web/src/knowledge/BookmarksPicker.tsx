// The panel under the URL row that offers the browsers' bookmarks as addresses: a search over
// title, address and folder, and one entry per bookmark. Picking an entry hands its address to
// the URL field; nothing is imported from here.
//
// A browser may hold tens of thousands of bookmarks: the list renders only the rows in and near its
// view, between spacers of the height of the rest (every row has the same height), and each key
// typed into the search is one pass over texts put in lower case once per list. Titles, addresses
// and folders are the browsers' texts: isolated, and cut for display when far too long.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useT } from '../i18n/useT';
import type { BookmarkEntry } from '../shell/bookmarks';
import { LabelledButton } from '../ui/barButtons';
import { CloseIcon, SearchIcon, SpinnerIcon } from '../ui/icons';
import { Name } from '../ui/names';
import { field, iconButton, muted } from './knowledgeClasses';

export type BookmarksList =
  | { state: 'loading' }
  | { state: 'failed'; error: string }
  | { state: 'loaded'; entries: BookmarkEntry[] };

// An entry with the texts the search looks in, in lower case.
export interface SearchableBookmark {
  entry: BookmarkEntry;
  texts: readonly [string, string, string];
}

export function searchableBookmarks(entries: readonly BookmarkEntry[]): SearchableBookmark[] {
  return entries.map((entry) => ({
    entry,
    texts: [entry.title.toLowerCase(), entry.url.toLowerCase(), entry.folder.toLowerCase()],
  }));
}

// Entries whose title, address or folder holds the search text as typed, ignoring case; an empty
// or all-blank search keeps every entry.
export function filterBookmarks(list: readonly SearchableBookmark[], search: string): BookmarkEntry[] {
  if (search.trim() === '') return list.map((item) => item.entry);
  const needle = search.toLowerCase();
  const kept: BookmarkEntry[] = [];
  for (const item of list) if (item.texts.some((text) => text.includes(needle))) kept.push(item.entry);
  return kept;
}

// Every row's height in pixels (three lines, as the classes below lay them out), the list's view
// height (its max-h-72) and the rows rendered beyond the view on each side.
export const BOOKMARK_ROW_HEIGHT = 72;
const LIST_VIEW_HEIGHT = 288;
const OVERSCAN_ROWS = 6;

// The rows [start, end) of `count` that reach into the view scrolled to `scrollTop`, with the
// overscan on both sides.
export function bookmarkRowsInView(count: number, scrollTop: number): { start: number; end: number } {
  const first = Math.floor(Math.max(0, scrollTop) / BOOKMARK_ROW_HEIGHT);
  const last = Math.ceil((Math.max(0, scrollTop) + LIST_VIEW_HEIGHT) / BOOKMARK_ROW_HEIGHT);
  return { start: Math.min(count, Math.max(0, first - OVERSCAN_ROWS)), end: Math.min(count, last + OVERSCAN_ROWS) };
}

function BookmarkRows({ shown, onPick }: { shown: readonly BookmarkEntry[]; onPick: (url: string) => void }) {
  const scroller = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  // A new search shows its matches from the top.
  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
    setScrollTop(0);
  }, [shown]);
  const { start, end } = bookmarkRowsInView(shown.length, scrollTop);
  return (
    <div
      ref={scroller}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
      className="max-h-72 overflow-y-auto"
    >
      <ul
        style={{
          paddingTop: start * BOOKMARK_ROW_HEIGHT,
          paddingBottom: (shown.length - end) * BOOKMARK_ROW_HEIGHT,
        }}
      >
        {shown.slice(start, end).map((entry) => (
          <li key={`${entry.browser}\n${entry.url}`} style={{ height: BOOKMARK_ROW_HEIGHT }}>
            <button
              type="button"
              onClick={() => onPick(entry.url)}
              className="flex h-full w-full flex-col items-start gap-0.5 overflow-hidden px-3 py-2 text-left transition-colors hover:bg-tarvo-light-surface focus-visible:bg-tarvo-light-surface focus-visible:outline-none dark:hover:bg-tarvo-dark-border dark:focus-visible:bg-tarvo-dark-border"
            >
              <span className="w-full truncate text-sm font-medium">
                <Name text={entry.title} />
              </span>
              <span className="w-full truncate text-xs text-tarvo-accent2 dark:text-tarvo-accent">
                <Name text={entry.url} />
              </span>
              <span className={`w-full truncate text-[11px] leading-4 ${muted}`}>
                {entry.browser} · <Name text={entry.folder} />
              </span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

interface BookmarksPickerProps {
  list: BookmarksList;
  onPick: (url: string) => void;
  onClose: () => void;
}

export function BookmarksPicker({ list, onPick, onClose }: BookmarksPickerProps) {
  const { t } = useT();
  const [search, setSearch] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);

  useEffect(() => searchRef.current?.focus(), []);

  const entries = list.state === 'loaded' ? list.entries : null;
  const searchable = useMemo(() => (entries === null ? [] : searchableBookmarks(entries)), [entries]);
  const shown = useMemo(() => filterBookmarks(searchable, search), [searchable, search]);

  let body;
  if (list.state === 'loading') {
    body = (
      <p className={`flex items-center gap-2 px-3 py-4 text-sm ${muted}`}>
        <SpinnerIcon size={14} className="animate-spin" />
        {t('common.loading')}
      </p>
    );
  } else if (list.state === 'failed') {
    body = <p className="whitespace-pre-line px-3 py-4 text-sm text-tarvo-danger">{list.error}</p>;
  } else if (list.entries.length === 0) {
    body = <p className={`px-3 py-4 text-sm ${muted}`}>{t('knowledge.bookmarksEmpty')}</p>;
  } else {
    body =
      shown.length === 0 ? (
        <p className={`px-3 py-4 text-sm ${muted}`}>{t('knowledge.bookmarksNoMatch')}</p>
      ) : (
        <BookmarkRows shown={shown} onPick={onPick} />
      );
  }

  return (
    <div
      role="region"
      aria-label={t('knowledge.fromBookmarks')}
      className="mt-2 overflow-hidden rounded-lg border border-tarvo-light-border bg-tarvo-light-bg shadow-lg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface"
    >
      <div className="flex items-center gap-2 border-b border-tarvo-light-border p-2 dark:border-tarvo-dark-border">
        <div className="relative min-w-0 flex-1">
          <SearchIcon size={14} className={`pointer-events-none absolute left-2.5 top-1/2 -translate-y-1/2 ${muted}`} />
          <input
            ref={searchRef}
            type="search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Escape') onClose();
            }}
            placeholder={t('knowledge.bookmarksSearchPlaceholder')}
            aria-label={t('knowledge.bookmarksSearchPlaceholder')}
            className={`${field} h-8 pl-8`}
          />
        </div>
        <LabelledButton label={t('common.close')} onClick={onClose} className={iconButton}>
          <CloseIcon size={14} />
        </LabelledButton>
      </div>
      {body}
    </div>
  );
}
