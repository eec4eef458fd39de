// Runs `work` once the window has painted what it shows now and is idle: for what the first screen
// does not need before its first frame.
export function afterFirstPaint(work: () => void): void {
  if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(work, { timeout: 1000 });
  else window.setTimeout(work, 0);
}
