// English texts of the window chrome, the shared texts, page help, the agent programme
// and the outbox badge.

export const logoutConfirm = {
  title: 'Log out?',
  body: 'You will need to sign in again to chat through the Tarvo proxy.',
  confirm: 'Log out',
  cancel: 'Cancel',
};

export const keyField = {
  show: 'Show key',
  hide: 'Hide key',
  copy: 'Copy key',
  copied: 'Copied!',
};

export const sessionWarning = {
  body: 'Could not renew your session. You’ll need to sign in again soon.',
  signInAgain: 'Sign in again',
  dismiss: 'Dismiss',
};

export const titleBar = {
  balanceLabel: 'Balance',
  bonusLabel: 'Bonus',
  bonusTooltip: 'Signup bonus credits, used before your paid balance',
  balanceTooltip: 'Your current credit balance — click to open balance page',
  balanceRefresh: 'Refresh balance from ombrix.no',
  balanceRefreshFailed: 'Could not refresh balance — click the icon to retry',
  minimize: 'Minimize',
  maximize: 'Maximize',
  closeWindow: 'Close',
  mainMenu: 'Main menu',
  mainNav: 'Main navigation',
  generatingResponse: 'Generating response',
};

export const common = {
  copyright: '© 2026 Ombrix AS. All rights reserved.',
  appName: 'Tarvoline',
  loading: 'Loading...',
  error: 'An error occurred',
  errorPrefix: 'Error: ',
  close: 'Close',
  cancel: 'Cancel',
  confirm: 'Confirm',
  back: 'Back',
  tokens: 'tokens',
  recommended: 'Recommended',
  refresh: 'Refresh',
  scopeAccount: 'Whole account, all devices (from Ombrix)',
  scopeDevice: 'Conversations on this computer',
  barScale: 'Bar full at {amount}',
};

export const pageHelp = {
  drawerLabel: 'Help for current page',
  buttonTooltip: 'Help for this page (F1)',
  close: 'Close help',
  noHelpTitle: 'No help for this page yet',
  noHelpBody: 'There is no guide for this page yet. The full user manual covers every feature.',
  openFullHelp: 'Open full help',
  tipsHeading: 'Tips',
  shortcutsHeading: 'Shortcuts',
  relatedHeading: 'See also',
  footerHint: 'Press F1 again or Esc to close',
};

export const agentStatus = {
  sectionTitle: 'Earn with Ombrix',
  sectionTitleApproved: 'My Agent Dashboard',
  sectionIntro:
    'Recommend Tarvoline and earn commission on the usage of every customer you bring to ombrix.no.',
  noneBadge: 'Not an agent',
  noneCta: 'Become a TarvoAgent',
  noneHelp: 'Apply on ombrix.no. It takes two minutes, and we review every application.',
  pendingBadge: 'Application pending',
  pendingHelp: "Your application is being reviewed. You'll get a response within 5 business days.",
  approvedBadge: 'TarvoAgent',
  approvedCodeLabel: 'Your agent code',
  approvedCta: 'Open Agent Dashboard',
  approvedHelp:
    'Share your agent code with new customers and follow your commission in the agent dashboard on ombrix.no.',
  rejectedBadge: 'Application not approved',
  rejectedHelp: 'Contact support if you have questions, or submit a new application.',
  rejectedCta: 'Reapply',
  profileFieldLabel: 'Agent status',
};

export const outbox = {
  pendingCount: '{n} sync pending',
  pendingTooltip: 'Changes waiting to be sent to the server. Click to sync now.',
  failedCount: '{n} sync failed',
  failedTooltip: 'Some changes could not be sent to the server. Click to try again.',
};
