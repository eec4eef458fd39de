// The model lists' filter, shared by the model picker, the model settings and the provider pages.

export type ModelFilter = 'active' | 'all' | 'disabled';

export const MODEL_FILTERS: readonly ModelFilter[] = ['active', 'all', 'disabled'];

// "all" lists everything, "disabled" what cannot be enabled, "active" (and anything else) what is.
export function modelFilterMatches(filter: string, enabled: boolean): boolean {
  if (filter === 'all') return true;
  if (filter === 'disabled') return !enabled;
  return enabled;
}
