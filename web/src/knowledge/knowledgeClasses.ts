// The class lists the knowledge page's parts share: the pages' common ones, with the knowledge
// page's own buttons.
import { card, field, focusRing, muted } from '../ui/controlClasses';

export { card, field, focusRing, muted };
export const secondaryButton = `inline-flex h-9 shrink-0 items-center justify-center gap-1.5 rounded-lg border border-tarvo-light-border px-3 text-sm font-medium transition-colors hover:bg-tarvo-light-surface disabled:cursor-default disabled:opacity-60 disabled:hover:bg-transparent dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border ${focusRing}`;
export const primaryButton = `inline-flex h-9 shrink-0 items-center justify-center gap-1.5 rounded-lg bg-tarvo-accent px-3.5 text-sm font-semibold text-tarvo-dark-bg shadow-sm transition-colors hover:bg-tarvo-accent2 hover:text-white disabled:cursor-default disabled:opacity-60 disabled:hover:bg-tarvo-accent ${focusRing} focus-visible:ring-offset-2 dark:focus-visible:ring-offset-tarvo-dark-bg`;
const iconButtonBase = `flex h-8 w-8 shrink-0 items-center justify-center rounded-md transition-colors ${focusRing}`;
export const iconButton = `${iconButtonBase} ${muted} hover:bg-tarvo-light-surface hover:text-tarvo-light-text dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text`;
export const pinnedIconButton = `${iconButtonBase} text-tarvo-accent hover:bg-tarvo-accent/10`;
export const dangerIconButton = `${iconButtonBase} ${muted} hover:bg-tarvo-danger/10 hover:text-tarvo-danger dark:hover:text-tarvo-danger`;
