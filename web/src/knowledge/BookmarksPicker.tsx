// The panel under the URL row that offers the browsers' bookmarks as addresses: a search over
// title, address and folder, and one entry per bookmark. Picking an entry hands its address to
// the URL field; nothing is imported from here.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../i18n/useT';
import type { BookmarkEntry } from '../shell/bookmarks';
import { LabelledButton } from '../ui/barButtons';
import { CloseIcon, SearchIcon, SpinnerIcon } from '../ui/icons';
import { field, iconButton, muted } from './knowledgeClasses';

export type BookmarksList =
  | { state: 'loading' }
  | { state: 'failed'; error: string }
  | { state: 'loaded'; entries: BookmarkEntry[] };

// Entries whose title, address or folder holds the search text as typed, ignoring case; an empty
// or all-blank search keeps every entry.
export function filterBookmarks(entries: readonly BookmarkEntry[], search: string): BookmarkEntry[] {
  if (search.trim() === '') return [...entries];
  const needle = search.toLowerCase();
  return entries.filter((entry) =>
    [entry.title, entry.url, entry.folder].some((text) => text.toLowerCase().includes(needle)),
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
    const shown = filterBookmarks(list.entries, search);
    body =
      shown.length === 0 ? (
        <p className={`px-3 py-4 text-sm ${muted}`}>{t('knowledge.bookmarksNoMatch')}</p>
      ) : (
        <ul className="max-h-72 overflow-y-auto py-1">
          {shown.map((entry) => (
            <li key={`${entry.browser}\n${entry.url}`}>
              <button
                type="button"
                onClick={() => onPick(entry.url)}
                className="flex w-full flex-col items-start gap-0.5 px-3 py-2 text-left transition-colors hover:bg-tarvo-light-surface focus-visible:bg-tarvo-light-surface focus-visible:outline-none dark:hover:bg-tarvo-dark-border dark:focus-visible:bg-tarvo-dark-border"
              >
                <span className="w-full truncate text-sm font-medium">{entry.title}</span>
                <span className="w-full truncate text-xs text-tarvo-accent2 dark:text-tarvo-accent">{entry.url}</span>
                <span className={`w-full truncate text-[11px] ${muted}`}>
                  {entry.browser} · {entry.folder}
                </span>
              </button>
            </li>
          ))}
        </ul>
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
