// The class lists of the pages' common controls: cards, text fields and buttons.
export const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
export const focusRing =
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
export const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
export const field =
  'h-9 w-full min-w-0 rounded-lg border border-tarvo-light-border bg-tarvo-light-bg px-3 text-sm text-tarvo-light-text placeholder:text-tarvo-light-muted focus:border-tarvo-accent focus:outline-none focus:ring-2 focus:ring-tarvo-accent/30 disabled:opacity-60 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text dark:placeholder:text-tarvo-dark-muted';
export const secondaryButton = `inline-flex h-8 shrink-0 items-center justify-center gap-1.5 rounded-lg border border-tarvo-light-border px-2.5 text-xs font-medium transition-colors hover:bg-tarvo-light-surface disabled:cursor-default disabled:opacity-50 disabled:hover:bg-transparent dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${focusRing}`;
export const primaryButton = `inline-flex h-9 shrink-0 items-center justify-center gap-1.5 rounded-lg bg-tarvo-accent px-3.5 text-sm font-semibold text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent2 hover:text-white disabled:cursor-default disabled:opacity-50 disabled:hover:bg-tarvo-accent ${focusRing} focus-visible:ring-offset-2 dark:focus-visible:ring-offset-tarvo-dark-bg`;
export const iconButton = `flex h-8 w-8 shrink-0 items-center justify-center rounded-md transition-colors ${focusRing} ${muted} hover:bg-tarvo-light-surface hover:text-tarvo-light-text disabled:cursor-default disabled:opacity-40 dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text`;
export const tableHead = `border-b border-tarvo-light-border text-left text-[11px] font-semibold uppercase tracking-wide dark:border-tarvo-dark-border ${muted}`;
export const tableRow =
  'border-b border-tarvo-light-border/70 last:border-b-0 dark:border-tarvo-dark-border/70';
export const pageTitle = 'text-xl font-semibold tracking-tight';
