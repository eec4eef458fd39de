// A module loaded on demand, once: every caller before and after it arrived gets the same load.
// A load that failed (a module that did not arrive) is not kept: the next call tries again, and
// the failure reaches the caller that asked.
export function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let pending: Promise<T> | null = null;
  return () => {
    pending ??= load().catch((error: unknown) => {
      pending = null;
      throw error;
    });
    return pending;
  };
}
