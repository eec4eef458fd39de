// The English texts a window loads before its first screen: the window's frame, quick chat, the
// chat page and the signed-in layout around it. Onboarding and the get-started step bring theirs
// (enOnboarding.ts), the other pages and an answer's details theirs (enPages.ts). Together
// the three hold the tree of en/index.ts.
export {
  agentStatus,
  common,
  keyField,
  logoutConfirm,
  outbox,
  pageHelp,
  sessionWarning,
  titleBar,
} from '../en/account';
export { buyCredits, lowBalance, rateLimit, welcome } from '../en/billing';
export { chat, chatErrors, footer, offline } from '../en/chat';
export { honestSplit } from '../en/honestSplit';
export { help, knowledge, notifications, quickchat, updates } from '../en/knowledgeHelp';
export { menu, nav, sidebar } from '../en/navigation';
export { providers, settings } from '../en/settings';
