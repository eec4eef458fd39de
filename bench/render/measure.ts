// Timing helpers the benchmark pages share (they run in the page).

export const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

export const frames = async (n: number) => {
  for (let i = 0; i < n; ++i) await frame();
};

// After the next frame has been produced: a frame request, then a task after it.
export const painted = async () => {
  await frame();
  await new Promise((resolve) => setTimeout(resolve, 0));
  return performance.now();
};

export const round = (v: number) => Math.round(v * 10) / 10;

export interface Stats {
  median: number;
  p95: number;
  max: number;
  n: number;
}

export function stats(values: readonly number[]): Stats {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))] ?? 0;
  return { median: round(at(0.5)), p95: round(at(0.95)), max: round(sorted[sorted.length - 1] ?? 0), n: values.length };
}
