// One load of something that arrives later (a module, as a rule): every call while it is on its way
// or after it has arrived answers the same promise; a failed load is forgotten, so the next call
// tries again.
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
