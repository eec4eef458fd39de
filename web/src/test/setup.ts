// Runs before every test file. The whole suite runs its files in parallel workers, so a page that
// renders in tens of milliseconds alone can take seconds under that load, more on a busy
// machine: the queries that wait for the page wait up to 20 s (they end as soon as the page is
// there).
import { configure } from '@testing-library/react';
import { vi } from 'vitest';
import { LANGUAGES, loadTextPart, TEXT_PARTS } from '../i18n/dictionary';

const waitBoundMs = 20_000;
configure({ asyncUtilTimeout: waitBoundMs });
// Vitest's own waits give up after 1 s unless told otherwise: they get the same bound.
type WaitOptions = number | { timeout?: number; interval?: number } | undefined;
const widened = (options: WaitOptions) =>
  typeof options === 'number' ? options : { timeout: waitBoundMs, ...options };
const { waitFor, waitUntil } = vi;
vi.waitFor = ((callback, options?: WaitOptions) => waitFor(callback, widened(options))) as typeof vi.waitFor;
vi.waitUntil = ((callback, options?: WaitOptions) =>
  waitUntil(callback, widened(options))) as typeof vi.waitUntil;

// A window loads its language's texts before its first screen, and the onboarding texts and the
// other pages' texts with the first page of theirs; the components under test render without that start-up, so every
// text of both languages is there from the start.
await Promise.all(LANGUAGES.flatMap((language) => TEXT_PARTS.map((part) => loadTextPart(language, part))));
