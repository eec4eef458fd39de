// The message list's arithmetic, kept apart from the component so each rule can be checked alone:
// when the list follows new content, and which rows it renders.

// The distance from the bottom within which the list follows new content.
export const AUTO_SCROLL_SLACK = 120;

export interface ListChange {
  previousCount: number;
  count: number;
  previousFirstId: string | undefined;
  firstId: string | undefined;
  // How far the view's bottom was from the end before this change.
  distanceFromBottom: number;
}

// 'open': another conversation's messages replaced the list, shown at their end at once;
// 'smooth': a message was added; 'instant': the view is near the end and content grew; 'none'.
export type ScrollAction = 'open' | 'smooth' | 'instant' | 'none';

export function autoScrollAction(change: ListChange): ScrollAction {
  if (change.count > 0 && (change.previousCount === 0 || change.firstId !== change.previousFirstId))
    return 'open';
  if (change.count > change.previousCount) return 'smooth';
  if (change.distanceFromBottom < AUTO_SCROLL_SLACK) return 'instant';
  return 'none';
}

// A first guess at a row's height before it has been rendered, from its text and the width it
// will wrap in. Rough is enough: the list measures every row it renders and keeps its place.
const LINE_HEIGHT = 24.75;
const ROW_CHROME = 40;
const FENCE_CHROME = 58;
const AVERAGE_CHAR_WIDTH = 7.7;
const BUBBLE_SHARE = 0.75;
const BUBBLE_PADDING = 34;

export function estimateRowHeight(content: string, listWidth: number, withToggle: boolean): number {
  const wrapWidth = Math.max(160, listWidth * BUBBLE_SHARE - BUBBLE_PADDING);
  const perLine = Math.max(12, Math.floor(wrapWidth / AVERAGE_CHAR_WIDTH));
  let lines = 0;
  let fences = 0;
  let start = 0;
  for (;;) {
    const end = content.indexOf('\n', start);
    const length = (end === -1 ? content.length : end) - start;
    if (content.startsWith('```', start)) fences += 1;
    lines += Math.max(1, Math.ceil(length / perLine));
    if (end === -1) break;
    start = end + 1;
  }
  return ROW_CHROME + lines * LINE_HEIGHT + Math.floor(fences / 2) * FENCE_CHROME + (withToggle ? 26 : 0);
}

// offsets[i] is the top of row i, offsets[n] the height of all rows.
export function buildOffsets(heights: readonly number[]): Float64Array {
  const offsets = new Float64Array(heights.length + 1);
  for (let i = 0; i < heights.length; ++i) offsets[i + 1] = (offsets[i] ?? 0) + (heights[i] ?? 0);
  return offsets;
}

// The row under position y (clamped to the rows there are); 0 for an empty list.
export function rowAt(offsets: Float64Array, y: number): number {
  const count = offsets.length - 1;
  if (count <= 0) return 0;
  let low = 0;
  let high = count - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if ((offsets[mid] ?? 0) <= y) low = mid;
    else high = mid - 1;
  }
  return low;
}

// The rows [start, end) that reach into the band [top, bottom).
export function rowsInBand(offsets: Float64Array, top: number, bottom: number): { start: number; end: number } {
  const count = offsets.length - 1;
  if (count <= 0 || bottom <= top) return { start: 0, end: 0 };
  const start = rowAt(offsets, top);
  const end = Math.min(count, rowAt(offsets, Math.max(top, bottom - 0.001)) + 1);
  return { start, end };
}
