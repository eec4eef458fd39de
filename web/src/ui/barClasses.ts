// The class lists the window bars share: the title bar of the main window and the quick-chat header.
export const focusRing =
  'focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-tarvo-accent/70 focus-visible:ring-offset-0';
export const muted = 'text-tarvo-light-muted dark:text-tarvo-dark-muted';
export const hoverSurface =
  'hover:bg-tarvo-light-border/70 hover:text-tarvo-light-text dark:hover:bg-tarvo-dark-border dark:hover:text-tarvo-dark-text';
