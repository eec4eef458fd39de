// The chart place's width on the fake clock: not in the commit that shows the page, nor in the
// frame's own callbacks, but in the task right after that frame, read from the place (or the guess
// where the place has no layout); nothing is given once the place has gone.
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { useNextFrameWidth } from './useNextFrameWidth';

function Place({ guess }: { guess: number }) {
  const [place, width] = useNextFrameWidth<HTMLDivElement>(guess);
  return (
    <div ref={place} data-testid="place">
      {width === null ? 'waiting' : String(width)}
    </div>
  );
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

test.each([
  ['its measured width', 640, 640],
  ['the guess, where it has no layout', 0, 400],
])('the width comes in the task after the first frame: %s', (_, measured, width) => {
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(measured);
  render(<Place guess={400} />);
  expect(screen.getByTestId('place').textContent).toBe('waiting');
  // The frame's callbacks run with the page still as it was committed...
  act(() => vi.advanceTimersToNextFrame());
  expect(screen.getByTestId('place').textContent).toBe('waiting');
  // ...and the width is read in the task that follows the frame.
  act(() => vi.runOnlyPendingTimers());
  expect(screen.getByTestId('place').textContent).toBe(String(width));
});

test.each([
  ['before the frame', () => undefined],
  ['after the frame, before its task', () => vi.advanceTimersToNextFrame()],
])('a place gone %s is given nothing', (_, until) => {
  const read = vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(640);
  const { unmount } = render(<Place guess={400} />);
  act(until);
  unmount();
  act(() => vi.runAllTimers());
  expect(read).not.toHaveBeenCalled();
  expect(vi.getTimerCount()).toBe(0);
});
