// The Norwegian texts a window loads before its first screen: the window's frame, quick chat, the
// chat page and the signed-in layout around it. Onboarding and the get-started step bring theirs
// (nbOnboarding.ts), the other pages and an answer's details theirs (nbPages.ts). Together
// the three hold the tree of nb/index.ts.
export {
  agentStatus,
  common,
  keyField,
  logoutConfirm,
  outbox,
  pageHelp,
  sessionWarning,
  titleBar,
} from '../nb/account';
export { buyCredits, lowBalance, rateLimit, welcome } from '../nb/billing';
export { chat, chatErrors, footer, offline } from '../nb/chat';
export { honestSplit } from '../nb/honestSplit';
export { help, knowledge, notifications, quickchat, updates } from '../nb/knowledgeHelp';
export { menu, nav, sidebar } from '../nb/navigation';
export { providers, settings } from '../nb/settings';
