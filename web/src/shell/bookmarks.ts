// The web bookmarks of the user's browsers, as the host lists them (each address http or https).
import { invoke } from './core';

export interface BookmarkEntry {
  title: string;
  url: string;
  // The folder path, its levels joined with " / ".
  folder: string;
  browser: string;
}

function isBookmark(value: unknown): value is BookmarkEntry {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Record<string, unknown>;
  return ['title', 'url', 'folder', 'browser'].every((key) => typeof entry[key] === 'string');
}

// Entries of another shape are left out.
export async function readBrowserBookmarks(): Promise<BookmarkEntry[]> {
  const answer = await invoke<unknown>('read_browser_bookmarks');
  if (!Array.isArray(answer)) throw 'read_browser_bookmarks: malformed answer';
  return answer.filter(isBookmark).map(({ title, url, folder, browser }) => ({ title, url, folder, browser }));
}
