// Hand-over point for the page-help drawer's open state, which F1 and the title bar's help button
// toggle. Until the drawer is wired in, a toggle does nothing; it registers its store's
// `toggleHelp` with `setPageHelpToggle`.

export type PageHelpToggle = () => void;

const notWired: PageHelpToggle = () => {};

let current: PageHelpToggle = notWired;

export function setPageHelpToggle(toggle: PageHelpToggle | null): void {
  current = toggle ?? notWired;
}

export function togglePageHelp(): void {
  current();
}
