// One load of a module (or anything else fetched once) per window: every caller shares the load in
// flight and then its result. A failed load is not kept: the next call tries again, and the caller
// that saw the failure gets it, to report.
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
