// The look shared by the account's cards and their buttons.
export const CARD_CLASS =
  'rounded-xl border border-tarvo-light-border bg-tarvo-light-surface p-4 text-tarvo-light-text dark:border-tarvo-dark-border dark:bg-tarvo-dark-surface dark:text-tarvo-dark-text';

export const PRIMARY_BUTTON_CLASS =
  'rounded-lg bg-tarvo-accent px-4 py-2 text-sm font-semibold text-tarvo-dark-bg transition-colors hover:bg-tarvo-accent2 hover:text-white focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-2 disabled:opacity-60 dark:focus-visible:ring-offset-tarvo-dark-surface';

export const SECONDARY_BUTTON_CLASS =
  'rounded-lg border border-tarvo-light-border px-4 py-2 text-sm font-medium transition-colors hover:bg-tarvo-light-border/50 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 disabled:opacity-60 dark:border-tarvo-dark-border dark:hover:bg-tarvo-dark-border/50';

export const MUTED_TEXT_CLASS = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
