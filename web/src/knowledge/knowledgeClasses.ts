// The class lists the knowledge page's parts share.
export const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
export const focusRing =
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70';
export const card =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-bg dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface';
export const field =
  'h-9 w-full min-w-0 rounded-lg border border-tarvo-light-border bg-tarvo-light-bg px-3 text-sm text-tarvo-light-text placeholder:text-tarvo-light-muted focus:border-tarvo-accent focus:outline-none focus:ring-2 focus:ring-tarvo-accent/30 disabled:opacity-60 dark:border-tarvo-dark-border dark:bg-tarvo-dark-bg dark:text-tarvo-dark-text dark:placeholder:text-tarvo-dark-muted';
export const secondaryButton = `inline-flex h-9 shrink-0 items-center justify-center gap-1.5 rounded-lg border border-tarvo-light-border px-3 text-sm font-medium transition-colors hover:bg-tarvo-light-surface disabled:cursor-default disabled:opacity-60 disabled:hover:bg-transparent dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${focusRing}`;
export const primaryButton = `inline-flex h-9 shrink-0 items-center justify-center gap-1.5 rounded-lg bg-tarvo-accent px-3.5 text-sm font-semibold text-white shadow-sm transition-colors hover:bg-tarvo-accent2 disabled:cursor-default disabled:opacity-60 disabled:hover:bg-tarvo-accent ${focusRing} focus-visible:ring-offset-2 dark:focus-visible:ring-offset-tarvo-dark-bg`;
const iconButtonBase = `flex h-8 w-8 shrink-0 items-center justify-center rounded-md transition-colors ${focusRing}`;
export const iconButton = `${iconButtonBase} ${muted} hover:bg-tarvo-light-surface hover:text-tarvo-light-text dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text`;
export const pinnedIconButton = `${iconButtonBase} text-tarvo-accent hover:bg-tarvo-accent/10`;
export const dangerIconButton = `${iconButtonBase} ${muted} hover:bg-tarvo-danger/10 hover:text-tarvo-danger dark:hover:text-tarvo-danger`;
